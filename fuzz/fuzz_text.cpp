// The text rules on any bytes: the line rule round-trips, upper-casing is idempotent and is what
// "equal ignoring case" compares, and code page 1252 and UTF-8 convert losslessly both ways.
#include <cstdint>
#include <string>
#include <vector>

#include "accountstore/Text.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hg;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Lines: the list and the visitor agree, no line holds a CR, and the lines written with CR LF
    // read back as the same lines.
    const std::vector<std::string_view> lines = text::splitLines(bytes);
    std::vector<std::string> visited;
    text::forEachLine(bytes, [&](std::string_view line) {
        visited.emplace_back(line);
        return true;
    });
    HG_FUZZ_CHECK(visited.size() == lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        HG_FUZZ_CHECK(visited[i] == lines[i]);
        HG_FUZZ_CHECK(lines[i].find('\r') == std::string_view::npos);
    }
    const std::string written = text::joinLines(visited);
    const std::vector<std::string_view> again = text::splitLines(written);
    HG_FUZZ_CHECK(again.size() == lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) HG_FUZZ_CHECK(again[i] == lines[i]);
    // A line appended after the text, its open last line ended first, is a line of its own.
    std::string appended(bytes);
    if (text::endsOpenLine(appended))
        appended += "\r\n";
    text::appendLine(appended, "x");
    const std::vector<std::string_view> grown = text::splitLines(appended);
    HG_FUZZ_CHECK(grown.size() == lines.size() + 1 && grown.back() == "x");

    // Upper case.
    const std::string upper = text::upperCase(bytes);
    HG_FUZZ_CHECK(upper.size() == bytes.size());
    HG_FUZZ_CHECK(text::upperCase(upper) == upper);
    HG_FUZZ_CHECK(text::equalIgnoringCase(bytes, upper));
    HG_FUZZ_CHECK(text::startsWithIgnoringCase(bytes, std::string_view(upper).substr(0, size / 2)));
    for (std::size_t i = 0; i < size; ++i) HG_FUZZ_CHECK(text::upperByte(bytes[i]) == upper[i]);

    // Code page 1252 <-> UTF-8.
    const std::string utf8 = text::cp1252ToUtf8(bytes);
    const auto back = text::utf8ToCp1252(utf8);
    HG_FUZZ_CHECK(back.ok() && *back == bytes);
    if (const auto fromUtf8 = text::utf8ToCp1252(bytes); fromUtf8.ok()) {
        HG_FUZZ_CHECK(text::cp1252ToUtf8(*fromUtf8) == bytes);
    } else {
        HG_FUZZ_CHECK(fromUtf8.error().offset < size);
    }
    return 0;
}
