// The main window: its lists and when they are read, the clicks, Open, the edit commands, the logs,
// the toolbar, the commands it reports to the hub, and the ways it ends the console.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "console/windows/userOpsForm.h"
#include "tests/console/ConsoleRig.h"

namespace hg::testing {
namespace {

using console::DeleteVariant;
using console::Main;
using console::SelectionKind;
using fake::FailingFiles;

QStringList entries(const QListWidget* list) {
    QStringList out;
    for (int row = 0; row < list->count(); ++row) out << list->item(row)->text();
    return out;
}

class MainWindowTest : public ::testing::Test {
public:
    Main& main() { return rig.mainWindow(); }
    QListWidget* users() { return ConsoleRig::control<QListWidget>(main(), "userList"); }
    QListWidget* groups() { return ConsoleRig::control<QListWidget>(main(), "groupList"); }
    QAction* action(const char* name) { return ConsoleRig::control<QAction>(main(), name); }
    QLabel* picture(const char* name) { return ConsoleRig::control<QLabel>(main(), name); }

    // A mouse click on an entry, with the keys held that are given.
    void click(QListWidget* list, const QString& text, Qt::KeyboardModifiers keys = {}) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, keys,
                          list->visualItemRect(found.front()).center());
        ConsoleRig::settle();
    }

protected:
    // The main window goes to another window of the console and back, as after a dialog.
    void leaveForDialogAndReturn() {
        action("mnuAbout")->trigger();
        ConsoleRig::settle();
        ConsoleRig::control<QPushButton>(rig.windows().get<console::about>(), "Command1")->click();
        ConsoleRig::settle();
    }

    ConsoleRig rig;
};

TEST_F(MainWindowTest, ListsAreSortedIgnoringCaseWithNothingSelected) {
    rig.fake.writeFile("\\data\\usernams.ini", "zed\r\n\r\namy\r\nBob\rbob\r\n");
    rig.fake.writeFile("\\data\\groups.ini",
                       "\xC6GROUP\xC6Staff\r\n~END~\r\n\xE6group\xC6lab\r\n~END~\r\n"
                       "\xC6GROUP\xC6\xC9quipe\r\n~END~\r\nUSER\xC6zed\r\n");
    rig.startToMain();
    EXPECT_EQ(entries(users()), (QStringList{"amy", "Bob", "bob", "zed"}));
    EXPECT_EQ(entries(groups()), (QStringList{"lab", "Staff", QString::fromUtf8("\xC3\x89quipe")}));
    EXPECT_TRUE(users()->selectedItems().isEmpty());
    EXPECT_TRUE(groups()->selectedItems().isEmpty());
    EXPECT_EQ(rig.state.selectionKind, SelectionKind::Nothing);
}

TEST_F(MainWindowTest, ComingBackFromAConsoleWindowReadsEverythingAgain) {
    rig.startToMain();
    rig.fake.writeFile("\\data\\usernams.ini", "Zoe\r\n");
    rig.fake.writeFile("\\data\\delete.ini", "0\r\n");
    rig.fake.writeFile("\\data\\groups.ini", "");
    ConsoleRig::settle();
    EXPECT_EQ(entries(users()), (QStringList{"Admin", "Bob", "Bobby", "carol", "dave"}));
    leaveForDialogAndReturn();
    EXPECT_TRUE(main().isEnabled());
    EXPECT_EQ(entries(users()), QStringList{"Zoe"});
    EXPECT_TRUE(entries(groups()).isEmpty());
    EXPECT_EQ(rig.state.confirmDelete, "0");
}

TEST_F(MainWindowTest, ComingBackFromAnotherProgramReadsNothing) {
    rig.startToMain();
    QApplication::setActiveWindow(nullptr);
    rig.fake.writeFile("\\data\\usernams.ini", "Zoe\r\n");
    QApplication::setActiveWindow(&main());
    ConsoleRig::settle();
    EXPECT_EQ(users()->count(), 5);
    leaveForDialogAndReturn();
    EXPECT_EQ(entries(users()), QStringList{"Zoe"});
}

