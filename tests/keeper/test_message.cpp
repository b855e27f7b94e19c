// The request format: messages round-trip, every malformed prefix is told apart from a cut one,
// and the request table takes exactly its verbs with their fields within bounds.
#include <gtest/gtest.h>

#include "keeper/Message.h"
#include "keeper/Request.h"

namespace hg::keeper {
namespace {

using State = Parsed::State;

// Fields holding a NUL, CR, LF, comma, colon and digit, plus one of 70000 bytes, must come back
// unchanged; a second message is appended so the parse has to stop at the first one's length.
TEST(Message, RoundTripsAnyBytes) {
    const Message message{{"READ", "", std::string("\0\xB5\r\n,:9", 7), std::string(70000, 'x')}};
    const std::string bytes = encode(message);
    const Parsed parsed = parseMessage(bytes + encode(Message{{"NEXT"}}));
    ASSERT_EQ(parsed.state, State::Complete) << parsed.problem;
    EXPECT_EQ(parsed.message, message);
    EXPECT_EQ(parsed.length, bytes.size());
}

// A reader makes room for the whole message as soon as its length has come, and never for more
// than a message may take.
TEST(Message, ItsLengthIsKnownOnceTheDigitsAndTheColonCame) {
    // A prefix yields nothing until its digits and colon are there. The total is the stated length
    // plus the digits, colon and closing comma: "9:5:LO" gives 9 + 2 + 1 = 12, and "0:," gives 0 +
    // 2 + 1 = 3.
    EXPECT_EQ(messageLength(""), std::nullopt);
    EXPECT_EQ(messageLength("12"), std::nullopt);
    EXPECT_EQ(messageLength("9:5:LO"), 12u);
    EXPECT_EQ(messageLength("0:,"), 3u);
    EXPECT_EQ(messageLength(encode(Message{{"READ", std::string(70000, 'x')}})),
              encode(Message{{"READ", std::string(70000, 'x')}}).size());
    EXPECT_EQ(messageLength(":"), std::nullopt);
    // Wrong separators, a length over what a message may take and ten digits all yield nothing, so
    // a reader never makes room for them.
    EXPECT_EQ(messageLength("8;5:LOGIN,,"), std::nullopt);
    EXPECT_EQ(messageLength("99999999:"), std::nullopt);
    EXPECT_EQ(messageLength("1234567890:"), std::nullopt);
}

struct ParseCase {
    const char* name;
    std::string bytes;
    State state;
};

class MessageParse : public ::testing::TestWithParam<ParseCase> {};

// A Bad result must carry a problem text; Partial and Complete are not checked for one.
TEST_P(MessageParse, TellsWholeCutAndBad) {
    const Parsed parsed = parseMessage(GetParam().bytes);
    EXPECT_EQ(parsed.state, GetParam().state) << parsed.problem;
    if (parsed.state == State::Bad) {
        EXPECT_FALSE(parsed.problem.empty());
    }
}

// Partial means more bytes could still make a valid message; Bad means none can. FieldCutInside is
// Bad because the outer content "6:LOGIN" is 7 bytes, but the field inside claims 6 bytes after
// "6:", running past it.
INSTANTIATE_TEST_SUITE_P(Keeper, MessageParse,
                         ::testing::Values(ParseCase{"Empty", "", State::Partial},
                                           ParseCase{"LengthGoingOn", "12", State::Partial},
                                           ParseCase{"CutInContent", "9:5:LO", State::Partial},
                                           ParseCase{"WholeNoFields", "0:,", State::Complete},
                                           ParseCase{"Whole", "8:5:LOGIN,,", State::Complete},
                                           ParseCase{"NoLength", ":", State::Bad},
                                           ParseCase{"LeadingZero", "08:5:LOGIN,,", State::Bad},
                                           ParseCase{"NoColon", "8;5:LOGIN,,", State::Bad},
                                           ParseCase{"NoComma", "8:5:LOGIN,.", State::Bad},
                                           ParseCase{"FieldCutInside", "7:6:LOGIN,", State::Bad},
                                           ParseCase{"FieldWithoutLength", "3:abc,", State::Bad},
                                           ParseCase{"Sign", "-1:,", State::Bad},
                                           ParseCase{"TooManyDigits", "1234567890:", State::Bad},
                                           ParseCase{"LongerThanAllowed", "99999999:", State::Bad}),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             // The case name becomes the test name, so names must be unique
                             // identifiers.
                             return info.param.name;
                         });

struct RequestCase {
    const char* name;
    std::vector<std::string> fields;
    bool accepted;
};

class RequestParse : public ::testing::TestWithParam<RequestCase> {};

// An accepted request must turn back into exactly the fields it came from.
TEST_P(RequestParse, TakesOnlyTheTable) {
    const auto request = requestOf(Message{GetParam().fields});
    EXPECT_EQ(request.ok(), GetParam().accepted) << (request ? "" : request.error());
    if (request) {
        EXPECT_EQ(messageOf(*request).fields, GetParam().fields);
    }
}

// The bounds: a name of 256 characters passes and one of 257 fails; a path of 65 characters fails.
INSTANTIATE_TEST_SUITE_P(
    Keeper, RequestParse,
    ::testing::Values(RequestCase{"Login", {"LOGIN", "bob", "abc"}, true},
                      RequestCase{"SessionEnd", {"SESSIONEND"}, true},
                      RequestCase{
                          "Replace", {"REPLACE", "", "", "\\data\\pfile.ini", "", "bytes"}, true},
                      RequestCase{"None", {}, false},
                      RequestCase{"UnknownVerb", {"DELETE", "x"}, false},
                      RequestCase{"VerbInLowerCase", {"login", "bob", "abc"}, false},
                      RequestCase{"FieldMissing", {"LOGIN", "bob"}, false},
                      RequestCase{"FieldTooMany", {"SESSIONEND", "x"}, false},
                      RequestCase{"NameTooLong", {"LOGIN", std::string(257, 'a'), "abc"}, false},
                      RequestCase{"NameAtBound", {"LOGIN", std::string(256, 'a'), "abc"}, true},
                      RequestCase{"PathTooLong", {"READ", "", "", std::string(65, 'p')}, false}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

}  // namespace
}  // namespace hg::keeper
