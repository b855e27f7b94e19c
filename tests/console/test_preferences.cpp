// The Preferences dialog: what it reads from its four files, what a save writes and logs, and a
// save that fails.
#include "console/logic/Preferences.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <string>

#include "console/Console.h"
#include "console/windows/Main.h"
#include "console/windows/progOpsForm.h"
#include "platform/fake/core/FailingFiles.h"
#include "tests/accountstore/StoreFixture.h"
#include "tests/console/ConsoleRig.h"

namespace hg {
namespace {

using console::loadPreferences;
using console::Preferences;
using console::savePreferences;
using fake::FailingFiles;
using testing::StoreTest;

constexpr const char* kSaved[] = {"welcome.ini", "boot.ini", "prog.ini", "delete.ini"};

class PreferencesTest : public StoreTest {
protected:
    void SetUp() override {
        put("welcome.ini", "Welcome to the lab.\r\nsecond line\r\n");
        put("prog.ini", " 1 \r\n");
        put("delete.ini", " 0 \r\n");
        put("boot.ini", "1\r\n");
    }
    std::string adminLog() const {
        return dir.exists("logs/admin.txt") ? dir.readFile("logs/admin.txt") : std::string();
    }
    void expectNoLeftovers() const {
        for (const char* stem : {"welcome", "boot", "prog", "delete"}) {
            EXPECT_FALSE(has(std::string(stem) + ".tmp")) << stem;
            EXPECT_FALSE(has(std::string(stem) + ".old")) << stem;
        }
    }
};

TEST_F(PreferencesTest, LoadReadsTheFirstLineOfEachFile) {
    struct Row {
        const char* name;
        const char* file;
        const char* bytes;  // nullptr: the file is missing
        Preferences expected;
    };
    const Preferences base{.welcome = "Welcome to the lab.",
                           .askPassword = true,
                           .confirmDelete = false,
                           .lockerEnabled = true};
    auto with = [&](auto change) {
        Preferences p = base;
        change(p);
        return p;
    };
    const Row rows[] = {
        {.name = "as set up", .file = "prog.ini", .bytes = " 1 \r\n", .expected = base},
        {.name = "prog.ini: only its first line counts",
         .file = "prog.ini",
         .bytes = "2\r\n1\r\n",
         .expected = with([](Preferences& p) { p.askPassword = false; })},
        {.name = "prog.ini: 1 without spaces", .file = "prog.ini", .bytes = "1", .expected = base},
        {.name = "prog.ini: missing",
         .file = "prog.ini",
         .bytes = nullptr,
         .expected = with([](Preferences& p) { p.askPassword = false; })},
        {.name = "delete.ini: 1",
         .file = "delete.ini",
         .bytes = "1\r\n",
         .expected = with([](Preferences& p) { p.confirmDelete = true; })},
        {.name = "delete.ini: neither 1 nor 0",
         .file = "delete.ini",
         .bytes = "2\r\n",
         .expected = base},
        {.name = "welcome.ini: empty",
         .file = "welcome.ini",
         .bytes = "",
         .expected = with([](Preferences& p) { p.welcome.clear(); })},
        {.name = "welcome.ini: missing",
         .file = "welcome.ini",
         .bytes = nullptr,
         .expected = with([](Preferences& p) { p.welcome.clear(); })},
        {.name = "boot.ini: the printed number",
         .file = "boot.ini",
         .bytes = " 1 \r\n",
         .expected = base},
        {.name = "boot.ini: anything else is disabled",
         .file = "boot.ini",
         .bytes = "1 \r\n",
         .expected = with([](Preferences& p) { p.lockerEnabled = false; })},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        if (row.bytes)
            put(row.file, row.bytes);
        else
            ASSERT_EQ(std::remove((dir / ("data/" + std::string(row.file))).c_str()), 0);
        const console::PreferencesLoad load = loadPreferences(files);
        EXPECT_TRUE(load.troubles.empty());
        EXPECT_EQ(load.preferences.welcome, row.expected.welcome);
        EXPECT_EQ(load.preferences.askPassword, row.expected.askPassword);
        EXPECT_EQ(load.preferences.confirmDelete, row.expected.confirmDelete);
        EXPECT_EQ(load.preferences.lockerEnabled, row.expected.lockerEnabled);
    }
}

TEST_F(PreferencesTest, AMissingMarkerIsCreatedHoldingZero) {
    ASSERT_EQ(std::remove((dir / "data/boot.ini").c_str()), 0);
    const console::PreferencesLoad load = loadPreferences(files);
    EXPECT_TRUE(load.troubles.empty());
    EXPECT_FALSE(load.preferences.lockerEnabled);
    EXPECT_EQ(get("boot.ini"), "0\r\n");
}

TEST_F(PreferencesTest, AMarkerThatCannotBeCreatedIsReportedAndReadsDisabled) {
    ASSERT_EQ(std::remove((dir / "data/boot.ini").c_str()), 0);
    FailingFiles failing(files);
    failing.fail(FailingFiles::Operation::WriteAll, "\\data\\boot.ini");
    const console::PreferencesLoad load = loadPreferences(failing);
    ASSERT_EQ(load.troubles.size(), 1u);
    EXPECT_EQ(load.troubles[0].path, "\\data\\boot.ini");
    EXPECT_FALSE(load.preferences.lockerEnabled);
    EXPECT_EQ(load.preferences.welcome, "Welcome to the lab.");
}

TEST_F(PreferencesTest, ASaveRewritesEveryFileAndLogsTwoLinesEvenWithNothingChanged) {
    const Preferences loaded = loadPreferences(files).preferences;
    const console::PreferencesSave save = savePreferences(files, clock, loaded);
    ASSERT_TRUE(save.files.ok()) << save.files.error().error.message;
    ASSERT_FALSE(save.log);

    EXPECT_EQ(get("welcome.ini"), "Welcome to the lab.\r\n");
    EXPECT_EQ(get("boot.ini"), " 1 \r\n");
    EXPECT_EQ(get("prog.ini"), " 1 \r\n");
    EXPECT_EQ(get("delete.ini"), " 0 \r\n");
    EXPECT_EQ(adminLog(),
              "03-02-2000   09:05:03   - Hallgard was enabled\r\n"
              "03-02-2000   09:05:03   - Administration password turned on\r\n");
    expectNoLeftovers();

    // What it wrote reads back the same, so saving again keeps the marker enabled.
    const Preferences again = loadPreferences(files).preferences;
    EXPECT_TRUE(again.lockerEnabled);
    EXPECT_TRUE(again.askPassword);
}

TEST_F(PreferencesTest, TheOtherStatesAreWrittenAsZeroOneAndAnEmptyMessage) {
    put("prog.ini", "2\r\n1\r\n");
    put("boot.ini", "0\r\n");
    Preferences p = loadPreferences(files).preferences;
    EXPECT_FALSE(p.askPassword);
    p.welcome.clear();
    p.confirmDelete = true;
    ASSERT_TRUE(savePreferences(files, clock, p).files.ok());
    EXPECT_EQ(get("welcome.ini"), "\r\n");
    EXPECT_EQ(get("boot.ini"), " 0 \r\n");
    EXPECT_EQ(get("prog.ini"), " 0 \r\n");
    EXPECT_EQ(get("delete.ini"), " 1 \r\n");
    EXPECT_EQ(adminLog(),
              "03-02-2000   09:05:03   - Hallgard was disabled\r\n"
              "03-02-2000   09:05:03   - Administration password turned off\r\n");
}

TEST_F(PreferencesTest, AFailedSaveChangesNoFileAndLogsNothing) {
    using Op = FailingFiles::Operation;
    struct Row {
        const char* name;
        Op operation;
        const char* path;
        const char* named;
    };
    const Row rows[] = {
        {"welcome's new copy", Op::WriteAll, "\\data\\welcome.tmp", "\\data\\welcome.ini"},
        {"delete's new copy", Op::WriteAll, "\\data\\delete.tmp", "\\data\\delete.ini"},
        {"the first swap", Op::Rename, "\\data\\welcome.ini", "\\data\\welcome.ini"},
        {"the last swap", Op::Rename, "\\data\\delete.ini", "\\data\\delete.ini"},
        {"the directory's entries", Op::SyncDirectory, "", "\\data\\welcome.ini"},
        {"reading what is there", Op::ReadAll, "\\data\\prog.ini", "\\data\\prog.ini"},
    };
    const Preferences changed{
        .welcome = "New", .askPassword = false, .confirmDelete = true, .lockerEnabled = false};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        std::string before[4];
        for (int i = 0; i < 4; ++i) before[i] = get(kSaved[i]);
        FailingFiles failing(files);
        failing.fail(row.operation, row.path);

        const console::PreferencesSave save = savePreferences(failing, clock, changed);
        ASSERT_FALSE(save.files.ok());
        EXPECT_EQ(save.files.error().path, row.named);
        EXPECT_EQ(save.files.error().stage, row.operation == Op::ReadAll
                                                ? FileTrouble::Stage::Reading
                                                : FileTrouble::Stage::Undone);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(get(kSaved[i]), before[i]) << kSaved[i];
        EXPECT_EQ(adminLog(), "");
        expectNoLeftovers();
    }
}

TEST_F(PreferencesTest, AFailedSaveOfAFileThatDidNotExistLeavesItMissing) {
    ASSERT_EQ(std::remove((dir / "data/welcome.ini").c_str()), 0);
    FailingFiles failing(files);
    failing.fail(FailingFiles::Operation::Rename, "\\data\\prog.ini");
    ASSERT_FALSE(savePreferences(failing, clock, Preferences{}).files.ok());
    EXPECT_FALSE(has("welcome.ini"));
    EXPECT_EQ(get("boot.ini"), "1\r\n");
}

TEST_F(PreferencesTest, ALogThatCannotBeWrittenIsReportedAfterTheFilesWereSaved) {
    FailingFiles failing(files);
    failing.fail(FailingFiles::Operation::Append, "\\logs\\admin.txt");
    const console::PreferencesSave save =
        savePreferences(failing, clock, loadPreferences(files).preferences);
    EXPECT_TRUE(save.files.ok());
    ASSERT_TRUE(save.log);
    EXPECT_EQ(save.log->path, "\\logs\\admin.txt");
    EXPECT_EQ(get("welcome.ini"), "Welcome to the lab.\r\n");
}

TEST_F(PreferencesTest, AMessageWithALineBreakIsRefusedBeforeAnythingIsWritten) {
    Preferences p = loadPreferences(files).preferences;
    p.welcome = "two\r\nlines";
    const console::PreferencesSave save = savePreferences(files, clock, p);
    ASSERT_FALSE(save.files.ok());
    EXPECT_EQ(save.files.error().stage, FileTrouble::Stage::Refused);
    EXPECT_EQ(get("welcome.ini"), "Welcome to the lab.\r\nsecond line\r\n");
    EXPECT_EQ(adminLog(), "");
}

// The dialog on the sample installation: welcome.ini "Welcome.", prog.ini " 0 ", delete.ini " 1 ",
// boot.ini " 1 ".
class PreferencesDialogTest : public ::testing::Test {
protected:
    template <class Control>
    Control& control(const char* name) {
        auto* found = dialog.findChild<Control*>(name);
        if (found == nullptr)
            ADD_FAILURE() << "no control " << name;
        return *found;
    }
    QLineEdit& welcomeMsg() { return control<QLineEdit>("welcomeMsg"); }
    QCheckBox& askForAdminPass() { return control<QCheckBox>("askForAdminPass"); }
    QCheckBox& confirmDel() { return control<QCheckBox>("confirmDel"); }
    void open() {
        dialog.show();
        testing::ConsoleRig::settle();
    }
    std::string savedFiles() const {
        return rig.file("\\data\\welcome.ini") + "|" + rig.file("\\data\\boot.ini") + "|" +
               rig.file("\\data\\prog.ini") + "|" + rig.file("\\data\\delete.ini");
    }