TEST_F(MainWindowTest,
       RefreshKeepsTheDeleteSettingWhenDeleteIniIsGoneAndListsNoGroupsWithoutAFile) {
    rig.fake.writeFile("\\data\\delete.ini", " 0 \r\n");
    rig.startToMain();
    ASSERT_TRUE(rig.fake.files().remove("\\data\\delete.ini").ok());
    ASSERT_TRUE(rig.fake.files().remove("\\data\\groups.ini").ok());
    main().refresh();
    EXPECT_EQ(rig.state.confirmDelete, " 0 ");
    EXPECT_EQ(groups()->count(), 0);
    EXPECT_TRUE(rig.messages().empty());
}

TEST_F(MainWindowTest, UnreadableGroupsFileIsNamedAndTheUsersStay) {
    rig.startToMain();
    rig.failing.fail(FailingFiles::Operation::ReadAll, "\\data\\groups.ini", EIO);
    main().refresh();
    ASSERT_EQ(rig.messages().size(), 1u);
    EXPECT_NE(rig.messages()[0].find("GROUPS.INI Error: The file " + rig.appDir() +
                                     "/data/groups.ini could not be read"),
              std::string::npos);
    EXPECT_EQ(users()->count(), 5);
    EXPECT_FALSE(rig.ended());
}

TEST_F(MainWindowTest, MissingUserListEndsTheConsoleFromARefreshOrAGroupClick) {
    const std::string expected =
        "USERNAMS.INI Error: A required file, {app}/data/usernams.ini, "
        "was not found.  Hallgard will now exit.";
    for (const bool byGroupClick : {false, true}) {
        SCOPED_TRACE(byGroupClick ? "group click" : "refresh");
        ConsoleRig each;
        each.startToMain();
        ASSERT_TRUE(each.fake.files().remove("\\data\\usernams.ini").ok());
        Main& window = each.mainWindow();
        if (byGroupClick) {
            auto* list = ConsoleRig::control<QListWidget>(window, "groupList");
            list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        } else {
            window.refresh();
        }
        std::string text = expected;
        text.replace(text.find("{app}"), 5, each.appDir());
        EXPECT_EQ(each.messages(), std::vector<std::string>{text});
        EXPECT_TRUE(each.ended());
    }
}

TEST_F(MainWindowTest, ClickingOneListEmptiesTheOthersSelection) {
    rig.startToMain();
    click(users(), "Bob");
    click(users(), "carol", Qt::ControlModifier);
    EXPECT_EQ(rig.state.selectionKind, SelectionKind::User);
    EXPECT_EQ(main().selectedUsers(), (std::vector<std::string>{"Bob", "carol"}));
    click(groups(), "Staff");
    EXPECT_EQ(rig.state.selectionKind, SelectionKind::Group);
    EXPECT_EQ(rig.state.currentGroup, "Staff");
    EXPECT_TRUE(main().selectedUsers().empty());
    EXPECT_EQ(users()->count(), 5);
    // The keyboard selects as a click does.
    users()->setFocus();
    QTest::keyClick(users(), Qt::Key_Down);
    ConsoleRig::settle();
    EXPECT_EQ(rig.state.selectionKind, SelectionKind::User);
    EXPECT_EQ(main().selectedUsers().size(), 1u);
    EXPECT_TRUE(main().selectedGroups().empty());
}

