// The road of a login through the windows: what the user sees, hears and leaves behind for each
// outcome of the Login button.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/sentry/LockerRig.h"

namespace hg::testing {
namespace {

// The message area's text when no other message is showing; rows whose outcome leaves no message
// of their own expect it, and so do the wait and timer checks further down.
constexpr const char* kWelcome = "Welcome to the lab.";

// One row of the outcome table: what is typed, then everything the first test checks afterwards;
// an empty choices list means the group dialog is expected hidden.
struct Road {
    const char* what;
    const char* name;
    const char* password;
    // Only the rows with a wrong password expect a beep, and then exactly one.
    int beeps;
    const char* nameBox;  // the boxes afterwards
    const char* passwordBox;
    const char* message;  // the login dialog's message area afterwards
    // Passed to logLine, which turns an empty message into an empty expected file.
    const char* log;      // the message of the one locker log line, or "" for none
    bool loginShown;
    std::vector<std::string> choices;  // the group dialog's list when it is shown
    bool mustChangeShown;
    // Besides the resident count, this decides whether the login dialog is unloaded and whether
    // the screen saver is stopped.
    bool applied;  // a group was applied and the locker stays resident
};

// Builds the whole expected locker log: the fixed timestamp prefix, the message, then CRLF; an
// empty message gives an empty string, meaning no line was written. For example, "   - 'bob'
// successfully logged in." becomes the prefix, that text and "\r\n".
std::string logLine(const char* message) {
    return *message ? "03-02-2000   09:05:03" + std::string(message) + "\r\n" : std::string();
}

TEST(LoginRoadTest, EachOutcomeOfTheLoginButton) {
    // The rows fix the order of checks. A wrong password is reported before a disabled account
    // ("CY" with "xyz" beeps and logs, with the name as typed). A disabled account writes no log
    // line. Only wrong passwords and disabled accounts clear both boxes. "no groups" logs a
    // success yet stays at the login dialog.
    const std::vector<Road> roads = {
        {"wrong password",
         "ann",
         "abd",
         1,
         "",
         "",
         kWelcome,
         "   - Incorrect login while computer was locked.  User: 'ann'.",
         true,
         {},
         false,
         false},
        {"disabled",
         "cy",
         "abc",
         0,
         "",
         "",
         "Your account has been disabled.  Please contact an administrator.",
         "",
         true,
         {},
         false,
         false},
        {"disabled and must change",
         "dee",
         "abc",
         0,
         "",
         "",
         "Your account has been disabled.  Please contact an administrator.",
         "",
         true,
         {},
         false,
         false},
        {"wrong password and disabled",
         "CY",
         "xyz",
         1,
         "",
         "",
         kWelcome,
         "   - Incorrect login while computer was locked.  User: 'CY'.",
         true,
         {},
         false,
         false},
        {"must change", "eve", "abc", 0, "eve", "abc", kWelcome, "", false, {}, true, false},
        {"no groups",
         "fay",
         "abc",
         0,
         "fay",
         "abc",
         "You do not belong to any groups.  You cannot log in.",
         "   - 'fay' successfully logged in.",
         true,
         {},
         false,
         false},
        {"one group, listed twice in it",
         "Ann",
         "bca",
         0,
         "Ann",
         "bca",
         kWelcome,
         "   - 'Ann' successfully logged in.",
         false,
         {},
         false,
         true},
        {"two groups, sorted",
         "bob",
         "abc",
         0,
         "bob",
         "abc",
         kWelcome,
         "   - 'bob' successfully logged in.",
         false,
         {"Alpha", "Zeta"},
         false,
         false},
    };
    // Each row gets a fresh rig, so no beep, log line or wrong-password count carries over from
    // one row to the next.
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        LockerRig rig;
        rig.start();
        // Stops the row if the login dialog did not come up at start, since every later check
        // depends on it.
        ASSERT_TRUE(rig.visible(&rig.login()));
        rig.logIn(road.name, road.password);

        EXPECT_EQ(rig.beeps(), road.beeps);
        EXPECT_EQ(child<QLineEdit>(rig.login(), "userName")->text().toStdString(), road.nameBox);
        EXPECT_EQ(child<QLineEdit>(rig.login(), "password")->text().toStdString(),
                  road.passwordBox);
        EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), road.message);
        // Compares the whole log file, so the row proves there is exactly one line, or none at
        // all.
        EXPECT_EQ(rig.file("\\logs\\locker.txt"), logLine(road.log));
        EXPECT_EQ(rig.visible(&rig.login()), road.loginShown);
        // The login dialog is unloaded only when a group was applied; hiding it for the group
        // choice or for must-change leaves it loaded.
        EXPECT_EQ(rig.loaded(&rig.login()), !road.applied);
        EXPECT_EQ(rig.visible(rig.locker.windows().ifMade<sentry::frmMustCPass>()),
                  road.mustChangeShown);
        EXPECT_EQ(rig.lifetime.resident, road.applied ? 1 : 0);
        // Showing the group dialog does not stop the screen saver; only an applied group does.
        EXPECT_EQ(rig.fake.desktop().screenSaverRunning(), !road.applied);

