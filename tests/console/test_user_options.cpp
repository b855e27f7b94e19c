// The User Options road: filling the dialog from the lists, and its Save — rename, password, the
// four lists with their log lines — with the refusals and the files that fail.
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

class UserOptionsTest : public UserFilesTest {
protected:
    // What the dialog holds right after it was filled for `user`.
    UserEdit filled(const std::string& user) {
        const FillResult fill = readUserOptions(files, user);
        EXPECT_EQ(fill.outcome, FillOutcome::Found) << user;
        return UserEdit{.user = user,
                        .name = user,
                        .nameChanged = false,
                        .password = "908172",
                        .confirm = "270461",
                        .passwordChanged = false,
                        .flags = fill.flags};
    }
    SaveResult save(const UserEdit& edit) { return saveUserOptions(files, clock, edit); }
};

TEST_F(UserOptionsTest, FillReadsTheBoxesFromTheListsIgnoringCase) {
    struct Case {
        const char* user;
        UserFlags flags;
    };
    const Case cases[] = {
        {.user = "ALICE",
         .flags = {.administrator = true,
                   .mayLogIn = true,
                   .mayChangePassword = true,
                   .mustChangePassword = false}},
        {.user = "Bob",
         .flags = {.administrator = false,
                   .mayLogIn = false,
                   .mayChangePassword = true,
                   .mustChangePassword = false}},
        {.user = "bobby",
         .flags = {.administrator = false,
                   .mayLogIn = true,
                   .mayChangePassword = true,
                   .mustChangePassword = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const FillResult fill = readUserOptions(files, c.user);
        EXPECT_EQ(fill.outcome, FillOutcome::Found);
        EXPECT_EQ(fill.flags, c.flags);
    }
}

TEST_F(UserOptionsTest, FillOfAnUnknownUserOrAnUnreadableList) {
    EXPECT_EQ(readUserOptions(files, "Bo").outcome, FillOutcome::NotFound);
    put("usernams.ini", "\r\nalice\r\n");
    EXPECT_EQ(readUserOptions(files, "").outcome, FillOutcome::NotFound)
        << "an empty line is no user";
    EXPECT_EQ(userNotFoundNotice().text, "The user was not found.");
    EXPECT_EQ(userNotFoundNotice().title, "User Not Found");

    std::filesystem::remove(dir / "data/disable.ini");
    const FillResult fill = readUserOptions(files, "alice");
    EXPECT_EQ(fill.outcome, FillOutcome::Failed);
    ASSERT_TRUE(fill.trouble.has_value());
    EXPECT_EQ(fill.trouble->path, "\\data\\disable.ini");
}

TEST_F(UserOptionsTest, SaveAtOnceKeepsEveryFileAndLogsTheFlags) {
    struct Case {
        const char* user;
        std::string log;
    };
    const Case cases[] = {
        {.user = "alice",
         .log = adminLine("   - User is administrator -> 'alice'") +
                adminLine("   - User can log in -> 'alice'") +
                adminLine("   - User can change password -> 'alice'")},
        {.user = "Bob",
         .log = adminLine("   - User can't log in -> 'Bob'") +
                adminLine("   - User can change password -> 'Bob'")},
        {.user = "Bobby",
         .log = adminLine("   - User can log in -> 'Bobby'") +
                adminLine("   - User can change password -> 'Bobby'") +
                adminLine("   - User must change password -> 'Bobby'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        SetUp();
        std::filesystem::remove(dir / "logs/admin.txt");
        const auto before = dataFiles();

        const SaveResult result = save(filled(c.user));
        EXPECT_EQ(result.outcome, SaveOutcome::Saved);
        EXPECT_EQ(result.user, c.user);
        auto after = dataFiles();
        for (const char* list : {"aprefs", "cpass", "mcpass", "disable"}) {
            // Rewritten with the same content: the version before is now the .old copy.
            EXPECT_EQ(after[std::string(list) + ".ini"], before.at(std::string(list) + ".ini"));
            EXPECT_EQ(after[std::string(list) + ".old"], before.at(std::string(list) + ".ini"));
        }
        for (const char* untouched : {"usernams", "pfile", "groups"}) {
            EXPECT_EQ(after[std::string(untouched) + ".ini"],
                      before.at(std::string(untouched) + ".ini"));
            EXPECT_EQ(after.count(std::string(untouched) + ".old"), 0u) << untouched;
        }
        EXPECT_EQ(adminLog(), c.log);
    }
}

TEST_F(UserOptionsTest, RenameLeavesAUserWithALongerNameAlone) {
    UserEdit edit = filled("Bob");
    edit.name = "Robert";
    edit.nameChanged = true;
    edit.flags.administrator = true;

    const SaveResult result = save(edit);
    ASSERT_EQ(result.outcome, SaveOutcome::Saved);
    EXPECT_EQ(result.user, "Robert");
    EXPECT_EQ(get("usernams.ini"), "alice\r\nRobert\r\nBobby\r\n");
    EXPECT_EQ(get("pfile.ini"),
              "ALICE\xB5"
              "5880\r\nROBERT\xB5"
              "1940\r\nBOBBY\xB5"
              "5880\r\n");
    EXPECT_EQ(get("groups.ini"),
              "\xC6GROUP\xC6Lab\r\nUSER\xC6Robert\r\nUSER\xC6"
              "Bobby\r\n~END~\r\n"
              "\xC6GROUP\xC6Staff\r\nUSER\xC6Robert\r\nPROGRAM\xC6\xC6"
              "ALL\r\n~END~\r\n");
    // The old name leaves every list; the new one is added where its box is set.
    EXPECT_EQ(get("aprefs.ini"), "alice\r\nRobert\r\n");
    EXPECT_EQ(get("cpass.ini"), "alice\r\nBobby\r\nRobert\r\n");
    EXPECT_EQ(get("disable.ini"), "Robert\r\n");
    EXPECT_EQ(get("mcpass.ini"), "Bobby\r\n");
    EXPECT_EQ(adminLog(), adminLine("   - User name changed from 'Bob' to 'Robert'") +
                              adminLine("   - User is administrator -> 'Robert'") +
                              adminLine("   - User can't log in -> 'Robert'") +
                              adminLine("   - User can change password -> 'Robert'"));
}

TEST_F(UserOptionsTest, ACaseOnlyRenameIsNotSaved) {
    UserEdit edit = filled("alice");
    edit.name = "Alice";
    edit.nameChanged = true;
    const SaveResult result = save(edit);
    EXPECT_EQ(result.outcome, SaveOutcome::Saved);
    EXPECT_EQ(result.user, "alice");
    EXPECT_EQ(get("usernams.ini"), "alice\r\nBob\r\nBobby\r\n");
    EXPECT_FALSE(has("usernams.old"));
    EXPECT_EQ(adminLog().find("name changed"), std::string::npos);
}

TEST_F(UserOptionsTest, RenameRefusalsSaveNothing) {
    struct Case {
        const char* name;
        const char* newName;
        SaveOutcome outcome;
        const char* message;
        const char* title;
    };
    const Case cases[] = {
        {.name = "taken in other case",
         .newName = "BOBBY",
         .outcome = SaveOutcome::NameTaken,
         .message = "That user already exists.  Please choose a different name.",
         .title = "User Already Exists"},
        {.name = "emptied",
         .newName = "",
         .outcome = SaveOutcome::BlankName,
         .message = "Can't create a blank user.",
         .title = "Blank User"},
    };
    put("usernams.ini", "alice\r\nBob\r\nBobby\r\n\r\n");  // an empty line is no user
    const auto before = dataFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserEdit edit = filled("Bob");
        edit.name = c.newName;
        edit.nameChanged = true;
        edit.password = edit.confirm = "new";
        edit.passwordChanged = true;
        const SaveResult result = save(edit);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.user, "Bob");
        EXPECT_EQ(dataFiles(), before);
        EXPECT_EQ(adminLog(), "");
        ASSERT_TRUE(refusalOf(c.outcome).has_value());
        EXPECT_EQ(refusalOf(c.outcome)->text, c.message);
        EXPECT_EQ(refusalOf(c.outcome)->title, c.title);
    }
}

TEST_F(UserOptionsTest, APasswordTypedIntoOneBoxOnlyIsRefused) {
    UserEdit edit = filled("Bob");
    edit.password = "xyz";
    edit.passwordChanged = true;
    EXPECT_EQ(save(edit).outcome, SaveOutcome::PasswordsDiffer);
    EXPECT_EQ(get("pfile.ini"),
              "ALICE\xB5"
              "5880\r\nBOB\xB5"
              "1940\r\nBOBBY\xB5"
              "5880\r\n");
    EXPECT_EQ(adminLog(), "");
    EXPECT_EQ(refusalOf(SaveOutcome::PasswordsDiffer)->title, "Passwords Don't Match");

    edit.confirm = "xyz";
    EXPECT_EQ(save(edit).outcome, SaveOutcome::Saved);
    // Every entry of Bob, whatever its case, replaced in its place; Bobby's stays.
    EXPECT_EQ(get("pfile.ini"),
              "ALICE\xB5"
              "5880\r\nBOB\xB5"
              "7260\r\nBOBBY\xB5"
              "5880\r\n");
    EXPECT_EQ(adminLog().substr(0, adminLine("   - Password change on user 'Bob'").size()),
              adminLine("   - Password change on user 'Bob'"));
}

TEST_F(UserOptionsTest, ARenameStaysSavedWhenThePasswordsDiffer) {
    UserEdit edit = filled("Bob");
    edit.name = "Rob";
    edit.nameChanged = true;
    edit.confirm = "";
    edit.passwordChanged = true;
    const SaveResult result = save(edit);
    EXPECT_EQ(result.outcome, SaveOutcome::PasswordsDiffer);
    EXPECT_EQ(result.user, "Rob") << "the current user follows the saved rename";
    EXPECT_EQ(get("usernams.ini"), "alice\r\nRob\r\nBobby\r\n");
    EXPECT_EQ(get("disable.ini"), "BOB\r\n") << "the lists come after the password check";
    EXPECT_EQ(adminLog(), adminLine("   - User name changed from 'Bob' to 'Rob'"));
}

TEST_F(UserOptionsTest, ARenamedUserWithoutEntryGetsNone) {
    put("pfile.ini",
        "ALICE\xB5"
        "5880\r\n");
    UserEdit edit = filled("Bob");
    edit.name = "Rob";
    edit.nameChanged = true;
    edit.password = edit.confirm = "x";
    edit.passwordChanged = true;
    ASSERT_EQ(save(edit).outcome, SaveOutcome::Saved);
    EXPECT_EQ(get("pfile.ini"),
              "ALICE\xB5"
              "5880\r\n");
}

TEST_F(UserOptionsTest, ANameListLeftEmptyHoldsTwoEmptyLines) {
    UserEdit edit = filled("Bobby");
    edit.flags.mustChangePassword = false;
    ASSERT_EQ(save(edit).outcome, SaveOutcome::Saved);
    EXPECT_EQ(get("mcpass.ini"), "\r\n\r\n");
    // Such a file gives nobody the flag, and the next save keeps it as it is.
    edit = filled("Bobby");
    EXPECT_FALSE(edit.flags.mustChangePassword);
    ASSERT_EQ(save(edit).outcome, SaveOutcome::Saved);
    EXPECT_EQ(get("mcpass.ini"), "\r\n\r\n");
}

TEST_F(UserOptionsTest, AnUnreadableGroupsFileStopsARenameBeforeItsFirstWrite) {
    std::filesystem::remove(dir / "data/groups.ini");
    dir.makeDirectory("data/groups.ini");
    const auto before = dataFiles();
    UserEdit edit = filled("Bob");
    edit.name = "Rob";
    edit.nameChanged = true;
    const SaveResult result = save(edit);
    EXPECT_EQ(result.outcome, SaveOutcome::Failed);
    ASSERT_TRUE(result.trouble.has_value());
    EXPECT_EQ(result.trouble->path, "\\data\\groups.ini");
    EXPECT_EQ(result.trouble->stage, FileTrouble::Stage::Reading);
    EXPECT_EQ(dataFiles(), before);
}

TEST_F(UserOptionsTest, AMissingGroupsFileHasNoMembersToRename) {
    std::filesystem::remove(dir / "data/groups.ini");
    UserEdit edit = filled("Bob");
    edit.name = "Rob";
    edit.nameChanged = true;
    EXPECT_EQ(save(edit).outcome, SaveOutcome::Saved);
    EXPECT_FALSE(has("groups.ini"));
}

TEST_F(UserOptionsTest, AFailedRewriteStopsTheSaveThere) {
    fake::FailingFiles failing(files);
    failing.fail(Op::Rename, "\\data\\cpass.tmp");
    UserEdit edit = filled("Bob");
    edit.flags.mayLogIn = true;
    edit.flags.mayChangePassword = false;
    edit.flags.mustChangePassword = true;

    const SaveResult result = saveUserOptions(failing, clock, edit);
    EXPECT_EQ(result.outcome, SaveOutcome::Failed);
    ASSERT_TRUE(result.trouble.has_value());
    EXPECT_EQ(result.trouble->stage, FileTrouble::Stage::Writing);
    EXPECT_EQ(result.trouble->path, "\\data\\cpass.ini");
    // The lists before cpass.ini are saved and logged; cpass.ini and mcpass.ini are as they were.
    EXPECT_EQ(get("disable.ini"), "\r\n\r\n");
    EXPECT_EQ(get("cpass.ini"), "alice\r\nBob\r\nBobby\r\n");
    EXPECT_FALSE(has("cpass.tmp"));
    EXPECT_EQ(get("mcpass.ini"), "Bobby\r\n");
    EXPECT_EQ(adminLog(), adminLine("   - User can log in -> 'Bob'"));
}

}  // namespace
}  // namespace hg::console
