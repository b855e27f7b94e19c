// The login decision: the order of the checks, the log lines, the groups, and missing files; the
// offline login only against the last whole set, its lines saying offline.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "accountstore/LoginDecision.h"
#include "accountstore/WholeSet.h"
#include "tests/sentry/DataFixture.h"

namespace hg {
namespace {

using testing::logged;

constexpr std::string_view kIncorrect = "   - Incorrect login while computer was locked.  User: '";

class LoginDecisionTest : public testing::DataFixture {
protected:
    LoginDecisionTest() {
        // Every user's password is abc (digest 5880).
        put("pfile.ini",
            "ALICE\xB5"
            "5880\r\nBOB\xB5"
            "5880\r\nCAROL\xB5"
            "5880\r\nDAVE\xB5"
            "5880\r\n"
            "ERIN\xB5"
            "5880\r\nFRANK\xB5"
            "5880\r\n");
        put("disable.ini", "carol\r\nDave\r\n\r\n");
        put("mcpass.ini", "dave\r\nerin\r\n");
        put("groups.ini",
            "\xC6GROUP\xC6Lab\r\nUSER\xC6"
            "alice\r\nUSER\xC6"
            "ALICE\r\n~END~\r\n"
            "\xC6GROUP\xC6Zeta\r\nUSER\xC6"
            "bob\r\n~END~\r\n"
            "\xC6GROUP\xC6"
            "Alpha\r\nUSER\xC6"
            "bob\r\n~END~\r\n");
    }
};

struct RoadCase {
    const char* what;
    const char* name;
    const char* password;
    LoginVerdict verdict;
    std::vector<std::string> groups;
    std::string log;  // the locker log afterwards
};

TEST_F(LoginDecisionTest, EachRoadEndsWhereItsFirstCheckSaysAndLogsOnlyItsLines) {
    const std::vector<RoadCase> cases = {
        {"wrong password",
         "alice",
         "abd",
         LoginVerdict::Incorrect,
         {},
         logged(std::string(kIncorrect) + "alice'.")},
        {"name without entry",
         "zoe",
         "abc",
         LoginVerdict::Incorrect,
         {},
         logged(std::string(kIncorrect) + "zoe'.")},
        {"empty name", "", "", LoginVerdict::Incorrect, {}, logged(std::string(kIncorrect) + "'.")},
        {"disabled", "carol", "abc", LoginVerdict::Disabled, {}, ""},
        {"disabled and must change", "dave", "abc", LoginVerdict::Disabled, {}, ""},
        {"disabled with a wrong password",
         "carol",
         "xyz",
         LoginVerdict::Incorrect,
         {},
         logged(std::string(kIncorrect) + "carol'.")},
        {"must change", "erin", "abc", LoginVerdict::MustChange, {}, ""},
        {"no groups",
         "frank",
         "abc",
         LoginVerdict::NoGroups,
         {},
         logged("   - 'frank' successfully logged in.")},
        {"one group, listed twice in it",
         "alice",
         "abc",
         LoginVerdict::OneGroup,
         {"Lab"},
         logged("   - 'alice' successfully logged in.")},
        {"name typed in another case, password in another order",
         "aLiCe",
         "cab",
         LoginVerdict::OneGroup,
         {"Lab"},
         logged("   - 'aLiCe' successfully logged in.")},
        {"two groups in file order",
         "bob",
         "abc",
         LoginVerdict::SeveralGroups,
         {"Zeta", "Alpha"},
         logged("   - 'bob' successfully logged in.")},
    };
    for (const RoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        dir.writeFile("logs/locker.txt", "");
        const LoginDecision decision = decideLogin(files, clock, c.name, c.password);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(decision.groups, c.groups);
        EXPECT_TRUE(decision.problems.empty());
        EXPECT_EQ(lockerLog(), c.log);
    }
}

TEST_F(LoginDecisionTest, QuotesInTheNameAreLoggedUnchanged) {
    decideLogin(files, clock, "o'neil \"x\"", "abc");
    EXPECT_EQ(lockerLog(), logged(std::string(kIncorrect) + "o'neil \"x\"'."));
}

struct MissingCase {
    const char* file;
    LoginVerdict verdict;  // for alice, who otherwise logs in to Lab
    bool problem;
};

TEST_F(LoginDecisionTest, MissingFilesFailClosedAndAreReported) {
    const std::vector<MissingCase> cases = {
        {"pfile.ini", LoginVerdict::Incorrect, true},
        {"disable.ini", LoginVerdict::Disabled, true},
        {"mcpass.ini", LoginVerdict::OneGroup, true},
        {"groups.ini", LoginVerdict::NoGroups, false},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string kept = get(c.file);
        drop(c.file);
        const LoginDecision decision = decideLogin(files, clock, "alice", "abc");
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(!decision.problems.empty(), c.problem);
        put(c.file, kept);
    }
}

TEST_F(LoginDecisionTest, SpecialFilesFailClosedAtOnceAndNothingIsWrittenThroughALink) {
    struct Case {
        const char* what;
        const char* path;  // in the application directory
        bool fifo;         // else a link to data/pfile.ini
        LoginVerdict verdict;
        const char* kind;
    } cases[] = {
        {"a FIFO at pfile.ini", "data/pfile.ini", true, LoginVerdict::Incorrect, "a FIFO"},
        {"a FIFO at disable.ini", "data/disable.ini", true, LoginVerdict::Disabled, "a FIFO"},
        {"the log a link to pfile.ini", "logs/locker.txt", false, LoginVerdict::OneGroup,
         "a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pfile = get("pfile.ini");
        const std::string path = dir / c.path;
        const std::string kept = dir.exists(c.path) ? dir.readFile(c.path) : std::string();
        std::remove(path.c_str());
        ASSERT_EQ(c.fifo ? ::mkfifo(path.c_str(), 0600)
                         : ::symlink((dir / "data/pfile.ini").c_str(), path.c_str()),
                  0);

        ::alarm(5);  // waiting for the other end of a FIFO would end the test program here
        const LoginDecision decision = decideLogin(files, clock, "alice", "abc");
        ::alarm(0);
        EXPECT_EQ(decision.verdict, c.verdict);
        ASSERT_FALSE(decision.problems.empty());
        EXPECT_EQ(decision.problems.front(),
                  "open " + path + ": not a regular file (" + c.kind + ")");
        std::remove(path.c_str());
        dir.writeFile(c.path, kept);
        EXPECT_EQ(get("pfile.ini"), pfile);  // nothing was written through the link
    }
}

TEST_F(LoginDecisionTest, ALogThatCannotBeWrittenChangesNoOutcome) {
    ASSERT_EQ(::rmdir((dir / "logs").c_str()), 0);
    const LoginDecision wrong = decideLogin(files, clock, "alice", "abd");
    EXPECT_EQ(wrong.verdict, LoginVerdict::Incorrect);
    EXPECT_EQ(wrong.problems.size(), 1u);
    const LoginDecision right = decideLogin(files, clock, "alice", "abc");
    EXPECT_EQ(right.verdict, LoginVerdict::OneGroup);
    EXPECT_EQ(right.groups, std::vector<std::string>{"Lab"});
    EXPECT_EQ(right.problems.size(), 1u);
}

// Offline, the same decision against the last whole set, and the two log lines say so; without a
// whole set nobody passes and nothing is logged.
TEST_F(LoginDecisionTest, AnOfflineLoginIsDecidedOnlyAgainstTheLastWholeSet) {
    const std::vector<std::string> members = {"\\data\\pfile.ini", "\\data\\disable.ini",
                                              "\\data\\mcpass.ini", "\\data\\groups.ini"};
    const LoginDecision none = decideOfflineLogin(files, clock, "bob", "abc");
    EXPECT_EQ(none.verdict, LoginVerdict::Unchecked);
    ASSERT_EQ(none.problems.size(), 1u);
    EXPECT_NE(none.problems.front().find("no whole set"), std::string::npos);
    EXPECT_EQ(lockerLog(), "");

    ASSERT_TRUE(recordWholeSet(files, "\\data", members));
    const struct {
        const char* name;
        const char* password;
        LoginVerdict verdict;
        std::string log;
    } cases[] = {
        {"bob", "abc", LoginVerdict::SeveralGroups,
         logged("   - 'bob' successfully logged in offline.")},
        {"bob", "abd", LoginVerdict::Incorrect,
         logged("   - Incorrect login while computer was locked and offline.  User: 'bob'.")},
        {"carol", "abc", LoginVerdict::Disabled, ""},
        {"erin", "abc", LoginVerdict::MustChange, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        put("../logs/locker.txt", "");
        const LoginDecision decision = decideOfflineLogin(files, clock, c.name, c.password);
        EXPECT_EQ(decision.verdict, c.verdict);
        EXPECT_EQ(lockerLog(), c.log);
    }

    // The online lines stay as they were.
    put("../logs/locker.txt", "");
    EXPECT_EQ(decideLogin(files, clock, "bob", "abc").verdict, LoginVerdict::SeveralGroups);
    EXPECT_EQ(lockerLog(), logged("   - 'bob' successfully logged in."));

    // A password changed here after the set arrived would be lost: the set no longer counts.
    put("pfile.ini", get("pfile.ini") +
                         "ZED\xB5"
                         "5880\r\n");
    put("../logs/locker.txt", "");
    const LoginDecision changed = decideOfflineLogin(files, clock, "zed", "abc");
    EXPECT_EQ(changed.verdict, LoginVerdict::Unchecked);
    EXPECT_NE(changed.problems.front().find("pfile.ini was changed"), std::string::npos);
    EXPECT_EQ(lockerLog(), "");
}

}  // namespace
}  // namespace hg
