// The New User road: creating users with Done and Next ->, the refusals, the flag lists, and what
// a file that cannot be read or written does.
#include <gtest/gtest.h>

#include <string>

#include "console/UserAccounts.h"
#include "platform/fake/core/FailingFiles.h"
#include "tests/console/UserFiles.h"

namespace hg::console {
namespace {

using testing::adminLine;
using testing::UserFilesTest;
using Op = fake::FailingFiles::Operation;

class CreateUserTest : public UserFilesTest {
protected:
    CreateResult create(std::string name, Placement placement, UserFlags flags = {},
                        std::string password = "abc") {
        return createUser(files, clock, {name, password, password, flags, placement});
    }
};

TEST_F(CreateUserTest, DonePutsTheUserFirstAndNextPutsItLast) {
    ASSERT_EQ(create("ann", Placement::First).outcome, CreateOutcome::Created);
    ASSERT_EQ(create("zed", Placement::First).outcome, CreateOutcome::Created);
    ASSERT_EQ(create("kim", Placement::Last).outcome, CreateOutcome::Created);
    ASSERT_EQ(create("lou", Placement::Last, {}, "").outcome, CreateOutcome::Created);

    EXPECT_EQ(get("usernams.ini"), "zed\r\nann\r\nalice\r\nBob\r\nBobby\r\nkim\r\nlou\r\n");
    EXPECT_EQ(get("pfile.ini"),
              "ZED\xB5"
              "5880\r\nANN\xB5"
              "5880\r\nALICE\xB5"
              "5880\r\nBOB\xB5"
              "1940\r\nBOBBY\xB5"
              "5880\r\nKIM\xB5"
              "5880\r\nLOU\xB5"
              "0\r\n");
    EXPECT_EQ(adminLog(),
              adminLine("   - User added - 'ann'") + adminLine("   - User added - 'zed'") +
                  adminLine("   - User added - 'kim'") + adminLine("   - User added - 'lou'"));
}

TEST_F(CreateUserTest, EveryListIsRewrittenWhetherOrNotTheNameWasInIt) {
    // Lines left behind by an earlier user of the same name, in other letter case.
    put("aprefs.ini", "alice\r\nANN\r\n");
    put("cpass.ini", "Ann\r\n");
    put("disable.ini", "BOB\r\nann\r\n");
    put("mcpass.ini", "");

    ASSERT_EQ(create("ann", Placement::Last).outcome, CreateOutcome::Created);
    EXPECT_EQ(get("aprefs.ini"), "alice\r\n");
    EXPECT_EQ(get("disable.ini"), "BOB\r\n");
    EXPECT_EQ(get("cpass.ini"), "Ann\r\n") << "already listed: not added twice";
    EXPECT_EQ(get("mcpass.ini"), "") << "the New User dialog leaves an emptied list empty";
    for (const char* list : {"aprefs.old", "cpass.old", "mcpass.old", "disable.old"}) {
        EXPECT_TRUE(has(list)) << list;
    }

    const UserFlags inverted{.administrator = true,
                             .mayLogIn = false,
                             .mayChangePassword = false,
                             .mustChangePassword = true};
    ASSERT_EQ(create("Kim", Placement::First, inverted).outcome, CreateOutcome::Created);
    EXPECT_EQ(get("aprefs.ini"), "alice\r\nKim\r\n");
    EXPECT_EQ(get("disable.ini"), "BOB\r\nKim\r\n");
    EXPECT_EQ(get("cpass.ini"), "Ann\r\n");
    EXPECT_EQ(get("mcpass.ini"), "Kim\r\n");
}

TEST_F(CreateUserTest, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        std::string user;
        std::string password;
        std::string confirm;
        Placement placement;
        CreateOutcome outcome;
    };
    const Case cases[] = {
        {.name = "blank name",
         .user = "",
         .password = "a",
         .confirm = "a",
         .placement = Placement::Last,
         .outcome = CreateOutcome::BlankName},
        {.name = "passwords differ",
         .user = "ann",
         .password = "abc",
         .confirm = "abd",
         .placement = Placement::Last,
         .outcome = CreateOutcome::PasswordsDiffer},
        {.name = "passwords differ in case",
         .user = "ann",
         .password = "abc",
         .confirm = "ABC",
         .placement = Placement::First,
         .outcome = CreateOutcome::PasswordsDiffer},
        {.name = "taken in other case",
         .user = "BOBBY",
         .password = "",
         .confirm = "",
         .placement = Placement::Last,
         .outcome = CreateOutcome::NameTaken},
        {.name = "taken, Done",
         .user = "alice",
         .password = "",
         .confirm = "",
         .placement = Placement::First,
         .outcome = CreateOutcome::NameTaken},
    };
    const auto before = dataFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CreateResult result =
            createUser(files, clock, {c.user, c.password, c.confirm, {}, c.placement});
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(result.trouble.has_value());
        EXPECT_EQ(dataFiles(), before);
    }
    EXPECT_EQ(adminLog(), "");
}