        sentry::groupSelect* chooser = rig.locker.windows().ifMade<sentry::groupSelect>();
        // The dialog shows only in rows with two or more groups; the one-group row applies its
        // group at once and lists no choices.
        EXPECT_EQ(rig.visible(chooser), !road.choices.empty());
        if (!road.choices.empty()) {
            std::vector<std::string> shown;
            // Reads the items in list order, so the comparison also checks the sorting of "Alpha"
            // before "Zeta".
            for (int i = 0; i < child<QListWidget>(*chooser, "lstGroupList")->count(); ++i) {
                shown.push_back(
                    child<QListWidget>(*chooser, "lstGroupList")->item(i)->text().toStdString());
            }
            EXPECT_EQ(shown, road.choices);
            // The shown group dialog, not the login dialog, holds the desktop's attention.
            EXPECT_EQ(rig.fake.desktop().attentionWindow(), chooser);
        }
    }
}

// ann's single group, Lab, is applied by the login itself, without the group dialog being offered.
TEST(LoginRoadTest, OneGroupIsAppliedAtOnceAndReleasesTheScreen) {
    LockerRig rig;
    rig.start();
    rig.logIn("ann", "abc");

    EXPECT_EQ(rig.state.login.chosenGroup, "Lab");
    // The group's values are read back from the current-user Explorer policies key in the rig's
    // registry.
    EXPECT_EQ(rig.dword(RegistryRoot::CurrentUser, kPolicies + "Explorer", "NoDrives"),
              0x03FFFFFFu);
    EXPECT_EQ(rig.dword(RegistryRoot::CurrentUser, kPolicies + "Explorer", "RestrictRun"), 1u);
    EXPECT_FALSE(rig.loaded(rig.locker.windows().ifMade<sentry::bg>()));
    EXPECT_FALSE(rig.loaded(&rig.login()));
    // The group dialog stays loaded, hidden, so that its close at the session's end writes the
    // start-up entry.
    ASSERT_TRUE(rig.loaded(rig.locker.windows().ifMade<sentry::groupSelect>()));
    EXPECT_FALSE(rig.visible(rig.locker.windows().ifMade<sentry::groupSelect>()));
    EXPECT_EQ(rig.fake.desktop().attentionWindow(), nullptr);
    // Exactly one process starts: the shell, shown normally.
    ASSERT_EQ(rig.fake.processes().started().size(), 1u);
    EXPECT_EQ(rig.fake.processes().started()[0].commandLine, "Explorer.exe");
    EXPECT_EQ(rig.fake.processes().started()[0].show, ShowState::Normal);
    EXPECT_EQ(rig.startupEntry(), std::nullopt);
    // The desktops got what the registry holds after the writes.
    using Call = fake::RecordingLockdown::Call;
    const std::vector<Call>& calls = rig.fake.lockdown().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Call::Kind::Apply);
    // The single Apply carries the same NoDrives value that was just read from the registry.
    EXPECT_EQ(calls[0].settings.valueOf("NoDrives"), 0x03FFFFFFu);
    EXPECT_TRUE(calls[0].settings.restrictRun);

    // The session's end writes the start-up entry, then lifts the desktop restrictions.
    rig.locker.windows().ifMade<sentry::groupSelect>()->close();
    EXPECT_EQ(rig.startupEntry(), rig.expectedEntry());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].kind, Call::Kind::Clear);
}