TEST_F(MainWindowTest, OpenCountsTheSelectionOfTheKindLastClicked) {
    rig.startToMain();
    QSignalSpy openedUser(&main(), &Main::openUserRequested);
    QSignalSpy openedGroup(&main(), &Main::openGroupRequested);
    const auto open = [&] {
        action("mnuOpen")->trigger();
        ConsoleRig::settle();
    };

    open();
    click(users(), "Bob");
    click(users(), "dave", Qt::ShiftModifier);
    open();
    click(groups(), "Lab");
    click(groups(), "Staff", Qt::ControlModifier);
    open();
    EXPECT_EQ(rig.messages(),
              (std::vector<std::string>{"Nothing Selected: Please select an object first.",
                                        "Error: Please open only one user at a time.",
                                        "Error: Please open only one group at a time."}));
    EXPECT_EQ(openedUser.count() + openedGroup.count(), 0);

    click(users(), "carol");
    open();
    EXPECT_EQ(openedUser.count(), 1);
    EXPECT_EQ(rig.state.currentUser, "carol");
    // The hub opened the user's options: closed again, the main window is usable.
    rig.windows().get<console::userOpsForm>().hide();
    ConsoleRig::settle();
    // A group clicked after a user is what Open opens.
    click(groups(), "Lab");
    QTest::mouseDClick(groups()->viewport(), Qt::LeftButton, {},
                       groups()->visualItemRect(groups()->item(0)).center());
    ConsoleRig::settle();
    EXPECT_EQ(openedGroup.count(), 1);
    EXPECT_EQ(rig.state.currentGroup, "Lab");
}

TEST_F(MainWindowTest, CopyPasteAndSelectAll) {
    rig.startToMain();
    QSignalSpy pasted(&main(), &Main::pasteRequested);
    action("mnuCopy")->trigger();
    EXPECT_EQ(rig.fake.dialogs().clipboardText(), "");
    action("mnuPaste")->trigger();
    EXPECT_EQ(pasted.count(), 0);

    action("mnuSelectAll")->trigger();  // no kind yet: nothing
    EXPECT_TRUE(main().selectedUsers().empty());
    click(users(), "Bobby");
    action("mnuCopy")->trigger();
    EXPECT_EQ(rig.fake.dialogs().clipboardText(), "Bobby");
    action("mnuSelectAll")->trigger();
    EXPECT_EQ(main().selectedUsers().size(), 5u);

    click(groups(), "Lab");
    action("mnuSelectAll")->trigger();
    EXPECT_EQ(main().selectedGroups(), (std::vector<std::string>{"Lab", "Staff"}));
    // The user list's current entry, whatever the kind: the group click emptied it.
    action("mnuCopy")->trigger();
    EXPECT_EQ(rig.fake.dialogs().clipboardText(), "");

    rig.fake.dialogs().setClipboardText("Zoe");
    action("mnuPaste")->trigger();
    ASSERT_EQ(pasted.count(), 1);
    EXPECT_EQ(pasted[0][0].toString(), "Zoe");
}

TEST_F(MainWindowTest, ViewLogsStartsTheViewerOnTheLockerLog) {
    rig.startToMain();
    QTest::keyClick(users(), Qt::Key_G, Qt::ControlModifier);
    const auto& started = rig.fake.processes().started();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].commandLine, "notepad " + rig.appDir() + "\\logs\\locker.txt");
    EXPECT_EQ(started[0].show, ShowState::Maximized);
}

TEST_F(MainWindowTest, ClearAllLogsLeavesOneLineInEachAndReadsTheListsAgain) {
    rig.fake.writeFile("\\logs\\locker.txt", "old\r\nlines\r\n");
    rig.fake.writeFile("\\logs\\errorlog.txt", "error\r\n");
    rig.startToMain();
    rig.fake.writeFile("\\data\\usernams.ini", "Zoe\r\n");
    rig.fake.clock().set({2001, 12, 31}, {23, 59, 58});
    action("mnuClearLogs")->trigger();
    const std::string line = "12-31-2001   23:59:58   - Log cleared\r\n";
    for (const char* log : {"\\logs\\admin.txt", "\\logs\\locker.txt", "\\logs\\errorlog.txt"})
        EXPECT_EQ(rig.file(log), line) << log;
    EXPECT_EQ(rig.messages(),
              std::vector<std::string>{"Logs Cleared: All logs have been cleared."});
    EXPECT_EQ(rig.fake.dialogs().messageBoxes()[0].icon, MessageIcon::Information);
    EXPECT_EQ(entries(users()), QStringList{"Zoe"});
}

