// The Delete road: both variants over selected users and groups, the confirmations and their
// answers, the messages of an empty selection, and a change that fails part-way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/Deletion.h"
#include "platform/fake/core/FailingFiles.h"
#include "tests/console/UserFiles.h"

namespace hg::console {
namespace {

using testing::adminLine;
using testing::UserFilesTest;
using Op = fake::FailingFiles::Operation;

class DeleteTest : public UserFilesTest {
protected:
    // Answers the confirmations in order (Yes when none is left) and records them.
    DeleteResult run(const DeleteRequest& request, std::vector<bool> answers = {}) {
        return runOn(files, request, std::move(answers));
    }
    DeleteResult runOn(Files& on, const DeleteRequest& request, std::vector<bool> answers) {
        std::size_t next = 0;
        return deleteSelected(on, clock, request, [&](const Notice& question) {
            asked.push_back(question);
            return next < answers.size() ? answers[next++] : true;
        });
    }
    std::vector<Notice> asked;
};

TEST_F(DeleteTest, AnswerNoEndsTheCommandWithoutARefresh) {
    const DeleteResult result = run({.variant = DeleteVariant::Menu,
                                     .groups = false,
                                     .selected = {"alice", "Bob", "Bobby"},
                                     .confirm = true},
                                    {true, false});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Are you sure you want to delete alice?");
    EXPECT_EQ(asked[0].title, "Delete User");
    EXPECT_EQ(asked[1].text, "Are you sure you want to delete Bob?");
    EXPECT_FALSE(result.refresh);
    EXPECT_EQ(result.lastUser, "Bob") << "the user asked about is the current user";
    EXPECT_FALSE(result.trouble.has_value());
    EXPECT_EQ(get("usernams.ini"), "Bob\r\nBobby\r\n");
    EXPECT_EQ(adminLog(), adminLine("   - User deleted - 'alice'"));
}

TEST_F(DeleteTest, WithoutConfirmationEveryEntryGoesInListOrder) {
    const DeleteResult result = run({.variant = DeleteVariant::Menu,
                                     .groups = false,
                                     .selected = {"alice", "Bob", "Bobby"},
                                     .confirm = false});
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(result.refresh);
    EXPECT_EQ(result.lastUser, "Bobby");
    EXPECT_EQ(get("usernams.ini"), "");
    EXPECT_EQ(get("pfile.ini"), "");
    EXPECT_EQ(adminLog(), adminLine("   - User deleted - 'alice'") +
                              adminLine("   - User deleted - 'Bob'") +
                              adminLine("   - User deleted - 'Bobby'"));
}

TEST_F(DeleteTest, OnlyTheToolbarTakesTheUserOutOfItsGroups) {
    const std::string groups = get("groups.ini");
    ASSERT_TRUE(run({.variant = DeleteVariant::Menu,
                     .groups = false,
                     .selected = {"Bob"},
                     .confirm = false})
                    .refresh);
    EXPECT_EQ(get("groups.ini"), groups);
    EXPECT_EQ(get("usernams.ini"), "alice\r\nBobby\r\n");

    SetUp();
    ASSERT_TRUE(run({.variant = DeleteVariant::Toolbar,
                     .groups = false,
                     .selected = {"Bob"},
                     .confirm = false})
                    .refresh);
    // Both member lines, whatever their case; Bobby's stays.
    EXPECT_EQ(get("groups.ini"),
              "\xC6GROUP\xC6Lab\r\nUSER\xC6"
              "Bobby\r\n~END~\r\n"
              "\xC6GROUP\xC6Staff\r\nPROGRAM\xC6\xC6"
              "ALL\r\n~END~\r\n");
}

TEST_F(DeleteTest, GroupsAreConfirmedEachByItsName) {
    const DeleteResult result = run({.variant = DeleteVariant::Menu,
                                     .groups = true,
                                     .selected = {"Lab", "Staff"},
                                     .confirm = true});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Are you sure you want to delete the group Lab?");
    EXPECT_EQ(asked[0].title, "");
    EXPECT_EQ(asked[1].text, "Are you sure you want to delete the group Staff?");
    EXPECT_TRUE(result.refresh);
    EXPECT_FALSE(result.lastUser.has_value());
    EXPECT_EQ(get("groups.ini"), "");
    EXPECT_EQ(get("usernams.ini"), "alice\r\nBob\r\nBobby\r\n");
}

TEST_F(DeleteTest, AGroupAnsweredNoStaysAndNothingIsRefreshed) {
    const DeleteResult result = run({.variant = DeleteVariant::Toolbar,
                                     .groups = true,
                                     .selected = {"Lab", "Staff"},
                                     .confirm = true},
                                    {false});
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(result.refresh);
    EXPECT_FALSE(has("groups.old"));
}

TEST_F(DeleteTest, AnEmptySelectionIsTheVariantsMessage) {
    struct Case {
        const char* name;
        DeleteVariant variant;
        bool groups;
        const char* text;
        const char* title;
    };
    const Case cases[] = {
        {.name = "menu, users",
         .variant = DeleteVariant::Menu,
         .groups = false,
         .text = "Please select an object first.",
         .title = ""},
        {.name = "toolbar, users",
         .variant = DeleteVariant::Toolbar,
         .groups = false,
         .text = "Please select somebody first.",
         .title = "Nobody Selected"},
        {.name = "menu, groups",
         .variant = DeleteVariant::Menu,
         .groups = true,
         .text = "Please select a group first.",
         .title = ""},
        {.name = "toolbar, groups",
         .variant = DeleteVariant::Toolbar,
         .groups = true,
         .text = "Please select an object first.",
         .title = ""},
    };
    const auto before = dataFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeleteResult result =
            run({.variant = c.variant, .groups = c.groups, .selected = {}, .confirm = true});
        ASSERT_TRUE(result.nothingSelected.has_value());
        EXPECT_EQ(result.nothingSelected->text, c.text);
        EXPECT_EQ(result.nothingSelected->title, c.title);
        EXPECT_FALSE(result.refresh);
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(dataFiles(), before);
}

TEST_F(DeleteTest, EveryEntrySelectedAtTheStartIsVisited) {
    // Bob is selected twice over (the list held him twice) and ann is in no file any more.
    const DeleteResult result = run({.variant = DeleteVariant::Menu,
                                     .groups = false,
                                     .selected = {"ann", "Bob", "bob"},
                                     .confirm = false});
    EXPECT_TRUE(result.refresh);
    EXPECT_EQ(adminLog(), adminLine("   - User deleted - 'ann'") +
                              adminLine("   - User deleted - 'Bob'") +
                              adminLine("   - User deleted - 'bob'"));
}

TEST_F(DeleteTest, AFailedChangeStopsTheCommandAndNamesTheFile) {
    fake::FailingFiles failing(files);
    failing.fail(Op::WriteAll, "\\data\\aprefs.tmp");
    const DeleteResult result = runOn(failing,
                                      {.variant = DeleteVariant::Toolbar,
                                       .groups = false,
                                       .selected = {"alice", "Bob"},
                                       .confirm = false},
                                      {});
    ASSERT_TRUE(result.trouble.has_value());
    EXPECT_EQ(result.trouble->path, "\\data\\aprefs.ini");
    EXPECT_EQ(result.trouble->stage, FileTrouble::Stage::Writing);
    EXPECT_TRUE(result.refresh) << "the files changed before the failure are shown";
    EXPECT_EQ(result.lastUser, "alice");
    EXPECT_EQ(get("usernams.ini"), "Bob\r\nBobby\r\n") << "Bob was not visited";
    EXPECT_EQ(get("aprefs.ini"), "alice\r\n");
    EXPECT_EQ(adminLog(), "") << "a user not wholly removed is not logged as deleted";

    failing.clear();
    failing.fail(Op::Rename, "\\data\\groups.tmp");
    const DeleteResult groups = runOn(failing,
                                      {.variant = DeleteVariant::Menu,
                                       .groups = true,
                                       .selected = {"Lab", "Staff"},
                                       .confirm = false},
                                      {});
    ASSERT_TRUE(groups.trouble.has_value());
    EXPECT_EQ(groups.trouble->path, "\\data\\groups.ini");
    EXPECT_NE(get("groups.ini").find("Staff"), std::string::npos);
}

}  // namespace
}  // namespace hg::console
