// hgkeeper's download over any network: the server's bytes in any pieces, pauses of any length,
// orderly ends, resets, refused and silent connects, and a caller that goes away, all scripted by
// the input through the keeper's own Transport, onto data files in memory. Whatever comes, the
// live set is either what it was or the set the server sent (each file by the CR rule of a reply
// that was whole, within the bound), never a mix with staged copies left over; the notes follow
// the rows in order, only the program's rows; and the download ends when the input does.
#include <cstdint>
#include <map>
#include <string>

#include "accountstore/EditionSettings.h"
#include "accountstore/StartupEntry.h"
#include "accountstore/Text.h"
#include "accountstore/WireText.h"
#include "accountstore/mdlRegistry.h"
#include "fuzz/FuzzInput.h"
#include "keeper/Request.h"
#include "keeper/SetDownload.h"
#include "platform/core/HiveStore.h"
#include "platform/fake/core/MemoryFiles.h"

namespace {

using namespace hg;
using keeper::Transport;

// The network as the input tells it; an input used up refuses every connection, which ends the
// download.
class ScriptedNetwork final : public Transport {
public:
    explicit ScriptedNetwork(fuzz::FuzzInput& input) : input_(input) {}

    Clock::time_point now() const override { return now_; }
    Result connect(const std::string&, Clock::time_point until) override {
        sent_.clear();
        received_.clear();
        const std::uint8_t b = input_.byte();
        if (input_.rest().empty() || b % 8 == 0)
            return {Event::Failed, {}, "refused"};
        if (b % 8 == 1)
            return quiet(until);
        return {};
    }
    Result send(std::string_view bytes, Clock::time_point) override {
        sent_ = bytes;
        return {};
    }
    Result receive(Clock::time_point until) override {
        if (input_.rest().empty())
            return {Event::Failed, {}, "reset"};
        const std::uint8_t b = input_.byte();
        switch (b % 8) {
            case 0:
                return {Event::End, {}, {}};
            case 1:
                return {Event::Failed, {}, "reset"};
            case 2:
                now_ += std::chrono::milliseconds(50 * (b >> 3));
                return now_ >= until ? quiet(until) : Result{Event::Quiet, {}, {}};
            case 3:
                if (b == 251)
                    return {Event::CallerGone, {}, {}};
                [[fallthrough]];
            default: {
                Result r{Event::Bytes, std::string(input_.piece()), {}};
                received_ += r.bytes;
                replies_[sent_] = received_;  // what this request got so far
                return r;
            }
        }
    }
    Result pause(Clock::time_point until) override {
        now_ = std::max(now_, until);
        return {};
    }
    void close() override {}

    // For each request, what its last connection received.
    const std::map<std::string, std::string>& replies() const { return replies_; }

private:
    Result quiet(Clock::time_point until) {
        now_ = std::max(now_, until);
        return {Event::Quiet, {}, {}};
    }

    fuzz::FuzzInput& input_;
    Clock::time_point now_{};
    std::string sent_;
    std::string received_;
    std::map<std::string, std::string> replies_;
};

std::string oldBytes(std::string_view path) {
    return "old " + std::string(path) + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.byte();
    const auto program = choice & 1 ? wire::Program::Console : wire::Program::Locker;
    wire::ReplyBounds bounds;
    bounds.maxBytes = 1 + (choice >> 1) * 4;  // 1 to 509 bytes: the bound is met often
    bounds.afterLastByte = std::chrono::milliseconds(400);
    bounds.inAll = std::chrono::milliseconds(1500);

    fake::MemoryFiles files;
    for (const wire::DownloadRow& row : wire::downloadRows())
        HG_FUZZ_CHECK(files.writeAll(row.path, oldBytes(row.path), false));
    HiveStore registry(files, text::upperCase);
    mdlRegistry::createKey(registry, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey);
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"useServer", "1"},
                                      {"serverIP", "192.0.2.1,192.0.2.2"}})
        mdlRegistry::setKeyValue(registry, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey, name,
                                 value, mdlRegistry::REG_SZ);

    ScriptedNetwork network(input);
    keeper::DownloadPlace place{files, registry, network, bounds, {}};
    std::size_t lastRow = 0;
    const keeper::Message reply =
        keeper::downloadSet(place, program, [&](const keeper::Message& note) {
            const std::optional<keeper::RowNote> row = keeper::rowNoteOf(note);
            HG_FUZZ_CHECK(row && wire::fetches(program, row->row) && row->row >= lastRow);
            lastRow = row->row;
            return true;
        });

    HG_FUZZ_CHECK(!reply.fields.empty() && reply.fields.front() != keeper::kRefused);
    const bool done = reply.fields.front() == keeper::kOk;
    for (const wire::DownloadRow& row : wire::downloadRows()) {
        const std::string path(row.path);
        HG_FUZZ_CHECK(!files.exists(path.substr(0, path.size() - 4) + ".new"));
        const Expected<std::string> live = files.readAll(path);
        HG_FUZZ_CHECK(live);
        if (*live == oldBytes(path))
            continue;
        // Changed: only by a whole download, to what the server sent for it.
        HG_FUZZ_CHECK(done);
        const auto sent = network.replies().find(std::string(row.request));
        HG_FUZZ_CHECK(sent != network.replies().end());
        const std::string& bytes = sent->second;
        HG_FUZZ_CHECK(bytes == wire::kEmptyFileReply || (!bytes.empty() && bytes.back() == '\r'));
        HG_FUZZ_CHECK(*live ==
                      (bytes == wire::kEmptyFileReply ? "" : wire::dataFileFromWire(bytes)));
        HG_FUZZ_CHECK(live->size() <= bounds.maxBytes);
    }
    HG_FUZZ_CHECK(!files.exists("\\data\\newset.lst"));
    return 0;
}
