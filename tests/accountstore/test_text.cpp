/*
 * Checks the byte-level text helpers: upper-casing of every byte against a rule written out
 * separately, case-blind comparison, line reading where CR LF or a lone CR ends a line and LF
 * alone is data, CR LF line writing, open-line detection, and conversion between the 1252 code
 * page and UTF-8, with the characters it refuses.
 */
#include "accountstore/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hg::text;

namespace {

// The rule written out independently of the table the library uses.
int expectedUpper(int b) {
    // ASCII a to z moves down by 0x20, so 0x61 gives 0x41.
    if (b >= 0x61 && b <= 0x7A)
        return b - 0x20;
    // The 0xE0 to 0xFE block also moves down by 0x20, so 0xE6 gives 0xC6; 0xF7 is left out and
    // falls through to the default, returning itself.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return b - 0x20;
    // The four bytes outside both blocks whose capitals lie in the 0x80 to 0x9F range.
    switch (b) {
        case 0x9A:
            return 0x8A;
        case 0x9C:
            return 0x8C;
        case 0x9E:
            return 0x8E;
        case 0xFF:
            return 0x9F;
        default:
            return b;
    }
}

}  // namespace

TEST(UpperCase, EveryByteFollowsTheRule) {
    // The cast to char makes bytes above 0x7F negative where char is signed, so both signednesses
    // are covered.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(static_cast<unsigned char>(upperByte(static_cast<char>(b))), expectedUpper(b))
            << "byte " << b;
    }
}

TEST(UpperCase, StringsAndComparison) {
    EXPECT_EQ(upperCase("alice\xB5"
                        "5880"),
              "ALICE\xB5"
              "5880");
    // Shows both exceptions in one string: 0xF7 stays as it is and 0xFF becomes 0x9F.
    EXPECT_EQ(upperCase("\xE6\xF7\xFF"), "\xC6\xF7\x9F");
    EXPECT_TRUE(equalIgnoringCase("Bob", "bOB"));
    EXPECT_FALSE(equalIgnoringCase("Bob", "Bob "));
    EXPECT_FALSE(equalIgnoringCase("Bob", "Bobby"));
    EXPECT_TRUE(equalIgnoringCase("\xE6GROUP\xE6lab", "\xC6GROUP\xC6LAB"));
    EXPECT_FALSE(equalIgnoringCase("", "x"));
    EXPECT_TRUE(
        startsWithIgnoringCase("user\xC6"
                               "ann",
                               "USER"));
    // A text shorter than the prefix never starts with it.
    EXPECT_FALSE(startsWithIgnoringCase("use", "USER"));
}

TEST(Lines, ReaderCases) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // For "a\r\r\nb" the first CR ends "a", the CR LF then ends an empty line, and the unended "b"
    // is still returned; the NUL case is built with an explicit length so its bytes are kept.
    const std::vector<Case> cases = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\r\n", {"a\nb"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n", {"\n"}},
        {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (auto l : splitLines(c.bytes)) got.emplace_back(l);
        EXPECT_EQ(got, c.lines) << "input of " << c.bytes.size() << " bytes";
    }
}

TEST(Lines, NonEmptyLines) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\r\n\r\r\n", {}},
        {"\r\nann\r\r\n bob \r\n", {"ann", " bob "}},
        {"\n", {"\n"}},  // LF alone is data
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (auto l : nonEmptyLines(c.bytes)) got.emplace_back(l);
        EXPECT_EQ(got, c.lines) << "input of " << c.bytes.size() << " bytes";
        EXPECT_EQ(holdsNonEmptyLine(c.bytes), !c.lines.empty())
            << "input of " << c.bytes.size() << " bytes";
    }
}

TEST(Lines, WriterEndsEveryLineWithCrLf) {
    // The last line gets its CR LF too, and an empty list gives no bytes.
    EXPECT_EQ(joinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(joinLines({}), "");
    EXPECT_TRUE(breaksLine("a\rb"));
    EXPECT_TRUE(breaksLine("a\nb"));
    EXPECT_FALSE(breaksLine("ab"));
}

TEST(Lines, AnAppendEndsAnOpenLastLineFirst) {
    EXPECT_FALSE(endsOpenLine(""));
    EXPECT_FALSE(endsOpenLine("a\r\n"));
    // A lone CR closes the line, so an append needs no line end first.
    EXPECT_FALSE(endsOpenLine("a\r"));
    EXPECT_TRUE(endsOpenLine("a"));
    EXPECT_TRUE(endsOpenLine("a\n")) << "LF alone is data, not a line end";
}

TEST(CodePage, RoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const auto back = utf8ToCp1252(cp1252ToUtf8(all));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, all);
}

TEST(CodePage, HighRangeAndRefusals) {
    EXPECT_EQ(cp1252ToUtf8("\x80\x9F\xB5"), "\u20AC\u0178\u00B5");
    const auto euro = utf8ToCp1252("\u20AC");
    ASSERT_TRUE(euro.ok());
    EXPECT_EQ(*euro, "\x80");

    const auto cyrillic = utf8ToCp1252("ab\u0416");
    ASSERT_FALSE(cyrillic.ok());
    // The offset counts bytes, so the refused character comes after the two bytes of "ab".
    EXPECT_EQ(cyrillic.error().offset, 2u);
    EXPECT_EQ(cyrillic.error().codePoint, U'\u0416');

    EXPECT_FALSE(utf8ToCp1252("\u0080").ok());    // 0x80 is the euro sign, not U+0080
    EXPECT_FALSE(utf8ToCp1252("\xC3").ok());      // truncated sequence
    EXPECT_FALSE(utf8ToCp1252("\xC0\xAF").ok());  // overlong
}