    testing::ConsoleRig rig;
    console::progOpsForm dialog{rig.platform, rig.state};
};

TEST_F(PreferencesDialogTest, ShowsTheFilesAndSavesThemWithTheTwoLogLines) {
    open();
    EXPECT_EQ(welcomeMsg().text(), "Welcome.");
    EXPECT_FALSE(askForAdminPass().isChecked());
    EXPECT_TRUE(confirmDel().isChecked());
    QSignalSpy saved(&dialog, &console::progOpsForm::saved);

    control<QPushButton>("saveButton").click();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.isLoaded());
    EXPECT_EQ(savedFiles(), "Welcome.\r\n| 1 \r\n| 0 \r\n| 1 \r\n");
    EXPECT_EQ(rig.adminLog(), testing::logged("   - Hallgard was enabled") +
                                  testing::logged("   - Administration password turned off"));
    EXPECT_EQ(rig.state.confirmDelete, " 1 ");
    EXPECT_TRUE(rig.fake.dialogs().messageBoxes().empty());
}

TEST_F(PreferencesDialogTest, EnterSavesWhatWasTypedAndEscCancels) {
    rig.fake.writeFile("\\data\\prog.ini", "2\r\n1\r\n");
    open();
    EXPECT_FALSE(askForAdminPass().isChecked());
    welcomeMsg().selectAll();
    QTest::keyClicks(&welcomeMsg(), "Hello, Lab");
    confirmDel().setChecked(false);
    QTest::keyClick(&welcomeMsg(), Qt::Key_Return);
    EXPECT_EQ(savedFiles(), "Hello, Lab\r\n| 1 \r\n| 0 \r\n| 0 \r\n");
    EXPECT_EQ(rig.state.confirmDelete, " 0 ");

    open();
    askForAdminPass().setChecked(true);
    QTest::keyClick(&askForAdminPass(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.isLoaded());
    EXPECT_EQ(rig.file("\\data\\prog.ini"), " 0 \r\n");
}

TEST_F(PreferencesDialogTest, AfterSaveItShowsWhatWasSavedAfterCancelWhatTheFilesHold) {
    open();
    control<QPushButton>("saveButton").click();
    rig.fake.writeFile("\\data\\welcome.ini", "Changed behind its back\r\n");
    rig.fake.writeFile("\\data\\prog.ini", "1\r\n");

    open();
    EXPECT_EQ(welcomeMsg().text(), "Welcome.");
    EXPECT_FALSE(askForAdminPass().isChecked());

    control<QPushButton>("cancelButton").click();
    open();
    EXPECT_EQ(welcomeMsg().text(), "Changed behind its back");
    EXPECT_TRUE(askForAdminPass().isChecked());
}

TEST_F(PreferencesDialogTest, TheMessageTakesEightyCharactersAndAStoredLongerOneStaysWhole) {
    const std::string stored(100, 'w');
    rig.fake.writeFile("\\data\\welcome.ini", stored + "\r\n");
    open();
    EXPECT_EQ(welcomeMsg().text().toStdString(), stored);
    control<QPushButton>("saveButton").click();
    EXPECT_EQ(rig.file("\\data\\welcome.ini"), stored + "\r\n");

    control<QPushButton>("cancelButton").click();
    rig.fake.writeFile("\\data\\welcome.ini", "");
    open();
    QTest::keyClicks(&welcomeMsg(), QString(81, 'x'));
    EXPECT_EQ(welcomeMsg().text(), QString(80, 'x'));
}

TEST_F(PreferencesDialogTest, AFailedSaveNamesTheFileAndChangesNothing) {
    open();
    confirmDel().setChecked(false);
    const std::string before = savedFiles();
    const std::string setting = rig.state.confirmDelete;
    rig.failing.fail(fake::FailingFiles::Operation::Rename, "\\data\\delete.ini");
    QSignalSpy saved(&dialog, &console::progOpsForm::saved);

    control<QPushButton>("saveButton").click();
    ASSERT_EQ(rig.fake.dialogs().messageBoxes().size(), 1u);
    const QString told = rig.fake.dialogs().messageBoxes()[0].text;
    EXPECT_TRUE(told.contains(QString::fromStdString(rig.appDir() + "/data/delete.ini")))
        << told.toStdString();
    EXPECT_TRUE(told.contains("so nothing was changed")) << told.toStdString();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(savedFiles(), before);
    EXPECT_EQ(rig.adminLog(), "");
    EXPECT_EQ(rig.state.confirmDelete, setting);
}

TEST_F(PreferencesDialogTest, AMarkerThatCannotBeCreatedIsTold) {
    ASSERT_EQ(std::remove((rig.appDir() + "/data/boot.ini").c_str()), 0);
    rig.failing.fail(fake::FailingFiles::Operation::WriteAll, "\\data\\boot.ini");
    open();
    ASSERT_EQ(rig.fake.dialogs().messageBoxes().size(), 1u);
    EXPECT_TRUE(rig.fake.dialogs().messageBoxes()[0].text.contains("boot.ini"));
    EXPECT_EQ(welcomeMsg().text(), "Welcome.");
}

TEST(PreferencesFromTheMainWindow, TheMainWindowWaitsForSaveOrCancel) {
    testing::ConsoleRig rig;
    rig.startToMain();
    console::Main& main = rig.mainWindow();
    auto* command = testing::ConsoleRig::control<QAction>(main, "mnuPreferences");
    command->trigger();
    testing::ConsoleRig::settle();
    auto& dialog = rig.windows().get<console::progOpsForm>();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(main.isEnabled());

    testing::ConsoleRig::control<QCheckBox>(dialog, "confirmDel")->setChecked(false);
    testing::ConsoleRig::control<QPushButton>(dialog, "saveButton")->click();
    testing::ConsoleRig::settle();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(rig.state.confirmDelete, " 0 ");

    command->trigger();
    testing::ConsoleRig::settle();
    EXPECT_FALSE(main.isEnabled());
    testing::ConsoleRig::control<QPushButton>(dialog, "cancelButton")->click();
    testing::ConsoleRig::settle();
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(dialog.isLoaded());
}

}  // namespace
}  // namespace hg
