// The administrator login at start: its list, the four outcomes with their log lines and messages,
// the console without administrators, Exit, and what may be typed.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/qt/UiText.h"
#include "tests/console/ConsoleRig.h"

namespace hg::testing {
namespace {

using console::Main;
using console::startup;
using console::startUpPassForm;

// One key press per character, carrying the character as its text (any character, not only
// those on a keyboard's keys).
void type(QWidget& box, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&box, &press);
    }
}

class LoginTest : public ::testing::Test {
protected:
    LoginTest() { rig.fake.writeFile("\\data\\prog.ini", " 1 \r\n"); }

    startUpPassForm& dialog() { return rig.windows().get<startUpPassForm>(); }
    QComboBox* names() { return ConsoleRig::control<QComboBox>(dialog(), "Combo1"); }
    QLineEdit* password() { return ConsoleRig::control<QLineEdit>(dialog(), "password"); }
    // Types the name and password as a keyboard would, then presses Enter.
    void logIn(const QString& name, const QString& pass) {
        names()->setFocus();
        type(*names()->lineEdit(), name);
        type(*password(), pass);
        QTest::keyClick(password(), Qt::Key_Return);
        ConsoleRig::settle();
    }

    ConsoleRig rig;
};

TEST_F(LoginTest, ListsTheAdministratorsInFileOrderWithAnEmptyNameBox) {
    rig.fake.writeFile("\\data\\aprefs.ini", "zed\r\n\r\nAdmin\r\n");
    rig.start();
    ASSERT_TRUE(rig.shown<startUpPassForm>());
    EXPECT_FALSE(rig.shown<startup>());
    ASSERT_EQ(names()->count(), 2);
    EXPECT_EQ(names()->itemText(0), "zed");
    EXPECT_EQ(names()->itemText(1), "Admin");
    EXPECT_EQ(names()->currentText(), "");
    EXPECT_EQ(password()->echoMode(), QLineEdit::Password);
}

struct OutcomeCase {
    const char* what;
    QString name;
    QString password;
    bool removePfile = false;
    std::string log;      // admin.txt afterwards
    std::string message;  // "title: text", "" for none
    bool admitted = false;
};

TEST(LoginOutcomeTest, EachOutcomeLogsTellsAndEndsOrOpens) {
    const std::vector<OutcomeCase> cases = {
        {.what = "accepted, the name in other letter case",
         .name = "aDMIN",
         .password = "secret",
         .log = "",
         .message = "",
         .admitted = true},
        {.what = "not an administrator",
         .name = "Bob",
         .password = "abc",
         .log = logged("   - User failed to open administration.  User:  'Bob'"),
         .message = "Not an Admin: You are not an administrator, so you can't use Hallgard "
                    "Administration."},
        {.what = "wrong password, the name as typed",
         .name = "aDmin",
         .password = "abc",
         .log = logged("   - Invalid password while opening Admin.  User:  'aDmin'"),
         .message = "Incorrect Password: You did not type in the correct password.  Please try "
                    "again."},
        {.what = "pfile.ini missing",
         .name = "Admin",
         .password = "secret",
         .removePfile = true,
         .log = "",
         .message = "PFILE.INI Error: Could not open {app}/data/pfile.ini (A required "
                    "file).  Hallgard will now exit."},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleRig rig;
        rig.fake.writeFile("\\data\\prog.ini", " 1 \r\n");
        if (c.removePfile) {
            ASSERT_TRUE(rig.fake.files().remove("\\data\\pfile.ini").ok());
        }
        rig.start();
        auto& dialog = rig.windows().get<startUpPassForm>();
        auto* combo = ConsoleRig::control<QComboBox>(dialog, "Combo1");
        QTest::keyClicks(combo->lineEdit(), c.name);
        QTest::keyClicks(ConsoleRig::control<QLineEdit>(dialog, "password"), c.password);
        ConsoleRig::control<QPushButton>(dialog, "Command3d1")->click();
        ConsoleRig::settle();

        EXPECT_EQ(rig.adminLog(), c.log);
        std::string expected = c.message;
        if (const auto at = expected.find("{app}"); at != std::string::npos)
            expected.replace(at, 5, rig.appDir());
        EXPECT_EQ(rig.messages(),
                  expected.empty() ? std::vector<std::string>{} : std::vector{expected});
        EXPECT_EQ(rig.ended(), !c.admitted);
        EXPECT_EQ(rig.shown<Main>(), c.admitted);
        EXPECT_FALSE(rig.shown<startup>());
    }
}