// With the lockdown failing, the Apply is still tried once, but no process starts, the cover stays
// loaded and the screen saver keeps running.
TEST(LoginRoadTest, DesktopRestrictionsThatCannotBeAppliedStartNoDesktop) {
    LockerRig rig;
    rig.fake.lockdown().failWith("dconf compile failed");
    rig.start();
    rig.logIn("ann", "abc");

    EXPECT_EQ(rig.fake.lockdown().calls().size(), 1u);
    EXPECT_TRUE(rig.fake.processes().started().empty());
    EXPECT_TRUE(rig.loaded(rig.locker.windows().ifMade<sentry::bg>()));
    EXPECT_TRUE(rig.fake.desktop().screenSaverRunning());
}

// One fault: cause breaks something before or during the login, and clear undoes it before the
// second login, which must go through.
struct RestrictionFault {
    const char* what;
    const char* user;  // ann has one group, applied at the login; bob chooses Alpha
    std::function<void(LockerRig&)> cause;
    std::function<void(LockerRig&)> clear;
    // When false, the hive files are not compared once the fault is cleared.
    bool registryAsItWas = true;  // false: the writes were made, what came after them failed
};

// The restrictions cannot be put in place: the desktop is not started, the screen stays locked and
// the login dialog says why; a registry that could not take them all is as it was. With the fault
// gone, a new login goes through.
TEST(LoginRoadTest, RestrictionsThatCannotBeWrittenKeepTheScreenLocked) {
    // Paths under the fake application directory, used with std::filesystem; rig.file takes the
    // backslash form instead.
    const std::string hkcuPath = "/registry/HKEY_CURRENT_USER.reg";
    const std::string groupsPath = "/data/groups.ini";
    const std::vector<RestrictionFault> faults = {
        {"disk full", "ann",
         [](LockerRig& r) {
             // Every whole-file write to the registry files fails with ENOSPC until clear is
             // called.
             r.fake.registryFiles().fail(fake::FailingFiles::Operation::WriteAll, "", ENOSPC);
         },
         [](LockerRig& r) { r.fake.registryFiles().clear(); }},
        {"the current-user hive a directory", "ann",
         [&](LockerRig& r) {
             std::filesystem::rename(r.fake.applicationDirectory() + hkcuPath,
                                     r.fake.applicationDirectory() + "/saved.reg");
             std::filesystem::create_directory(r.fake.applicationDirectory() + hkcuPath);
         },
         [&](LockerRig& r) {
             std::filesystem::remove(r.fake.applicationDirectory() + hkcuPath);
             std::filesystem::rename(r.fake.applicationDirectory() + "/saved.reg",
                                     r.fake.applicationDirectory() + hkcuPath);
         }},
        {"groups.ini unreadable once the group is chosen", "bob",
         [&](LockerRig& r) {
             std::filesystem::rename(r.fake.applicationDirectory() + groupsPath,
                                     r.fake.applicationDirectory() + "/saved.ini");
             std::filesystem::create_directory(r.fake.applicationDirectory() + groupsPath);
         },
         [&](LockerRig& r) {
             std::filesystem::remove(r.fake.applicationDirectory() + groupsPath);
             std::filesystem::rename(r.fake.applicationDirectory() + "/saved.ini",
                                     r.fake.applicationDirectory() + groupsPath);
         }},
        {"the desktops' lockdown fails", "ann",
         [](LockerRig& r) { r.fake.lockdown().failWith("dconf compile failed"); },
         [](LockerRig& r) { r.fake.lockdown().failWith(std::nullopt); }, false},
    };
    for (const RestrictionFault& f : faults) {
        SCOPED_TRACE(f.what);
        LockerRig rig;
        rig.fake.desktop().addWindow("Program Manager");
        rig.start();
        const std::string hklm = rig.file("\\registry\\HKEY_LOCAL_MACHINE.reg");
        const std::string hkcu = rig.file("\\registry\\HKEY_CURRENT_USER.reg");
        // Picks the first row, Alpha, since the list is sorted, clicks OK, then settles so that
        // queued work runs.
        auto choose = [&] {
            sentry::groupSelect& chooser = *rig.locker.windows().ifMade<sentry::groupSelect>();
            child<QListWidget>(chooser, "lstGroupList")->setCurrentRow(0);  // Alpha
            child<QPushButton>(chooser, "Command1")->click();
            rig.settle();
        };
        // ann's fault is caused before her login because her one group is applied during the
        // login; bob's comes between his login and his choice.
        if (std::string(f.user) == "ann") {
            f.cause(rig);
            rig.logIn("ann", "abc");
        } else {
            rig.logIn("bob", "abc");
            f.cause(rig);
            choose();
        }

        // Neither resident nor ended: the locker keeps running and the screen stays locked.
        EXPECT_EQ(rig.lifetime.resident, 0);
        EXPECT_EQ(rig.lifetime.ended, 0);
        EXPECT_TRUE(rig.fake.processes().started().empty());
        EXPECT_FALSE(rig.fake.desktop().events().join(' ').contains("askToClose"));
        EXPECT_TRUE(rig.fake.desktop().screenSaverRunning());
        EXPECT_TRUE(rig.visible(rig.locker.windows().ifMade<sentry::bg>()));
        ASSERT_TRUE(rig.visible(&rig.login()));
        EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")),
                  "The restrictions could not be applied. Please tell an administrator.");
        EXPECT_EQ(child<QLineEdit>(rig.login(), "userName")->text(), "");
        EXPECT_EQ(child<QLineEdit>(rig.login(), "password")->text(), "");
        EXPECT_FALSE(rig.visible(rig.locker.windows().ifMade<sentry::groupSelect>()));
        EXPECT_EQ(rig.fake.desktop().attentionWindow(), &rig.login());
        EXPECT_EQ(rig.fake.desktop().pointerConfinedTo(), &rig.login());
        // The failed apply resets the chosen group, so the retry starts with no group chosen.
        EXPECT_EQ(rig.state.login.chosenGroup, "");
        // Runs before the hive comparison, so the rows that swapped in a directory compare the
        // restored file.
        f.clear(rig);
        if (f.registryAsItWas) {
            EXPECT_EQ(rig.file("\\registry\\HKEY_LOCAL_MACHINE.reg"), hklm);
            EXPECT_EQ(rig.file("\\registry\\HKEY_CURRENT_USER.reg"), hkcu);
        }

        // The retry must go through fully; because started() then holds exactly one entry, the
        // failed attempt started no process.
        rig.logIn(f.user, "abc");
        if (std::string(f.user) == "bob")
            choose();
        EXPECT_EQ(rig.lifetime.resident, 1);
        EXPECT_FALSE(rig.loaded(rig.locker.windows().ifMade<sentry::bg>()));
        ASSERT_EQ(rig.fake.processes().started().size(), 1u);
        EXPECT_EQ(rig.fake.processes().started()[0].commandLine, "Explorer.exe");
        EXPECT_FALSE(rig.fake.desktop().screenSaverRunning());
    }
}

