// When a reply of the data server is whole: the orderly end with the last line's CR, the size bound
// on the reply and on the file it becomes, and the two time bounds.
#include "accountstore/WholeReply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "accountstore/WireText.h"

namespace hg::wire {
namespace {

using namespace std::chrono_literals;
using Clock = ReplyCollector::Clock;

const Clock::time_point t0{};

struct Case {
    const char* name;
    ReplyForm form;
    std::vector<std::string> pieces;
    std::optional<std::string> file;  // what finish() gives; nothing: an error
    const char* error;                // part of the error's text
};

TEST(WholeReply, AReplyIsWholeWhenItsLastLineEndsWithCr) {
    const Case cases[] = {
        {"lines each ended by CR", ReplyForm::DataFile, {"alice\rbob\r"}, "alice\r\nbob\r\n", ""},
        {"pieces cut anywhere",
         ReplyForm::DataFile,
         {"al", "ice\rb", "ob", "\r"},
         "alice\r\nbob\r\n",
         ""},
        {"LF is data", ReplyForm::DataFile, {"alice\r\nbob\r"}, "alice\r\n\nbob\r\n", ""},
        {"an empty line", ReplyForm::DataFile, {"\r"}, "\r\n", ""},
        {"a single LF is the empty file", ReplyForm::DataFile, {"\n"}, "", ""},
        {"every byte kept",
         ReplyForm::DataFile,
         {std::string("\x00\xC6\xB5\xFF\r", 5)},
         std::string("\0\xC6\xB5\xFF\r\n", 6),
         ""},
        {"cut inside a line", ReplyForm::DataFile, {"alice\rbo"}, std::nullopt, "inside a line"},
        {"no CR at all", ReplyForm::DataFile, {"no CR"}, std::nullopt, "inside a line"},
        {"an LF after the last CR",
         ReplyForm::DataFile,
         {"alice\r\n"},
         std::nullopt,
         "inside a line"},
        {"an LF after the empty file's",
         ReplyForm::DataFile,
         {"\n\n"},
         std::nullopt,
         "inside a line"},
        {"nothing at all", ReplyForm::DataFile, {}, std::nullopt, "without a reply"},
        {"an answer as received", ReplyForm::Answer, {"1"}, "1", ""},
        {"an answer in pieces", ReplyForm::Answer, {"1", "x"}, "1x", ""},
    };
    for (const Case& c : cases) {
        ReplyCollector reply(c.form, ReplyBounds{}, t0);
        for (const std::string& piece : c.pieces) ASSERT_TRUE(reply.add(piece, t0 + 1s)) << c.name;
        const Expected<std::string> got = reply.finish();
        if (c.file) {
            ASSERT_TRUE(got) << c.name << ": " << got.error().message;
            EXPECT_EQ(*got, *c.file) << c.name;
        } else {
            ASSERT_FALSE(got) << c.name;
            EXPECT_NE(got.error().message.find(c.error), std::string::npos)
                << c.name << ": " << got.error().message;
        }
        EXPECT_TRUE(reply.empty()) << c.name;
    }
}

// The bound holds for the data file too: each CR becomes two bytes there.
TEST(WholeReply, RepliesLargerThanTheBoundOrWhoseFileWouldBeAreDropped) {
    const ReplyBounds small{10s, 30s, 16};
    struct Size {
        const char* name;
        ReplyForm form;
        std::string bytes;
        bool fits;
    } sizes[] = {
        {"file of exactly the bound", ReplyForm::DataFile, "0123456789abcd\r", true},
        {"reply within, file past", ReplyForm::DataFile, "0123456789abcde\r", false},
        {"many short lines", ReplyForm::DataFile, "\r\r\r\r\r\r\r\r\r", false},
        {"answer of exactly the bound", ReplyForm::Answer, std::string(16, '1'), true},
        {"answer past it", ReplyForm::Answer, std::string(17, '1'), false},
    };
    for (const Size& s : sizes) {
        ReplyCollector reply(s.form, small, t0);
        // One byte at a time: the bound holds however the reply comes.
        bool refused = false;
        for (char c : s.bytes) refused = refused || !reply.add(std::string_view(&c, 1), t0);
        EXPECT_EQ(refused, !s.fits) << s.name;
        EXPECT_LE(reply.size(), small.maxBytes) << s.name;
        const Expected<std::string> got = reply.finish();
        EXPECT_EQ(got.ok(), s.fits) << s.name;
        if (!s.fits) {
            EXPECT_EQ(got.error().message, "The server's reply is larger than 16 bytes") << s.name;
            EXPECT_FALSE(reply.add("x", t0)) << s.name << ": stays refused";
        }
    }
}

TEST(WholeReply, AReplyMustEndWithinItsTimeBounds) {
    ReplyCollector reply(ReplyForm::DataFile, ReplyBounds{}, t0);
    EXPECT_EQ(reply.deadline(), t0 + 30s) << "while connecting only the bound in all counts";
    EXPECT_TRUE(reply.within(t0 + 12s));
    reply.started(t0 + 12s);
    EXPECT_EQ(reply.deadline(), t0 + 22s) << "the first byte is awaited from the connection";
    EXPECT_TRUE(reply.within(t0 + 21s));
    const Status silent = reply.within(t0 + 22s);
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().message, "The server sent nothing for 10 seconds");

    // A drip keeps the reply within the bound after its last byte, not within the bound in all.
    for (auto at : {21s, 25s, 29s}) {
        ASSERT_TRUE(reply.add("x", t0 + at));
        EXPECT_TRUE(reply.within(t0 + at + 500ms));
    }
    EXPECT_EQ(reply.deadline(), t0 + 30s);
    const Status late = reply.within(t0 + 30s);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "The server's reply did not end within 30 seconds");

    ReplyCollector quick(ReplyForm::Answer, ReplyBounds{250ms, 1500ms}, t0);
    quick.started(t0);
    EXPECT_EQ(quick.within(t0 + 250ms).error().message, "The server sent nothing for 0.25 seconds");
}

// The data file is built inside the reply's buffer; it is what the CR rule gives for any reply
// that ends with a CR.
TEST(WholeReply, TheFileIsTheCrRuleOfTheWholeReply) {
    std::string wire;
    for (int i = 0; i < 5000; ++i) {
        wire += static_cast<char>(i * 7919 % 256);
        if (i % 13 == 0)
            wire += '\r';
    }
    wire += '\r';
    ReplyCollector reply(ReplyForm::DataFile, ReplyBounds{}, t0);
    for (std::size_t at = 0; at < wire.size(); at += 1000)
        ASSERT_TRUE(reply.add(std::string_view(wire).substr(at, 1000), t0));
    EXPECT_EQ(*reply.finish(), dataFileFromWire(wire));
}

}  // namespace
}  // namespace hg::wire
