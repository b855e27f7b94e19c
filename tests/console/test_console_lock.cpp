// The console lock: its outcomes, messages and log lines, the self-unlock without administrators,
// and the wait between failed unlock attempts.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <string>

#include "console/Console.h"
#include "console/windows/Main.h"
#include "console/windows/frmALock.h"
#include "tests/console/ConsoleRig.h"

namespace hg {
namespace {

// The lock on the sample installation: aprefs.ini holds Admin, whose password is secret.
class ConsoleLockTest : public ::testing::Test {
protected:
    ConsoleLockTest() { rig.state.applicationDirectory = rig.appDir(); }

    QComboBox& combo() { return *lock.findChild<QComboBox*>("Combo1"); }
    QLineEdit& password() { return *lock.findChild<QLineEdit*>("password"); }
    QPushButton& unlock() { return *lock.findChild<QPushButton*>("Command3d1"); }
    void attempt(const QString& name, const QString& secret) {
        combo().setEditText(name);
        password().setText(secret);
        QTest::keyClick(&password(), Qt::Key_Return);
    }
    std::vector<QString> texts() {
        std::vector<QString> out;
        for (const auto& call : rig.fake.dialogs().messageBoxes()) out.push_back(call.text);
        return out;
    }

    testing::ConsoleRig rig;
    console::frmALock lock{rig.platform, *rig.store, rig.state};
    QSignalSpy unlocked{&lock, &console::frmALock::unlocked};
};

TEST_F(ConsoleLockTest, RefusedAttemptsKeepTheLockAndTheTypedTexts) {
    struct Row {
        const char* name;
        const char* secret;
        std::string logged;
    };
    const Row rows[] = {
        {"Zed", "secret", "   - User failed to open administration.  User:  'Zed'"},
        {"Admin", "abc", "   - Invalid password while opening Admin.  User:  'Admin'"},
    };
    lock.lock();
    std::string log;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        attempt(row.name, row.secret);
        log += testing::logged(row.logged);
        EXPECT_EQ(rig.adminLog(), log);
        const auto& told = rig.fake.dialogs().messageBoxes().back();
        EXPECT_EQ(told.text, "Invalid Login.");
        EXPECT_EQ(told.title, "Hallgard Pro");
        EXPECT_EQ(told.icon, MessageIcon::Exclamation);
        EXPECT_TRUE(lock.isVisible());
        EXPECT_EQ(combo().currentText(), row.name);
        EXPECT_EQ(password().text(), row.secret);
    }
    EXPECT_EQ(unlocked.count(), 0);
}

TEST_F(ConsoleLockTest, AnAdministratorInOtherLetterCaseUnlocksAndNothingIsLogged) {
    lock.lock();
    attempt("aDMIN", "secret");
    EXPECT_EQ(unlocked.count(), 1);
    EXPECT_FALSE(lock.isVisible());
    EXPECT_TRUE(lock.isLoaded());
    EXPECT_EQ(rig.adminLog(), "");
    EXPECT_TRUE(rig.fake.dialogs().messageBoxes().empty());
}

TEST_F(ConsoleLockTest, LockingAgainReloadsTheListWithEmptyBoxes) {
    lock.lock();
    ASSERT_EQ(combo().count(), 1);
    attempt("Admin", "secret");
    rig.fake.writeFile("\\data\\aprefs.ini", "Admin\r\n\r\ncarol\r\n");
    lock.lock();
    EXPECT_TRUE(lock.isVisible());
    ASSERT_EQ(combo().count(), 2);
    EXPECT_EQ(combo().itemText(0), "Admin");
    EXPECT_EQ(combo().itemText(1), "carol");
    EXPECT_EQ(combo().currentText(), "");
    EXPECT_EQ(password().text(), "");
}

TEST_F(ConsoleLockTest, WithoutAdministratorsTheConsoleUnlocksItself) {
    struct Row {
        const char* name;
        const char* aprefs;  // nullptr: missing
        std::vector<QString> told;
    };
    const QString none =
        "You have not assigned any administrators.  I will now open Hallgard without a password.";
    const Row rows[] = {
        {"only empty lines", "\r\n\r\n", {none}},
        {"missing",
         nullptr,
         {"A required file is missing.  Click OK to try to repair the problem.", none}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::ConsoleRig fresh;
        if (row.aprefs)
            fresh.fake.writeFile("\\data\\aprefs.ini", row.aprefs);
        else
            ASSERT_EQ(std::remove((fresh.appDir() + "/data/aprefs.ini").c_str()), 0);
        console::frmALock window(fresh.platform, *fresh.store, fresh.state);
        QSignalSpy opened(&window, &console::frmALock::unlocked);
        window.lock();
        EXPECT_EQ(opened.count(), 1);
        EXPECT_FALSE(window.isVisible());
        std::vector<QString> told;
        for (const auto& call : fresh.fake.dialogs().messageBoxes()) told.push_back(call.text);
        EXPECT_EQ(told, row.told);
        EXPECT_EQ(fresh.fake.dialogs().messageBoxes().back().title, "No Administrators");
        EXPECT_EQ(fresh.file("\\data\\aprefs.ini"), row.aprefs ? row.aprefs : "");
    }
}

TEST_F(ConsoleLockTest, AMissingPasswordFileKeepsTheLockWithoutAWait) {
    ASSERT_EQ(std::remove((rig.appDir() + "/data/pfile.ini").c_str()), 0);
    lock.lock();
    for (int i = 0; i < 5; ++i) attempt("Admin", "secret");
    EXPECT_EQ(texts().size(), 5u);
    EXPECT_EQ(texts()[0],
              QString::fromStdString("Could not open " + rig.appDir() + "/data/pfile.ini."));
    EXPECT_TRUE(unlock().isEnabled());
    EXPECT_EQ(unlocked.count(), 0);
    EXPECT_EQ(rig.adminLog(), "");
}

TEST_F(ConsoleLockTest, AfterThreeFailuresEachAttemptWaitsLongerWithUnlockDisabled) {
    lock.lock();
    auto* timer = lock.findChild<QTimer*>("delayTimer");
    ASSERT_NE(timer, nullptr);
    for (int i = 0; i < 2; ++i) attempt("Admin", "wrong");
    EXPECT_TRUE(unlock().isEnabled());
    EXPECT_FALSE(timer->isActive());

    attempt("Admin", "wrong");  // the third: one second
    EXPECT_FALSE(unlock().isEnabled());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    // Enter while waiting checks nothing: no message, no log line.
    attempt("Admin", "secret");
    EXPECT_EQ(texts().size(), 3u);
    EXPECT_EQ(unlocked.count(), 0);

    rig.fake.clock().advance(0.5);
    lock.onDelayTimer();
    EXPECT_FALSE(unlock().isEnabled());
    EXPECT_EQ(timer->interval(), 500);
    rig.fake.clock().advance(0.5);
    lock.onDelayTimer();
    EXPECT_TRUE(unlock().isEnabled());

    attempt("Admin", "wrong");  // the fourth: two seconds
    EXPECT_FALSE(unlock().isEnabled());
    EXPECT_EQ(timer->interval(), 2000);
    rig.fake.clock().advance(2);
    lock.onDelayTimer();
    attempt("Admin", "secret");
    EXPECT_EQ(unlocked.count(), 1);

    // An accepted attempt starts the count again.
    lock.lock();
    attempt("Admin", "wrong");
    EXPECT_TRUE(unlock().isEnabled());
}

TEST_F(ConsoleLockTest, NoCloseBoxEscDoesNothingAndACloseEndsTheConsole) {
    QSignalSpy closed(&lock, &console::frmALock::closed);
    lock.lock();
    EXPECT_FALSE(lock.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(lock.windowFlags() & Qt::WindowSystemMenuHint);
    QTest::keyClick(&password(), Qt::Key_Escape);
    EXPECT_TRUE(lock.isVisible());
    EXPECT_EQ(closed.count(), 0);
    lock.close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(unlocked.count(), 0);
}

class LockFromTheMainWindow : public ::testing::Test {
protected:
    void SetUp() override { rig.startToMain(); }
    console::frmALock& lockWindow() { return rig.windows().get<console::frmALock>(); }
    void pressLock() {
        QTest::mouseClick(testing::ConsoleRig::control<QLabel>(rig.mainWindow(), "Picture1"),
                          Qt::LeftButton);
        testing::ConsoleRig::settle();
    }
    void attempt(const QString& name, const QString& secret) {
        testing::ConsoleRig::control<QComboBox>(lockWindow(), "Combo1")->setEditText(name);
        testing::ConsoleRig::control<QLineEdit>(lockWindow(), "password")->setText(secret);
        testing::ConsoleRig::control<QPushButton>(lockWindow(), "Command3d1")->click();
        testing::ConsoleRig::settle();
    }

    testing::ConsoleRig rig;
};

TEST_F(LockFromTheMainWindow, TheMainWindowIsHiddenUntilAnAdministratorUnlocks) {
    pressLock();
    EXPECT_TRUE(lockWindow().isVisible());
    EXPECT_FALSE(rig.mainWindow().isVisible());
    attempt("Admin", "wrong");
    EXPECT_TRUE(lockWindow().isVisible());
    EXPECT_FALSE(rig.mainWindow().isVisible());
    attempt("admin", "secret");
    EXPECT_FALSE(lockWindow().isVisible());
    EXPECT_TRUE(rig.mainWindow().isVisible());
    EXPECT_TRUE(rig.mainWindow().isEnabled());
    EXPECT_FALSE(rig.ended());

    pressLock();
    EXPECT_FALSE(rig.mainWindow().isVisible());
    EXPECT_EQ(testing::ConsoleRig::control<QLineEdit>(lockWindow(), "password")->text(), "");
}

TEST_F(LockFromTheMainWindow, ClosingTheLockEndsTheConsoleWithoutShowingTheMainWindow) {
    pressLock();
    lockWindow().close();
    EXPECT_TRUE(rig.ended());
    EXPECT_FALSE(rig.mainWindow().isVisible());
}

}  // namespace
}  // namespace hg