TEST_F(MainWindowTest, ClearAllLogsNeverClaimsALogItCouldNotClear) {
    rig.fake.writeFile("\\logs\\locker.txt", "kept\r\n");
    rig.startToMain();
    rig.failing.fail(FailingFiles::Operation::WriteAll, "\\logs\\locker.txt");
    action("mnuClearLogs")->trigger();
    ASSERT_EQ(rig.messages().size(), 1u);
    EXPECT_NE(rig.messages()[0].find("LOCKER.TXT Error: The file " + rig.appDir() +
                                     "/logs/locker.txt could not be written"),
              std::string::npos);
    EXPECT_EQ(rig.file("\\logs\\locker.txt"), "kept\r\n");
    EXPECT_EQ(rig.file("\\logs\\errorlog.txt"), logged("   - Log cleared"));
}

TEST_F(MainWindowTest, ExitEscAndTheCloseBoxEndTheConsole) {
    const std::vector<std::pair<const char*, std::function<void(ConsoleRig&)>>> ways = {
        {"Exit",
         [](ConsoleRig& r) { ConsoleRig::control<QAction>(r.mainWindow(), "mnuExit")->trigger(); }},
        {"Esc",
         [](ConsoleRig& r) {
             QTest::keyClick(ConsoleRig::control<QListWidget>(r.mainWindow(), "userList"),
                             Qt::Key_Escape);
         }},
        {"close box", [](ConsoleRig& r) { r.mainWindow().close(); }},
    };
    for (const auto& [what, close] : ways) {
        SCOPED_TRACE(what);
        ConsoleRig each;
        each.startToMain();
        close(each);
        EXPECT_TRUE(each.ended());
        EXPECT_FALSE(each.shown<Main>());
    }
}

TEST_F(MainWindowTest, ToolbarButtonShowsItsPressedLookUntilReleasedThenRunsOnce) {
    rig.startToMain();
    QSignalSpy fresh(&main(), &Main::newRequested);
    QLabel* open = picture("Image2");
    QLabel* look = picture("Image7");
    QTest::mousePress(open, Qt::LeftButton);
    EXPECT_EQ(look->pos(), QPoint(twipsToPixels(1170 + 20), twipsToPixels(30 + 30)));
    EXPECT_TRUE(rig.messages().empty());
    // Released away from the button: the command runs all the same.
    QTest::mouseRelease(open, Qt::LeftButton, {}, QPoint(-200, -200));
    EXPECT_EQ(look->pos(), QPoint(twipsToPixels(8000), twipsToPixels(8000)));
    EXPECT_EQ(rig.messages(),
              std::vector<std::string>{"Nothing Selected: Please select an object first."});

    QTest::mousePress(picture("Image1"), Qt::RightButton);
    EXPECT_EQ(picture("Image6")->pos(), QPoint(twipsToPixels(210), twipsToPixels(75)));
    QTest::mouseRelease(picture("Image1"), Qt::RightButton);
    EXPECT_EQ(fresh.count(), 1);
}