TEST_F(CreateUserTest, RefusalMessages) {
    EXPECT_EQ(refusalOf(CreateOutcome::BlankName)->text, "Can't create a blank user.");
    EXPECT_EQ(refusalOf(CreateOutcome::BlankName)->title, "Blank User");
    EXPECT_EQ(refusalOf(CreateOutcome::NameTaken)->text,
              "That user already exists.  Please user another name.");
    EXPECT_EQ(refusalOf(CreateOutcome::NameTaken)->title, "User Already Exists");
    EXPECT_EQ(refusalOf(CreateOutcome::PasswordsDiffer)->text,
              "The passwords in the Password box and in the Confirm box do not match.  Please "
              "re-type them.");
    EXPECT_EQ(refusalOf(CreateOutcome::PasswordsDiffer)->title, "Passwords Don't Match");
    EXPECT_FALSE(refusalOf(CreateOutcome::Created));
}

TEST_F(CreateUserTest, NextEndsAnOpenLastLineBeforeItsOwn) {
    put("usernams.ini", "alice\r\nBob");
    put("pfile.ini",
        "BOB\xB5"
        "1940\n");  // LF alone is data: the line is still open
    ASSERT_EQ(create("ann", Placement::Last).outcome, CreateOutcome::Created);
    EXPECT_EQ(get("usernams.ini"), "alice\r\nBob\r\nann\r\n");
    EXPECT_EQ(get("pfile.ini"),
              "BOB\xB5"
              "1940\n\r\nANN\xB5"
              "5880\r\n");
}

TEST_F(CreateUserTest, AnUnreadableFileChangesNothing) {
    struct Case {
        const char* name;
        const char* file;
        bool directory;  // replaced by a directory of that name rather than removed
    };
    const Case cases[] = {
        {.name = "no user list", .file = "usernams.ini", .directory = false},
        {.name = "no must-change list", .file = "mcpass.ini", .directory = false},
        {.name = "password file is a directory", .file = "pfile.ini", .directory = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::filesystem::remove(dir / ("data/" + std::string(c.file)));
        if (c.directory)
            dir.makeDirectory("data/" + std::string(c.file));
        const auto before = dataFiles();

        const CreateResult result = create("ann", Placement::First);
        EXPECT_EQ(result.outcome, CreateOutcome::Failed);
        ASSERT_TRUE(result.trouble.has_value());
        EXPECT_EQ(result.trouble->stage, FileTrouble::Stage::Reading);
        EXPECT_EQ(result.trouble->path, "\\data\\" + std::string(c.file));
        EXPECT_EQ(dataFiles(), before);
        EXPECT_EQ(adminLog(), "");
        std::filesystem::remove_all(dir / ("data/" + std::string(c.file)));
    }
}

TEST_F(CreateUserTest, AFailedRewriteStopsThereAndNamesItsFile) {
    fake::FailingFiles failing(files);
    failing.fail(Op::WriteAll, "\\data\\pfile.tmp");
    const auto before = dataFiles();

    const CreateResult result =
        createUser(failing, clock, {"ann", "abc", "abc", {}, Placement::First});
    EXPECT_EQ(result.outcome, CreateOutcome::Failed);
    ASSERT_TRUE(result.trouble.has_value());
    EXPECT_EQ(result.trouble->stage, FileTrouble::Stage::Writing);
    EXPECT_EQ(result.trouble->path, "\\data\\pfile.ini");
    // The user list was rewritten before; pfile.ini and everything after it are as they were.
    EXPECT_EQ(get("usernams.ini"), "ann\r\n" + before.at("usernams.ini"));
    EXPECT_EQ(get("pfile.ini"), before.at("pfile.ini"));
    EXPECT_FALSE(has("pfile.tmp"));
    EXPECT_EQ(get("cpass.ini"), before.at("cpass.ini"));
    EXPECT_EQ(adminLog(), "") << "a user not wholly created is not logged as added";

    const Notice notice = troubleNotice(files, *result.trouble);
    EXPECT_EQ(notice.title, "PFILE.INI Error");
    EXPECT_NE(notice.text.find(dir.path() + "/data/pfile.ini could not be written"),
              std::string::npos)
        << notice.text;
}

TEST_F(CreateUserTest, AFailedAppendIsReported) {
    fake::FailingFiles failing(files);
    failing.fail(Op::Append, "\\data\\usernams.ini");
    const CreateResult result = createUser(failing, clock, {"ann", "", "", {}, Placement::Last});
    EXPECT_EQ(result.outcome, CreateOutcome::Failed);
    ASSERT_TRUE(result.trouble.has_value());
    EXPECT_EQ(result.trouble->path, "\\data\\usernams.ini");
    EXPECT_EQ(get("pfile.ini").find("ANN"), std::string::npos);
}

TEST_F(CreateUserTest, ANameWithALineBreakIsRefused) {
    const auto before = dataFiles();
    const CreateResult result = create("an\rn", Placement::Last);
    EXPECT_EQ(result.outcome, CreateOutcome::Failed);
    ASSERT_TRUE(result.trouble.has_value());
    EXPECT_EQ(result.trouble->stage, FileTrouble::Stage::Refused);
    EXPECT_EQ(dataFiles(), before);
}

}  // namespace
}  // namespace hg::console
