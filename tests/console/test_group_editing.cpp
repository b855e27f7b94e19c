// The plain steps of the group dialogs and the program editor, on real files.
#include "console/logic/GroupEditing.h"

#include <gtest/gtest.h>

#include <string>

#include "accountstore/GroupsFile.h"
#include "platform/fake/core/FailingFiles.h"
#include "tests/accountstore/StoreFixture.h"

namespace hg::console {
namespace {

using fake::FailingFiles;
using testing::StoreTest;

// Æ is 0xC6.
const std::string kGroups =
    "\xC6GROUP\xC6Lab\r\n"
    "PROGRAM\xC6NOTEPAD.EXE\r\n"
    "~END~\r\n"
    "\xC6GROUP\xC6Staff\r\n"
    "PROGRAM\xC6\xC6"
    "ALL\r\n"
    "~END~\r\n";

using GroupEditingTest = StoreTest;

TEST_F(GroupEditingTest, ProgramEntryIsTheBareFileName) {
    struct Case {
        const char* name;
        const char* path;
        const char* entry;
    };
    const Case cases[] = {
        {.name = "path", .path = "/usr/bin/gedit", .entry = "gedit"},
        {.name = "letter case kept", .path = "/opt/Apps/Calc.EXE", .entry = "Calc.EXE"},
        {.name = "no directory", .path = "write.exe", .entry = "write.exe"},
        {.name = "code page 1252", .path = "/opt/caf\xC3\xA9.exe", .entry = "caf\xE9.exe"},
        {.name = "directory only", .path = "/opt/", .entry = ""},
    };
    for (const Case& c : cases) {
        const auto entry = programEntryOf(c.path);
        ASSERT_TRUE(entry.ok()) << c.name;
        EXPECT_EQ(*entry, c.entry) << c.name;
    }
    // A name code page 1252 cannot hold is refused, never replaced.
    EXPECT_FALSE(programEntryOf("/opt/\xE6\x97\xA5.exe").ok());
}

TEST_F(GroupEditingTest, ProgramListedInOtherCaseIsNotAddedAgain) {
    put("groups.ini", kGroups);
    EXPECT_EQ(*addProgramOnce(files, "lab", "notepad.exe"), AddProgramOutcome::AlreadyListed);
    EXPECT_EQ(get("groups.ini"), kGroups);
    EXPECT_FALSE(has("groups.old"));  // not even rewritten

    EXPECT_EQ(*addProgramOnce(files, "LAB", "calc.exe"), AddProgramOutcome::Added);
    EXPECT_EQ(get("groups.ini"),
              "\xC6GROUP\xC6Lab\r\n"
              "PROGRAM\xC6NOTEPAD.EXE\r\n"
              "PROGRAM\xC6"
              "calc.exe\r\n"
              "~END~\r\n"
              "\xC6GROUP\xC6Staff\r\n"
              "PROGRAM\xC6\xC6"
              "ALL\r\n"
              "~END~\r\n");
    // Another group's list does not count.
    EXPECT_EQ(*addProgramOnce(files, "Staff", "NOTEPAD.EXE"), AddProgramOutcome::Added);
}

TEST_F(GroupEditingTest, FailedAddLeavesTheFileAndSaysWhy) {
    put("groups.ini", kGroups);
    FailingFiles full(files);
    full.fail(FailingFiles::Operation::WriteAll, {});
    const Expected<AddProgramOutcome> added = addProgramOnce(full, "Lab", "calc.exe");
    ASSERT_FALSE(added.ok());
    EXPECT_NE(added.error().message.find("No space left on device"), std::string::npos);
    EXPECT_EQ(get("groups.ini"), kGroups);
}

}  // namespace
}  // namespace hg::console