TEST_F(MainWindowTest, EachCommandIsReportedToTheHubFromEachPlaceItIsReached) {
    rig.startToMain();
    struct Reached {
        const char* what;
        std::function<void(MainWindowTest&)> reach;
        const char* signal;  // SIGNAL() form
        int deleteVariant = -1;
    };
    const auto menu = [](const char* name) {
        return [name](MainWindowTest& t) { t.action(name)->trigger(); };
    };
    const auto toolbar = [](const char* name) {
        return [name](MainWindowTest& t) { QTest::mouseClick(t.picture(name), Qt::LeftButton); };
    };
    const auto keys = [](QKeyCombination combination) {
        return [combination](MainWindowTest& t) {
            QTest::keyClick(t.users(), combination.key(), combination.keyboardModifiers());
        };
    };
    const std::vector<Reached> table = {
        {"toolbar New", toolbar("Image1"), SIGNAL(newRequested())},
        {"Ctrl+N", keys(Qt::CTRL | Qt::Key_N), SIGNAL(newUserRequested())},
        {"Ctrl+M", keys(Qt::CTRL | Qt::Key_M), SIGNAL(newGroupRequested())},
        {"Del", keys(QKeyCombination(Qt::Key_Delete)),
         SIGNAL(deleteRequested(hg::console::DeleteVariant)),
         static_cast<int>(DeleteVariant::Menu)},
        {"toolbar Delete", toolbar("Image3"), SIGNAL(deleteRequested(hg::console::DeleteVariant)),
         static_cast<int>(DeleteVariant::Toolbar)},
        {"toolbar Preferences", toolbar("Image4"), SIGNAL(preferencesRequested())},
        {"Ctrl+P", keys(Qt::CTRL | Qt::Key_P), SIGNAL(preferencesRequested())},
        {"toolbar Logs", toolbar("Image5"), SIGNAL(logsRequested())},
        {"toolbar Lock", toolbar("Picture1"), SIGNAL(lockRequested())},
        {"Ctrl+B", keys(Qt::CTRL | Qt::Key_B), SIGNAL(checkDatabaseRequested())},
        {"About", menu("mnuAbout"), SIGNAL(aboutRequested())},
        {"Cut does nothing", keys(Qt::CTRL | Qt::Key_X), nullptr},
    };
    const char* all[] = {
        SIGNAL(newRequested()),         SIGNAL(newUserRequested()),
        SIGNAL(newGroupRequested()),    SIGNAL(deleteRequested(hg::console::DeleteVariant)),
        SIGNAL(preferencesRequested()), SIGNAL(logsRequested()),
        SIGNAL(lockRequested()),        SIGNAL(checkDatabaseRequested()),
        SIGNAL(aboutRequested()),       SIGNAL(openUserRequested()),
        SIGNAL(openGroupRequested()),   SIGNAL(endRequested())};
    for (const Reached& r : table) {
        SCOPED_TRACE(r.what);
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const char* signal : all)
            spies.push_back(std::make_unique<QSignalSpy>(&main(), signal));
        r.reach(*this);
        for (std::size_t i = 0; i < spies.size(); ++i) {
            const bool expected = r.signal != nullptr && std::string(r.signal) == all[i];
            EXPECT_EQ(spies[i]->count(), expected ? 1 : 0) << all[i];
            if (expected && r.deleteVariant >= 0) {
                EXPECT_EQ((*spies[i])[0][0].value<DeleteVariant>(),
                          static_cast<DeleteVariant>(r.deleteVariant));
            }
        }
        // Whatever the command opened (a dialog, the lock), the main window is its own again for
        // the next row.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != &main() && window->isVisible())
                window->hide();
        }
        main().setEnabled(true);
        main().show();
        ConsoleRig::settle();
    }
}

TEST_F(MainWindowTest, AboutDisablesTheMainWindowUntilItIsClosed) {
    rig.startToMain();
    action("mnuAbout")->trigger();
    ConsoleRig::settle();
    ASSERT_TRUE(rig.shown<console::about>());
    EXPECT_FALSE(main().isEnabled());
    QTest::keyClick(&rig.windows().get<console::about>(), Qt::Key_F1);
    rig.windows().get<console::about>().close();
    ConsoleRig::settle();
    EXPECT_FALSE(rig.shown<console::about>());
    EXPECT_TRUE(main().isEnabled());
    QTest::keyClick(users(), Qt::Key_F1);
    EXPECT_EQ(rig.fake.dialogs().helpContexts(), (std::vector<int>{510, 20}));
}

}  // namespace
}  // namespace hg::testing