TEST(LoginRoadTest, TheGroupDialogAppliesTheClickedGroupAndNothingWithoutOne) {
    LockerRig rig;
    rig.start();
    rig.logIn("bob", "abc");
    sentry::groupSelect& chooser = *rig.locker.windows().ifMade<sentry::groupSelect>();

    // OK with no row selected does nothing: the dialog stays visible, nothing is resident and
    // NoRun is absent.
    child<QPushButton>(chooser, "Command1")->click();
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(rig.lifetime.resident, 0);
    EXPECT_EQ(rig.dword(RegistryRoot::CurrentUser, kPolicies + "Explorer", "NoRun"), std::nullopt);

    // Selecting a row sets the chosen group at once, before OK is clicked.
    child<QListWidget>(chooser, "lstGroupList")->setCurrentRow(0);  // Alpha
    EXPECT_EQ(rig.state.login.chosenGroup, "Alpha");
    child<QPushButton>(chooser, "Command1")->click();
    EXPECT_EQ(rig.lifetime.resident, 1);
    EXPECT_EQ(rig.dword(RegistryRoot::CurrentUser, kPolicies + "Explorer", "NoRun"), 1u);
    EXPECT_FALSE(chooser.isVisible());
    // Hidden but still loaded, as in the one-group case.
    EXPECT_TRUE(chooser.isLoaded());
}

