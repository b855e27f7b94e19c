// The request parser: every way a request can begin, end, or be no request at all.
#include "dataserver/Protocol.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using hg::dataserver::parseRequest;
using hg::dataserver::Request;
using hg::dataserver::servedFiles;
using hg::dataserver::Verb;
using State = Request::State;

namespace {

struct Case {
    const char* name;
    std::string received;
    State state;
    std::optional<Verb> verb = std::nullopt;
    const char* getName = nullptr;  // the file, when complete
    std::size_t length = 0;
};

TEST(ParseRequest, Table) {
    const Case cases[] = {
        {.name = "nothing yet", .received = "", .state = State::Incomplete},
        {.name = "verb begun", .received = "GE", .state = State::Incomplete},
        {.name = "verb without separator", .received = "GET", .state = State::Incomplete},
        {.name = "name begun",
         .received = "GET\xC6PFILE.IN",
         .state = State::Incomplete,
         .verb = Verb::Get},
        {.name = "get",
         .received = "GET\xC6PFILE.INI",
         .state = State::Complete,
         .verb = Verb::Get,
         .getName = "PFILE.INI",
         .length = 13},
        {.name = "get followed by stray bytes",
         .received = "GET\xC6LOCKER.TXTxyz",
         .state = State::Complete,
         .verb = Verb::Get,
         .getName = "LOCKER.TXT",
         .length = 14},
        {.name = "save with its data in the same piece",
         .received = "SAVE\xC6PROG 1 \r",
         .state = State::Complete,
         .verb = Verb::Save,
         .getName = "PROG.INI",
         .length = 9},
        {.name = "save name that another one does not begin",
         .received = "SAVE\xC6PFILEALICE\xB5"
                     "140\r",
         .state = State::Complete,
         .verb = Verb::Save,
         .getName = "PFILE.INI",
         .length = 10},
        {.name = "save verb alone",
         .received = "SAVE\xC6",
         .state = State::Incomplete,
         .verb = Verb::Save},
        {.name = "kill",
         .received = "KILL\xC6LOCKER.TXT",
         .state = State::Complete,
         .verb = Verb::Kill,
         .getName = "LOCKER.TXT",
         .length = 15},
        {.name = "kill of a data file",
         .received = "KILL\xC6PFILE.INI",
         .state = State::Invalid,
         .verb = Verb::Kill},
        {.name = "save of the repair file",
         .received = "SAVE\xC6REPAIR",
         .state = State::Invalid,
         .verb = Verb::Save},
        {.name = "save of the locker log",
         .received = "SAVE\xC6LOCKER",
         .state = State::Invalid,
         .verb = Verb::Save},
        {.name = "lower-case name",
         .received = "GET\xC6pfile.ini",
         .state = State::Invalid,
         .verb = Verb::Get},
        {.name = "get with a save name",
         .received = "GET\xC6PFILE\r",
         .state = State::Invalid,
         .verb = Verb::Get},
        {.name = "unknown verb", .received = "PUT\xC6PFILE.INI", .state = State::Invalid},
        {.name = "separator as UTF-8", .received = "GET\xC3\x86PFILE.INI", .state = State::Invalid},
        {.name = "http", .received = "GET / HTTP/1.1\r\n", .state = State::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Request r = parseRequest(c.received);
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.verb, c.verb);
        if (c.state == State::Complete) {
            ASSERT_NE(r.file, nullptr);
            EXPECT_EQ(r.file->getName, c.getName);
            EXPECT_EQ(r.length, c.length);
        }
    }
}

// Every request the clients send, fed a byte at a time, is incomplete until its last byte.
TEST(ParseRequest, EveryClientRequestCompletesAtItsLastByte) {
    std::vector<std::pair<std::string, Verb>> requests;
    for (const auto& file : servedFiles()) {
        requests.push_back({"GET\xC6" + std::string(file.getName), Verb::Get});
        if (!file.saveName.empty())
            requests.push_back({"SAVE\xC6" + std::string(file.saveName), Verb::Save});
    }
    requests.push_back({"KILL\xC6LOCKER.TXT", Verb::Kill});
    EXPECT_EQ(requests.size(), 12u + 10u + 1u);
    for (const auto& [request, verb] : requests) {
        SCOPED_TRACE(request);
        for (std::size_t n = 0; n < request.size(); ++n)
            EXPECT_EQ(parseRequest(request.substr(0, n)).state, State::Incomplete) << n;
        const Request whole = parseRequest(request);
        EXPECT_EQ(whole.state, State::Complete);
        EXPECT_EQ(whole.verb, verb);
        EXPECT_EQ(whole.length, request.size());
    }
}

// Random bytes, and random bytes after a valid beginning: the parser answers without reading past
// what it was given, and a complete request's length never exceeds it.
TEST(ParseRequest, RandomInputIsAnsweredSafely) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 24);
    const std::string beginnings[] = {"", "G", "GET\xC6", "SAVE\xC6", "KILL\xC6", "SAVE\xC6P"};
    for (int round = 0; round < 20000; ++round) {
        std::string input = beginnings[static_cast<std::size_t>(round) % std::size(beginnings)];
        const int extra = length(random);
        for (int i = 0; i < extra; ++i) input += static_cast<char>(byte(random));
        const Request r = parseRequest(input);
        if (r.state == State::Complete) {
            ASSERT_NE(r.file, nullptr);
            ASSERT_LE(r.length, input.size());
            ASSERT_EQ(parseRequest(input.substr(0, r.length)).state, State::Complete);
        }
    }
}

}  // namespace
