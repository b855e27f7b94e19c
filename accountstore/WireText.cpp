#include "accountstore/WireText.h"

#include <cstring>

#include "accountstore/Text.h"

namespace hg::wire {

std::string dataFileFromWire(std::string_view wire) {
    std::string out;
    out.reserve(wire.size() + wire.size() / 16 + 16);
    std::size_t start = 0;
    while (start < wire.size()) {
        const void* cr = std::memchr(wire.data() + start, '\r', wire.size() - start);
        if (cr == nullptr)
            break;
        const auto end = static_cast<std::size_t>(static_cast<const char*>(cr) - wire.data());
        text::appendLine(out, wire.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string wireFromDataFile(std::string_view dataFile) {
    std::string out;
    out.reserve(dataFile.size());
    text::forEachLine(dataFile, [&](std::string_view line) {
        out.append(line);
        out += '\r';
        return true;
    });
    return out;
}

}  // namespace hg::wire
