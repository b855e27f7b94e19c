// The rules that decide a server's reply is whole, on any bytes in any pieces: the first byte
// picks the form and the size bound, NUL bytes cut the rest into the pieces as they arrive. A
// reply is taken only when it ends with a CR (or is the empty file's single LF) and within the
// bound; the file it becomes is the CR rule of the whole reply; nothing held ever passes the bound.
#include <cstdint>
#include <string>

#include "accountstore/WholeReply.h"
#include "accountstore/WireText.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hg;
    fuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.byte();
    const auto form = choice & 1 ? wire::ReplyForm::Answer : wire::ReplyForm::DataFile;
    wire::ReplyBounds bounds;
    bounds.maxBytes = 1 + (choice >> 1) * 4;  // 1 to 509 bytes: the bound is met often
    const auto t0 = wire::ReplyCollector::Clock::time_point{};
    wire::ReplyCollector reply(form, bounds, t0);

    std::string whole;
    bool refused = false;
    while (!input.rest().empty()) {
        const std::string_view piece = input.piece();
        whole.append(piece);
        refused = !reply.add(piece, t0) || refused;
        HG_FUZZ_CHECK(reply.size() <= bounds.maxBytes);
    }
    std::size_t crs = 0;
    for (char c : whole) crs += c == '\r';
    const std::size_t needed =
        form == wire::ReplyForm::DataFile ? whole.size() + crs : whole.size();
    HG_FUZZ_CHECK(refused == (needed > bounds.maxBytes));

    const Expected<std::string> finished = reply.finish();
    HG_FUZZ_CHECK(reply.empty());
    if (refused) {
        HG_FUZZ_CHECK(!finished);
        return 0;
    }
    if (form == wire::ReplyForm::Answer) {
        HG_FUZZ_CHECK(finished && *finished == whole);
        return 0;
    }
    const bool isWhole = whole == wire::kEmptyFileReply || (!whole.empty() && whole.back() == '\r');
    HG_FUZZ_CHECK(finished.ok() == isWhole);
    if (finished)
        HG_FUZZ_CHECK(*finished == wire::dataFileFromWire(whole));
    return 0;
}