TEST_F(LoginTest, WithoutAdministratorsTheConsoleOpensWithoutALogin) {
    rig.fake.writeFile("\\data\\aprefs.ini", "\r\n\r\n");
    rig.start();
    EXPECT_EQ(rig.messages(), std::vector<std::string>{
                                  "No Administrators: You have not assigned any administrators.  "
                                  "I will now open Hallgard without a password."});
    EXPECT_FALSE(rig.shown<startUpPassForm>());
    EXPECT_TRUE(rig.shown<Main>());
    EXPECT_FALSE(rig.ended());
    EXPECT_EQ(rig.adminLog(), "");
}

TEST_F(LoginTest, MissingAdministratorListIsRepairedEmptyThenTheConsoleOpens) {
    ASSERT_TRUE(rig.fake.files().remove("\\data\\aprefs.ini").ok());
    rig.start();
    EXPECT_EQ(rig.messages(),
              (std::vector<std::string>{
                  "Hallgard Pro: A required file is missing.  Click OK to try to repair the "
                  "problem.",
                  "No Administrators: You have not assigned any administrators.  I will now open "
                  "Hallgard without a password."}));
    EXPECT_EQ(rig.file("\\data\\aprefs.ini"), "");
    EXPECT_TRUE(rig.shown<Main>());
}

TEST_F(LoginTest, UnreadableAdministratorListIsNamedAndOpensNothing) {
    rig.failing.fail(fake::FailingFiles::Operation::ReadAll, "\\data\\aprefs.ini", EIO);
    rig.start();
    ASSERT_EQ(rig.messages().size(), 1u);
    EXPECT_NE(rig.messages()[0].find(rig.appDir() + "/data/aprefs.ini could not be read"),
              std::string::npos);
    EXPECT_TRUE(rig.ended());
    EXPECT_FALSE(rig.shown<Main>());
    EXPECT_EQ(rig.file("\\data\\aprefs.ini"), "Admin\r\n");
}

TEST_F(LoginTest, ExitEscAndTheCloseBoxEndTheConsole) {
    const std::vector<std::pair<const char*, std::function<void(startUpPassForm&)>>> ways = {
        {"Exit",
         [](startUpPassForm& d) { ConsoleRig::control<QPushButton>(d, "command3d2")->click(); }},
        {"Esc", [](startUpPassForm& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close box", [](startUpPassForm& d) { d.close(); }},
    };
    for (const auto& [what, close] : ways) {
        SCOPED_TRACE(what);
        ConsoleRig each;
        each.fake.writeFile("\\data\\prog.ini", " 1 \r\n");
        each.start();
        close(each.windows().get<startUpPassForm>());
        EXPECT_TRUE(each.ended());
        EXPECT_FALSE(each.shown<Main>());
        EXPECT_EQ(each.adminLog(), "");
    }
}

TEST_F(LoginTest, TypedNameKeepsItsLetterCaseAndRefusesWhatCodePage1252CannotHold) {
    rig.fake.writeFile("\\data\\aprefs.ini", "Admin\r\nAdministrator\r\n");
    rig.start();
    // No completion from the list: a typed prefix of a listed name stays as typed.
    logIn(QString::fromUtf8("adm\xE2\x82\xAC\xC3\xA9\xE4\xB8\x80"), "x");
    EXPECT_EQ(rig.adminLog(), logged("   - User failed to open administration.  User:  "
                                     "'adm\x80\xE9'"));
    EXPECT_EQ(rig.messages().front(), std::string("Hallgard Pro: ") + kUnrepresentableMessage);
}

TEST_F(LoginTest, HelpOpensAtTheLoginsContext) {
    rig.start();
    QTest::keyClick(&dialog(), Qt::Key_F1);
    EXPECT_EQ(rig.fake.dialogs().helpContexts(), std::vector<int>{420});
}

}  // namespace
}  // namespace hg::testing