// A group selected during an earlier login must not carry into the next one: the list is refilled
// with nothing selected, so OK applies nothing.
TEST(LoginRoadTest, AGroupClickedForAnEarlierLoginIsNotAppliedByOKAlone) {
    LockerRig rig;
    rig.start();
    rig.logIn("bob", "abc");
    sentry::groupSelect& chooser = *rig.locker.windows().ifMade<sentry::groupSelect>();
    child<QListWidget>(chooser, "lstGroupList")->setCurrentRow(0);  // Alpha
    ASSERT_EQ(rig.state.login.chosenGroup, "Alpha");

    // Back to the login dialog through the cover, and a new login: the list is filled afresh.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(rig.locker.windows().ifMade<sentry::bg>(), &key);
    rig.logIn("bob", "abc");
    ASSERT_TRUE(chooser.isVisible());
    EXPECT_TRUE(child<QListWidget>(chooser, "lstGroupList")->selectedItems().isEmpty());
    child<QPushButton>(chooser, "Command1")->click();

    EXPECT_TRUE(chooser.isVisible());
    EXPECT_EQ(rig.lifetime.resident, 0);
    EXPECT_EQ(rig.dword(RegistryRoot::CurrentUser, kPolicies + "Explorer", "NoRun"), std::nullopt);
}

// Guessing on a seat is slowed: three wrong passwords cost nothing, then each attempt waits a
// second longer, Login disabled and the seconds left in the message area; a wrong old password in
// the password change counts the same; a login that goes on starts the count again.
TEST(LoginRoadTest, AfterThreeWrongPasswordsEachAttemptWaitsLonger) {
    LockerRig rig;
    rig.start();
    auto* login = child<QPushButton>(rig.login(), "Command1");
    auto* message = child<QLabel>(rig.login(), "Label5");
    // Looked up by object name; the test fires onDelayTimer itself after moving the fake clock,
    // rather than waiting in real time.
    auto* timer = rig.login().findChild<QTimer*>("delayTimer");
    ASSERT_NE(timer, nullptr);
    // Counts the log's lines by counting '\n'.
    auto lines = [&] {
        const std::string log = rig.file("\\logs\\locker.txt");
        return std::count(log.begin(), log.end(), '\n');
    };
    // Two wrong passwords cost nothing: Login stays enabled and the welcome message stays.
    for (int i = 0; i < 2; ++i) rig.logIn("ann", "wrong");
    EXPECT_TRUE(login->isEnabled());
    EXPECT_EQ(labelText(message), kWelcome);

    // From the third wrong password on, the wait in seconds is the count minus two: 1 for the
    // third, 2 for the fourth, 3 for the fifth.
    rig.logIn("ann", "wrong");  // the third: one second
    EXPECT_FALSE(login->isEnabled());
    EXPECT_EQ(labelText(message), "Too many wrong passwords.  Please wait 1 second.");
    EXPECT_TRUE(timer->isActive());
    // Enter while waiting checks nothing: no log line, no beep.
    child<QLineEdit>(rig.login(), "userName")->setText("ann");
    child<QLineEdit>(rig.login(), "password")->setText("abc");
    // Enter while Login is disabled checks nothing.
    QTest::keyClick(child<QLineEdit>(rig.login(), "password"), Qt::Key_Return);
    // The three lines and the three beeps all come from the three wrong logins; the Enter added
    // neither.
    EXPECT_EQ(lines(), 3);
    EXPECT_EQ(rig.beeps(), 3);
    EXPECT_TRUE(rig.visible(&rig.login()));
    rig.login().onTimer1Tick();
    EXPECT_EQ(labelText(message), "Too many wrong passwords.  Please wait 1 second.")
        << "the welcome message waits for the end of the wait";

    // Moving the fake clock by the whole wait and firing the timer enables Login again.
    rig.fake.clock().advance(1);
    rig.login().onDelayTimer();
    EXPECT_TRUE(login->isEnabled());
    EXPECT_EQ(labelText(message), kWelcome);

    rig.logIn("ann", "wrong");  // the fourth: two seconds, counted down
    EXPECT_EQ(labelText(message), "Too many wrong passwords.  Please wait 2 seconds.");
    // Half a second left still reads as "1 second", and the timer's interval is then 500.
    rig.fake.clock().advance(1.5);
    rig.login().onDelayTimer();
    EXPECT_EQ(labelText(message), "Too many wrong passwords.  Please wait 1 second.");
    EXPECT_EQ(timer->interval(), 500);
    rig.fake.clock().advance(0.5);
    rig.login().onDelayTimer();

    // The password change is a guess as well: the fifth wrong password, then three seconds.
    child<QLineEdit>(rig.login(), "userName")->setText("ann");
    child<QPushButton>(rig.login(), "cmdChangePass")->click();
    LockerRig::settle();
    sentry::frmCPass& change = *rig.locker.windows().ifMade<sentry::frmCPass>();
    ASSERT_TRUE(change.isVisible());
    child<QLineEdit>(change, "oldPassword")->setText("wrong");
    child<QLineEdit>(change, "newPassword")->setText("new");
    child<QLineEdit>(change, "vPassword")->setText("new");
    child<QPushButton>(change, "Command1")->click();
    EXPECT_EQ(labelText(child<QLabel>(change, "Label5")), "Invalid Password.");
    child<QLineEdit>(change, "oldPassword")->setText("abc");
    child<QPushButton>(change, "Command1")->click();
    EXPECT_EQ(labelText(child<QLabel>(change, "Label5")),
              "Too many wrong passwords.  Please wait 3 seconds.");
    // The password file is unchanged: nothing was written during the wait.
    EXPECT_EQ(rig.file("\\data\\pfile.ini"), kSamplePfile);
    child<QPushButton>(change, "Command2")->click();
    LockerRig::settle();

    // bob's login goes on to his group choice: the count starts again.
    rig.fake.clock().advance(3);
    rig.login().onDelayTimer();
    rig.logIn("bob", "abc");
    ASSERT_FALSE(rig.login().isVisible());
    // A left click on the cover at this point brings the login dialog back.
    QTest::mouseClick(rig.locker.windows().ifMade<sentry::bg>(), Qt::LeftButton, {},
                      QPoint(600, 500));
    ASSERT_TRUE(rig.login().isVisible());
    rig.logIn("ann", "wrong");
    EXPECT_TRUE(login->isEnabled());
}

