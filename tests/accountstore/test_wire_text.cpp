// The wire form of a data file: the CR rule a client applies to a reply, and the form a server
// sends a file in.
#include "accountstore/WireText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using hg::wire::dataFileFromWire;
using hg::wire::wireFromDataFile;

namespace {

TEST(DataFileFromWire, TheCrRule) {
    struct Case {
        const char* name;
        std::string wire;
        std::string file;
    };
    const Case cases[] = {
        {"lines ended by CR", "alice\rbob\r", "alice\r\nbob\r\n"},
        {"CR LF: the LF begins the next line", "alice\r\nbob\r\n", "alice\r\n\nbob\r\n"},
        {"last line without CR is dropped", "alice\rbob", "alice\r\n"},
        {"no CR at all: empty file", "alice", ""},
        {"a lone LF: empty file", "\n", ""},
        {"empty lines kept", "\r\ra\r", "\r\n\r\na\r\n"},
        {"code page bytes unchanged",
         "ALICE\xB5"
         "6140\r\xC6\xFF\r",
         "ALICE\xB5"
         "6140\r\n\xC6\xFF\r\n"},
        {"NUL is data", std::string("a\0b\r", 4), std::string("a\0b\r\n", 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dataFileFromWire(c.wire), c.file);
    }
}

TEST(WireFromDataFile, EachLineFollowedByCr) {
    struct Case {
        const char* name;
        std::string file;
        std::string wire;
    };
    const Case cases[] = {
        {"CR LF lines", "ann\r\nbob\r\n", "ann\rbob\r"},
        {"last line without its end still sent", "ann\r\nbob", "ann\rbob\r"},
        {"lone CR ends a line", "ann\rbob\r", "ann\rbob\r"},
        {"LF alone is data", "a\nb\r\n", "a\nb\r"},
        {"empty file", "", ""},
        {"one empty line", "\r\n", "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wireFromDataFile(c.file), c.wire);
    }
}

// A file sent and received again is the same file, whatever bytes its lines hold (the randomized
// stand-in for a fuzz target of the received-file writer).
TEST(WireText, RandomFilesSurviveTheRoundTrip) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> lines(0, 12);
    std::uniform_int_distribution<int> length(0, 10);
    for (int round = 0; round < 5000; ++round) {
        std::string file;
        const int n = lines(random);
        for (int i = 0; i < n; ++i) {
            std::string line;
            const int l = length(random);
            for (int j = 0; j < l; ++j) {
                char c = static_cast<char>(byte(random));
                if (c == '\r')
                    c = '\n';  // lines hold any byte but CR, LF (even first) included
                line += c;
            }
            file += line + "\r\n";
        }
        ASSERT_EQ(dataFileFromWire(wireFromDataFile(file)), file) << round;
        // And any text from the wire gives a file whose wire form is its CR-ended part.
        std::string wire;
        const int w = length(random) * 3;
        for (int j = 0; j < w; ++j) wire += "\r\na"[byte(random) % 3];
        const std::string kept = wire.substr(0, wire.rfind('\r') + 1);
        ASSERT_EQ(wireFromDataFile(dataFileFromWire(wire)),
                  wire.rfind('\r') == std::string::npos ? std::string() : kept);
    }
}

}  // namespace
