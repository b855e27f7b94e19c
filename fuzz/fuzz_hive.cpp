// Hive files: any bytes parse; what is written reads back as the same store and writes the same
// bytes again; an edit made in memory is what a fresh read of the written hive sees.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "accountstore/Text.h"
#include "fuzz/FuzzInput.h"
#include "platform/core/HiveFile.h"

namespace {

using namespace hg;

bool sameEntries(const hive::Entry& a, const hive::Entry& b) {
    return a.kind == b.kind && a.name == b.name && a.value == b.value && a.kept == b.kept;
}

bool sameStore(const hive::HiveFile& a, const hive::HiveFile& b) {
    if (a.preamble != b.preamble || a.keys.size() != b.keys.size())
        return false;
    for (std::size_t i = 0; i < a.keys.size(); ++i) {
        const hive::Key& x = a.keys[i];
        const hive::Key& y = b.keys[i];
        if (x.path != y.path || x.folded != y.folded || x.ignored != y.ignored ||
            x.header != y.header || x.entries.size() != y.entries.size()) {
            return false;
        }
        for (std::size_t j = 0; j < x.entries.size(); ++j) {
            if (!sameEntries(x.entries[j], y.entries[j]))
                return false;
        }
    }
    return true;
}

// Written, read back: the same store, and writing it again gives the same bytes.
hive::HiveFile roundTrip(const hive::HiveFile& file, std::string_view root) {
    const std::string written = hive::serialize(file, root);
    hive::HiveFile again = hive::parse(written, root, text::upperCase);
    HG_FUZZ_CHECK(sameStore(file, again));
    HG_FUZZ_CHECK(hive::serialize(again, root) == written);
    return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hg::fuzz::FuzzInput in(data, size);
    const std::uint8_t control = in.byte();
    const std::string_view root =
        rootName((control & 1) != 0 ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser);
    const std::string keyPath(in.piece());
    const std::string name(in.piece());
    const std::string text(in.piece());

    hive::HiveFile file = hive::parse(in.rest(), root, text::upperCase);
    roundTrip(file, root);

    const auto path = hive::normalizeKeyPath(keyPath);
    if (!path)
        return 0;
    const std::string folded = text::upperCase(*path);
    switch ((control >> 1) & 3) {
        case 0: {
            hive::createKey(file, *path, text::upperCase);
            const hive::HiveFile read = roundTrip(file, root);
            HG_FUZZ_CHECK(path->empty() || hive::findKey(read, folded) != nullptr);
            break;
        }
        case 1: {
            hive::Key* key = hive::findKey(file, folded);
            if (key == nullptr || text::breaksLine(name) || text::breaksLine(text))
                break;
            RegistryValue value = RegistryValue::string(text);
            if ((control & 8) != 0) {
                std::uint32_t number = 0;
                std::memcpy(&number, text.data(), std::min(text.size(), sizeof number));
                value = RegistryValue::number(number);
            }
            hive::setValue(*key, name, value, text::upperCase);
            const hive::HiveFile read = roundTrip(file, root);
            const hive::Key* readKey = hive::findKey(read, folded);
            HG_FUZZ_CHECK(readKey != nullptr);
            const hive::Entry* entry = hive::findValue(*readKey, name, text::upperCase);
            HG_FUZZ_CHECK(entry != nullptr && entry->value == value);
            break;
        }
        case 2: {
            if (path->empty())
                break;
            hive::deleteKey(file, *path, text::upperCase);
            const hive::HiveFile read = roundTrip(file, root);
            HG_FUZZ_CHECK(hive::findKey(read, folded) == nullptr);
            break;
        }
        default: {
            hive::Key* key = hive::findKey(file, folded);
            if (key == nullptr)
                break;
            hive::deleteValue(*key, name, text::upperCase);
            const hive::HiveFile read = roundTrip(file, root);
            const hive::Key* readKey = hive::findKey(read, folded);
            HG_FUZZ_CHECK(readKey == nullptr ||
                          hive::findValue(*readKey, name, text::upperCase) == nullptr);
            break;
        }
    }
    return 0;
}