TEST(LoginRoadTest, AKeyOrAClickOnTheCoverBringsTheHiddenLoginDialogBack) {
    for (bool click : {false, true}) {
        SCOPED_TRACE(click ? "click" : "key");
        LockerRig rig;
        rig.start();
        rig.logIn("bob", "abc");
        ASSERT_FALSE(rig.login().isVisible());
        if (click) {
            QTest::mouseClick(rig.locker.windows().ifMade<sentry::bg>(), Qt::RightButton, {},
                              QPoint(600, 500));
        } else {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
            QApplication::sendEvent(rig.locker.windows().ifMade<sentry::bg>(), &key);
        }
        EXPECT_TRUE(rig.login().isVisible());
        EXPECT_EQ(rig.fake.desktop().attentionWindow(), &rig.login());
    }
}

TEST(LoginRoadTest, ReleasingTheScreenUndoesEveryLockInItsOrder) {
    LockerRig rig;
    rig.start();
    // Clears the events recorded during start, leaving only the ones the login causes.
    rig.fake.desktop().clearEvents();
    rig.logIn("ann", "abc");
    // The cover, the start-up window and the login dialog close in this order; then the keys.
    const QStringList expected = {"screenSaver 0",  "topmost bg 0",   "releasePointer",
                                  "releasePointer", "attention none", "screenSaver 0"};
    QStringList events = rig.fake.desktop().events();
    // "confine groupSelect" is dropped, so whether it occurs, and where, is not checked.
    events.removeAll("confine groupSelect");
    EXPECT_EQ(events, expected);
}

