#include "accountstore/PasswordDigest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "accountstore/Text.h"

#include "tests/accountstore/StoreFixture.h"

namespace hg {
namespace {

using testing::StoreTest;

TEST(PasswordDigest, TwentyTimesTheSumOfTheBytes) {
    struct Case {
        std::string password;
        const char* digest;
    };
    const Case cases[] = {
        {"", "0"},
        {"abc", "5880"},
        {"cab", "5880"},  // any password with the same sum
        {"a", "1940"},
        {std::string(18, '\xFF'), "91800"},      // beyond 16 bits
        {std::string(1000, '\xFF'), "5100000"},  // longer than any text box allows
        {std::string("\0", 1), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(passwordDigest(c.password), c.digest);
}

TEST(EntryLine, UpperCaseNameSeparatorDigest) {
    // The worked example: alice / abc.
    EXPECT_EQ(entryLine("alice", "abc"), "\x41\x4C\x49\x43\x45\xB5\x35\x38\x38\x30");
    EXPECT_EQ(entryLine("Zo\xEB", ""),
              "ZO\xCB\xB5"
              "0");
    EXPECT_EQ(entryLine("\xFFx", "a"),
              "\x9FX\xB5"
              "1940");
}

TEST(IsLoginLine, WholeLineIgnoringCase) {
    const std::string line =
        "ALICE\xB5"
        "5880";
    struct Case {
        const char* name;
        const char* password;
        bool matches;
    };
    const Case cases[] = {
        {"alice", "abc", true},  {"Alice", "bca", true}, {"ALICE", "abc", true},
        {"alice", "abd", false}, {"alic", "abc", false}, {"alice ", "abc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isLoginLine(line, c.name, c.password), c.matches) << c.name << "/" << c.password;
    }
    EXPECT_TRUE(
        isLoginLine("alice\xB5"
                    "5880",
                    "ALICE", "abc"));
    EXPECT_FALSE(
        isLoginLine("ALICE\xB5"
                    "5880 ",
                    "alice", "abc"));
}

TEST(IsEntryOf, NameThenSeparatorWhateverThePassword) {
    struct Case {
        std::string line;
        const char* name;
        bool entry;
    };
    const Case cases[] = {
        {"BOB\xB5"
         "5880",
         "Bob", true},
        {"bob\xB5"
         "1",
         "BOB", true},
        {"BOB\xB5", "bob", true},
        {"BOBBY\xB5"
         "5880",
         "Bob", false},
        {"BOB", "Bob", false},
        {"BOB \xB5"
         "5880",
         "Bob", false},
        {"BO\xB5"
         "5880",
         "Bob", false},
        {"\xB5"
         "0",
         "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isEntryOf(c.line, c.name), c.entry) << c.line;
}

TEST_F(StoreTest, LoginCheckFindsAnyMatchingLine) {
    using namespace std::string_literals;
    put("pfile.ini",
        "BOBBY\xB5"
        "5880\r\n"
        "damaged\0line\r\n"s
        "ALICE\xB5"
        "5880\r\n"
        "NEW\xB5"
        "0"s);  // no final CR LF
    struct Case {
        const char* name;
        const char* password;
        bool right;
    };
    const Case cases[] = {
        {"alice", "abc", true}, {"ALICE", "cba", true}, {"alice", "abcd", false},
        {"bob", "abc", false},  {"new", "", true},      {"", "", false},
    };
    for (const auto& c : cases) {
        Expected<bool> ok = checkLogin(files, c.name, c.password);
        ASSERT_TRUE(ok.ok());
        EXPECT_EQ(*ok, c.right) << c.name;
    }
}

// The login check compares the separator and digest byte for byte: that holds only while no other
// byte upper-cases to one of them.
TEST(HoldsLoginLine, TheSeparatorAndDigitsUpperCaseFromNoOtherByte) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        for (char fixed : std::string("0123456789") + kEntrySeparator) {
            if (c != fixed) {
                EXPECT_NE(text::upperByte(c), fixed) << b;
            }
        }
    }
}

// Any file of entry-like lines, line ends of every kind and case variants: the check finds a line
// exactly when a line-by-line comparison does.
TEST(HoldsLoginLine, AgreesWithTheLineByLineComparison) {
    const std::vector<std::string> pieces = {
        "ANN",   "ann", "An", "XANN", "\xE6", "\xC6",   "\xB5", "5880",
        "58800", "0",   "\r", "\n",   "\r\n", "\r\r\n", "\n\r", "N",
    };
    const std::vector<std::pair<std::string, std::string>> logins = {
        {"ann", "abc"},   {"ANN", "cba"},   {"", ""},         {"an\xE6", "abc"},
        {"ann\n", "abc"}, {"ann\r", "abc"}, {"\nann", "abc"}, {"x", "\x01"},
    };
    std::mt19937 random(11);
    for (int run = 0; run < 20000; ++run) {
        std::string bytes;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) bytes += pieces[random() % pieces.size()];
        for (const auto& [name, password] : logins) {
            const std::string wanted = entryLine(name, password);
            bool byLines = false;
            text::forEachLine(bytes, [&](std::string_view line) {
                byLines = byLines || text::equalIgnoringCase(line, wanted);
                return true;
            });
            ASSERT_EQ(holdsLoginLine(bytes, name, password), byLines)
                << ::testing::PrintToString(bytes) << " " << name;
        }
    }
}

// The password whose bytes add up to `sum`: distinct sums give distinct digests.
std::string passwordOfSum(int sum) {
    std::string password(static_cast<std::size_t>(sum / 255), '\xFF');
    if (sum % 255 != 0)
        password += static_cast<char>(sum % 255);
    return password;
}

// 100,000 entries, user000000 to user099999 as the program writes them (upper case, CR LF), every
// one with the password "pw" (as a class created with one initial password) or each with a digest
// of its own; a case adds lines before and after them.
TEST(HoldsLoginLine, AtAHundredThousandEntries) {
    auto entries = [](bool onePassword) {
        std::string bytes;
        char name[16];
        for (int i = 0; i < 100000; ++i) {
            std::snprintf(name, sizeof name, "user%06d", i);
            text::appendLine(bytes, entryLine(name, onePassword ? "pw" : passwordOfSum(1000 + i)));
        }
        return bytes;
    };
    const std::string onePassword = entries(true);
    const std::string ownDigests = entries(false);
    const std::string pw = kEntrySeparator + passwordDigest("pw");  // the entries' "\xB54620"
    struct Case {
        const char* what;
        const std::string& entries;
        std::string before;
        std::string after;
        std::string name;
        std::string password;
        bool found;
    };
    const Case cases[] = {
        {"one password: the first entry", onePassword, "", "", "user000000", "pw", true},
        {"one password: the last entry", onePassword, "", "", "user099999", "pw", true},
        {"one password: a name not there", onePassword, "", "", "user100000", "pw", false},
        {"one password: another password", onePassword, "", "", "user099999", "px", false},
        {"own digests: the first entry", ownDigests, "", "", "user000000", passwordOfSum(1000),
         true},
        {"own digests: the last entry", ownDigests, "", "", "user099999", passwordOfSum(100999),
         true},
        {"own digests: the previous user's password", ownDigests, "", "", "user099999",
         passwordOfSum(100998), false},
        {"a name that begins others' names", onePassword, "", "", "user09999", "pw", false},
        {"a name that begins others' names, with an entry of its own", onePassword, "",
         "USER09999" + pw + "\r\n", "user09999", "pw", true},
        {"a name that others' names begin", onePassword, "", "", "user0999990", "pw", false},
        {"the entry line at the end of a longer line", onePassword, "XANN" + pw + "\r\n", "", "ann",
         "pw", false},
        {"the digest inside a name: the entry line begins a longer line", onePassword,
         "ANN" + pw + pw + "\r\n", "", "ann", "pw", false},
        {"the digest inside a name: that name's own login", onePassword, "ANN" + pw + pw + "\r\n",
         "", "ann" + pw, "pw", true},
        {"stored in lower case", onePassword, "", "ann" + pw + "\r\n", "ANN", "pw", true},
        {"code page 1252 letters fold", onePassword, "", "\xE6va" + pw + "\r\n", "\xC6VA", "pw",
         true},
        {"the division and multiplication signs do not", onePassword, "", "\xF7" + pw + "\r\n",
         "\xD7", "pw", false},
        {"LF alone is no line end", onePassword, "Z\nANN" + pw + "\r\n", "", "ann", "pw", false},
        {"CR alone is one, and the last line needs none", onePassword, "", "Z\rANN" + pw, "ann",
         "pw", true},
        {"a name holding a CR", onePassword, "ANN\r" + pw + "\r\n", "", "ann\r", "pw", false},
    };
    for (const Case& c : cases) {
        const std::string bytes = c.before + c.entries + c.after;
        EXPECT_EQ(holdsLoginLine(bytes, c.name, c.password), c.found) << c.what;
    }
}

// Files where most lines end with the digest looked for, so that the check gives up its search
// for the digest and walks the rest line by line, at any point: it still finds a line exactly
// when a line-by-line comparison does.
TEST(HoldsLoginLine, AgreesWithTheLineByLineComparisonWhenMostLinesShareTheDigest) {
    const std::string tail = kEntrySeparator + passwordDigest("abc");
    const std::vector<std::string> lines = {
        "ANN" + tail,
        "ann" + tail,
        "AN" + tail,
        "XANN" + tail,
        "ANN" + tail + tail,
        "BOB" + tail,
        "ANN\xB5"
        "1940",
        "ANN" + tail + "0",
        tail,
        "",
    };
    const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r\n"};
    const std::vector<std::string> names = {"ann", "an", "bob", "ann" + tail, ""};
    std::mt19937 random(12);
    for (int run = 0; run < 2000; ++run) {
        std::string bytes;
        const int count = static_cast<int>(random() % 400);
        for (int i = 0; i < count; ++i) {
            // Mostly other users' lines with the digest; now and then one of the others.
            bytes +=
                random() % 8 != 0 ? "U" + std::to_string(i) + tail : lines[random() % lines.size()];
            bytes += ends[random() % ends.size()];
        }
        for (const std::string& name : names) {
            const std::string wanted = entryLine(name, "abc");
            bool byLines = false;
            text::forEachLine(bytes, [&](std::string_view line) {
                byLines = byLines || text::equalIgnoringCase(line, wanted);
                return true;
            });
            ASSERT_EQ(holdsLoginLine(bytes, name, "abc"), byLines)
                << ::testing::PrintToString(bytes) << " " << name;
        }
    }
}

TEST_F(StoreTest, LoginCheckOnAMissingPasswordFileIsNotFound) {
    Expected<bool> ok = checkLogin(files, "alice", "abc");
    ASSERT_FALSE(ok.ok());
    EXPECT_EQ(ok.error().kind, IoError::Kind::NotFound);
}

TEST_F(StoreTest, PasswordChangeAtLoginReplacesTheMatchingLinesAtTheEnd) {
    put("pfile.ini",
        "alice\xB5"
        "5880\r\n"
        "BOB\xB5"
        "5880\r\n"
        "ALICE\xB5"
        "1940\r\n"
        "ALICE\xB5"
        "5880\r\n");
    ASSERT_TRUE(changeLoginPassword(files, "Alice", "abc", "a").ok());
    // Lines with the old digest go; the entry of another password stays; the new line comes last.
    EXPECT_EQ(get("pfile.ini"),
              "BOB\xB5"
              "5880\r\n"
              "ALICE\xB5"
              "1940\r\n"
              "ALICE\xB5"
              "1940\r\n");
    EXPECT_FALSE(has("pfile.tmp"));

    EXPECT_FALSE(changeLoginPassword(files, "Alice\r\nEVE", "a", "b").ok());
    EXPECT_EQ(get("pfile.ini"),
              "BOB\xB5"
              "5880\r\n"
              "ALICE\xB5"
              "1940\r\n"
              "ALICE\xB5"
              "1940\r\n");
}

}  // namespace
}  // namespace hg