// Two ways the login dialog gets closed; in each, its Timer1, which restores the welcome message,
// must stop.
TEST(LoginRoadTest, AClosedLoginDialogNoLongerReadsTheWelcomeMessage) {
    const std::vector<std::pair<const char*, std::function<void(LockerRig&)>>> closings = {
        {"group applied", [](LockerRig& r) { r.logIn("ann", "abc"); }},
        {"logon prompt",
         [](LockerRig& r) {
             // A window with this title appears, and the cover's timer tick is fired by hand; the
             // login dialog must then be unloaded.
             r.fake.desktop().addWindow("Enter Password");
             r.locker.windows().ifMade<sentry::bg>()->onTimer1Tick();
         }},
    };
    for (const auto& [what, close] : closings) {
        SCOPED_TRACE(what);
        LockerRig rig;
        rig.start();
        ASSERT_TRUE(child<QTimer>(rig.login(), "Timer1")->isActive());
        close(rig);
        ASSERT_FALSE(rig.loaded(&rig.login()));
        // The dialog object can still be queried after it is unloaded, so the timer's state can be
        // checked.
        EXPECT_FALSE(child<QTimer>(rig.login(), "Timer1")->isActive());
    }
}

// Key presses carrying text, as a keyboard layout with these characters sends them.
void typeInto(QWidget* box, const QString& text) {
    // Each character goes in as a press with an unknown key but carrying the character as its
    // text.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(box, &press);
    }
}

TEST(LoginRoadTest, TextOutsideTheCodePageIsRefusedWhereItIsTyped) {
    LockerRig rig;
    rig.fake.writeFile("\\data\\pfile.ini",
                       "ZO\xCB\x80\xB5"
                       "5880\r\n");
    rig.start();
    // Every character of this name can be typed, so the message area keeps the welcome message.
    typeInto(child<QLineEdit>(rig.login(), "userName"), QString::fromUtf8("zo\u00EB\u20AC"));
    EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), kWelcome);
    // This character is refused: the box keeps its earlier text and the message area shows
    // kUnrepresentableMessage.
    typeInto(child<QLineEdit>(rig.login(), "userName"), QString::fromUtf8("\u03A9"));
    EXPECT_EQ(child<QLineEdit>(rig.login(), "userName")->text(),
              QString::fromUtf8("zo\u00EB\u20AC"));
    EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), kUnrepresentableMessage);

    typeInto(child<QLineEdit>(rig.login(), "password"), "abc");
    child<QPushButton>(rig.login(), "Command1")->click();
    // The name as typed, in code page 1252, matched the upper-cased entry line.
    EXPECT_EQ(rig.file("\\logs\\locker.txt"),
              "03-02-2000   09:05:03   - 'zo\xEB\x80' successfully logged in.\r\n");
}

TEST(LoginRoadTest, TheWelcomeMessageIsTheFirstLineAndComesBackAfterAMessage) {
    LockerRig rig;
    rig.start();
    EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), kWelcome);
    // cy is disabled, so a message replaces the welcome message until the next Timer1 tick.
    rig.logIn("cy", "abc");
    EXPECT_NE(labelText(child<QLabel>(rig.login(), "Label5")), kWelcome);
    rig.login().onTimer1Tick();
    EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), kWelcome);

    // With welcome.ini emptied, a click on the message area shows an empty welcome message.
    rig.fake.writeFile("\\data\\welcome.ini", "");
    QTest::mouseClick(child<QLabel>(rig.login(), "Label5"), Qt::LeftButton);
    EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), "");
    // std::remove returns 0 on success; with the file gone, a tick also leaves the area empty.
    ASSERT_EQ(std::remove((rig.fake.applicationDirectory() + "/data/welcome.ini").c_str()), 0);
    rig.login().onTimer1Tick();
    EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), "");
}

// With pfile.ini removed before start, ann's right password is treated like a wrong one: one beep,
// the dialog stays up and nothing is resident.
TEST(LoginRoadTest, NoPfileAdmitsNobody) {
    LockerRig rig;
    ASSERT_EQ(std::remove((rig.fake.applicationDirectory() + "/data/pfile.ini").c_str()), 0);
    rig.start();
    rig.logIn("ann", "abc");
    EXPECT_EQ(rig.beeps(), 1);
    EXPECT_TRUE(rig.login().isVisible());
    EXPECT_EQ(rig.lifetime.resident, 0);
}

}  // namespace
}  // namespace hg::testing
