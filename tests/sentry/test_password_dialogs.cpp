// The two password-change dialogs as the user meets them from the login dialog.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include <sys/stat.h>

#include "tests/sentry/LockerRig.h"

namespace hg::testing {
namespace {

constexpr const char* kNotAllowed =
    "You are not allowed to change your password.  Please contact an administrator.";

// Opens the voluntary dialog for the name and password in the login dialog's boxes.
sentry::frmCPass* openChange(LockerRig& rig, const QString& name, const QString& password) {
    // The login dialog's own boxes feed the dialog: the name and password are set there first, and
    // the click on its change button opens the voluntary dialog.
    child<QLineEdit>(rig.login(), "userName")->setText(name);
    child<QLineEdit>(rig.login(), "password")->setText(password);
    child<QPushButton>(rig.login(), "cmdChangePass")->click();
    // Settling lets the queued events run, so the dialog is made and shown before it is looked up.
    LockerRig::settle();
    // ifMade yields the dialog only if it has been created, so callers test for null when the
    // opening may have been refused.
    return rig.locker.windows().ifMade<sentry::frmCPass>();
}

void fill(sentry::frmCPass& dialog, const char* old, const char* fresh, const char* verify) {
    child<QLineEdit>(dialog, "oldPassword")->setText(old);
    child<QLineEdit>(dialog, "newPassword")->setText(fresh);
    child<QLineEdit>(dialog, "vPassword")->setText(verify);
}

TEST(OwnPasswordChangeTest, UsersNotAllowedSeeTheDialogCloseAtOnce) {
    // A listed user who may not change the password and an empty name both meet the same refusal.
    for (const char* name : {"bob", ""}) {
        SCOPED_TRACE(name);
        LockerRig rig;
        rig.start();
        sentry::frmCPass* dialog = openChange(rig, name, "");
        ASSERT_NE(dialog, nullptr);
        // The dialog is created but never shown or loaded; the refusal is reported on the login
        // dialog instead.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(dialog->isLoaded());
        EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), kNotAllowed);
        EXPECT_TRUE(rig.login().isEnabled());
        // Attention goes back to the login dialog, the same as after a completed change.
        EXPECT_EQ(rig.fake.desktop().attentionWindow(), &rig.login());
    }
}

struct OwnCase {
    const char* what;
    const char* old;
    const char* fresh;
    const char* verify;
    const char* message;  // in the dialog; "" when it closed
};

TEST(OwnPasswordChangeTest, RefusalsKeepTheDialogAndTheFiles) {
    const std::vector<OwnCase> cases = {
        {"mismatch", "abc", "new", "New", "The passwords do not match.  Please try again."},
        {"wrong old password", "abd", "new", "new", "Invalid Password."},
    };
    for (const OwnCase& c : cases) {
        SCOPED_TRACE(c.what);
        LockerRig rig;
        rig.start();
        // Only the name matters for opening; the old password is typed into the dialog's own box,
        // so the login's password box can stay empty.
        sentry::frmCPass& dialog = *openChange(rig, "ann", "");
        ASSERT_TRUE(dialog.isVisible());
        // While the dialog is up, the login dialog is disabled.
        EXPECT_FALSE(rig.login().isEnabled());
        fill(dialog, c.old, c.fresh, c.verify);
        child<QPushButton>(dialog, "Command1")->click();
        // Each refusal writes its message into the dialog's label and keeps the dialog open, so
        // the user can try again.
        EXPECT_EQ(labelText(child<QLabel>(dialog, "Label5")), c.message);
        EXPECT_TRUE(dialog.isVisible());
        // pfile.ini must stay byte for byte as the sample: a refusal writes nothing.
        EXPECT_EQ(rig.file("\\data\\pfile.ini"), kSamplePfile);
    }
}

TEST(OwnPasswordChangeTest, AChangeEndsAsThePfilesLastLineWhateverTheOtherLists) {
    LockerRig rig;
    // Listed as disabled and as having to change: neither list matters to this dialog.
    rig.fake.writeFile("\\data\\disable.ini", "ann\r\n");
    rig.fake.writeFile("\\data\\mcpass.ini", "ann\r\n");
    rig.start();
    // The name is typed in mixed case, and the rewritten pfile line still carries it in upper
    // case, so the lookup and the stored name do not depend on case.
    sentry::frmCPass& dialog = *openChange(rig, "Ann", "");
    fill(dialog, "cab", "d", "d");
    child<QPushButton>(dialog, "Command1")->click();
    LockerRig::settle();

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), "Password change complete!");
    EXPECT_TRUE(rig.login().isEnabled());
    EXPECT_EQ(rig.fake.desktop().attentionWindow(), &rig.login());
    const std::string pfile = rig.file("\\data\\pfile.ini");
    // The first ten characters of the sample are ann's old line, going by the order shown in the
    // later rewrite, so ann's entry is removed from the front and appended with its new data at
    // the end.
    EXPECT_EQ(pfile, std::string(kSamplePfile).substr(10) +
                         "ANN\xB5"
                         "2000\r\n");
    // The voluntary change leaves the must-change list untouched.
    EXPECT_EQ(rig.file("\\data\\mcpass.ini"), "ann\r\n");
}

TEST(OwnPasswordChangeTest, CancelAndEscCloseWithoutAChange) {
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        LockerRig rig;
        rig.start();
        sentry::frmCPass& dialog = *openChange(rig, "ann", "");
        fill(dialog, "abc", "d", "d");
        if (escape) {
            // Esc pressed in the verify box closes the dialog the same way the Cancel button does.
            QTest::keyClick(child<QLineEdit>(dialog, "vPassword"), Qt::Key_Escape);
        } else {
            child<QPushButton>(dialog, "Command2")->click();
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(rig.login().isEnabled());
        EXPECT_EQ(rig.file("\\data\\pfile.ini"), kSamplePfile);
    }
}

TEST(OwnPasswordChangeTest, TheDialogOpensEmptyEachTime) {
    LockerRig rig;
    rig.start();
    sentry::frmCPass& dialog = *openChange(rig, "ann", "");
    // A mismatch first leaves a message and filled boxes, so the check below is not met trivially.
    fill(dialog, "abc", "x", "y");
    child<QPushButton>(dialog, "Command1")->click();
    child<QPushButton>(dialog, "Command2")->click();
    // The same dialog object is opened again, which is why the earlier reference is inspected.
    openChange(rig, "ann", "");
    EXPECT_EQ(child<QLineEdit>(dialog, "oldPassword")->text(), "");
    // The label returns to its starting text, not the last message.
    EXPECT_EQ(labelText(child<QLabel>(dialog, "Label5")), "Important messages appear here.");
}

TEST(PasswordDialogsTest, BothDialogsComeUpOnTop) {
    LockerRig rig;
    rig.start();
    openChange(rig, "ann", "");
    // The fake desktop records each window raised to the top, and the tests look for that entry
    // for both dialogs.
    EXPECT_TRUE(rig.fake.desktop().events().contains("topmost frmCPass 1"));
    child<QPushButton>(*rig.locker.windows().ifMade<sentry::frmCPass>(), "Command2")->click();
    // eve is on the must-change list, so her login opens the required dialog rather than the
    // desktop.
    rig.logIn("eve", "abc");
    EXPECT_TRUE(rig.fake.desktop().events().contains("topmost frmMustCPass 1"));
}

TEST(RequiredPasswordChangeTest, TheLoginOpensItInsteadOfTheDesktop) {
    LockerRig rig;
    rig.start();
    rig.logIn("eve", "abc");
    sentry::frmMustCPass* dialog = rig.locker.windows().ifMade<sentry::frmMustCPass>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(rig.login().isVisible());
    EXPECT_EQ(rig.fake.desktop().attentionWindow(), dialog);
    // This dialog asks for no old password, so focus starts in the new-password box.
    EXPECT_TRUE(child<QLineEdit>(*dialog, "newPassword")->hasFocus());

    child<QLineEdit>(*dialog, "newPassword")->setText("d");
    child<QLineEdit>(*dialog, "vPassword")->setText("e");
    child<QPushButton>(*dialog, "Command1")->click();
    EXPECT_EQ(labelText(child<QLabel>(*dialog, "Label2")),
              "Passwords do not match.  Please try again.");
    EXPECT_EQ(rig.file("\\data\\pfile.ini"), kSamplePfile);
    // A mismatch keeps eve on the must-change list and leaves her password as it was.
    EXPECT_EQ(rig.file("\\data\\mcpass.ini"), "dee\r\neve\r\ngus\r\n");
}

TEST(RequiredPasswordChangeTest, TheNewPasswordTakesTheUserStraightOn) {
    LockerRig rig;
    rig.start();
    rig.logIn("eve", "abc");
    sentry::frmMustCPass& dialog = *rig.locker.windows().ifMade<sentry::frmMustCPass>();
    child<QLineEdit>(dialog, "newPassword")->setText("d");
    child<QLineEdit>(dialog, "vPassword")->setText("d");
    child<QPushButton>(dialog, "Command1")->click();

    EXPECT_EQ(rig.file("\\data\\pfile.ini"),
              "ANN\xB5"
              "5880\r\nBOB\xB5"
              "5880\r\nCY\xB5"
              "5880\r\nDEE\xB5"
              "5880\r\n"
              "FAY\xB5"
              "5880\r\nGUS\xB5"
              "5880\r\nEVE\xB5"
              "2000\r\n");
    // A successful change takes eve off the must-change list and keeps the other names in their
    // order.
    EXPECT_EQ(rig.file("\\data\\mcpass.ini"), "dee\r\ngus\r\n");
    // The login ran again with the new password: eve is in Lab alone, so Lab is applied.
    EXPECT_EQ(child<QLineEdit>(rig.login(), "password")->text(), "d");
    EXPECT_EQ(rig.file("\\logs\\locker.txt"),
              "03-02-2000   09:05:03   - 'eve' successfully logged in.\r\n");
    EXPECT_EQ(rig.beeps(), 0);
    // The login carries straight on after the change, with no beep, and the locker goes resident
    // exactly once.
    EXPECT_EQ(rig.lifetime.resident, 1);
    EXPECT_FALSE(dialog.isLoaded());
}

TEST(RequiredPasswordChangeTest, TheKeysStayBlockedWhileTheUserChoosesAGroup) {
    LockerRig rig;
    rig.start();
    // gus's login leads to the group choice once his password has been changed.
    rig.logIn("gus", "abc");
    sentry::frmMustCPass& dialog = *rig.locker.windows().ifMade<sentry::frmMustCPass>();
    child<QLineEdit>(dialog, "newPassword")->setText("d");
    child<QLineEdit>(dialog, "vPassword")->setText("d");
    child<QPushButton>(dialog, "Command1")->click();
    LockerRig::settle();

    EXPECT_TRUE(rig.visible(rig.locker.windows().ifMade<sentry::groupSelect>()));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(rig.login().isVisible());
    // The screen saver keeps running until a group is chosen, which is how the keys stay blocked.
    EXPECT_TRUE(rig.fake.desktop().screenSaverRunning());
    EXPECT_EQ(rig.fake.desktop().attentionWindow(),
              rig.locker.windows().ifMade<sentry::groupSelect>());
}

TEST(RequiredPasswordChangeTest, CancelBringsBackAnEmptyLoginAndTheNextLoginAsksAgain) {
    LockerRig rig;
    rig.start();
    rig.logIn("eve", "abc");
    sentry::frmMustCPass& dialog = *rig.locker.windows().ifMade<sentry::frmMustCPass>();
    child<QLineEdit>(dialog, "newPassword")->setText("d");
    // Cancel discards the partly typed password without checking it.
    child<QPushButton>(dialog, "Command2")->click();
    LockerRig::settle();

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(rig.login().isVisible());
    EXPECT_EQ(child<QLineEdit>(rig.login(), "userName")->text(), "");
    EXPECT_EQ(child<QLineEdit>(rig.login(), "password")->text(), "");
    EXPECT_TRUE(child<QLineEdit>(rig.login(), "userName")->hasFocus());
    EXPECT_EQ(labelText(child<QLabel>(rig.login(), "Label5")), "Welcome to the lab.");
    EXPECT_EQ(rig.file("\\data\\pfile.ini"), kSamplePfile);
    EXPECT_EQ(rig.file("\\data\\mcpass.ini"), "dee\r\neve\r\ngus\r\n");

    // Logging in again with the old password reopens the same dialog object, now emptied.
    rig.logIn("eve", "abc");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(child<QLineEdit>(dialog, "newPassword")->text(), "");
}

TEST(RequiredPasswordChangeTest, APfileThatCannotBeRewrittenKeepsTheUserOnTheList) {
    LockerRig rig;
    // A directory where the new copy would be written: the rewrite fails before the swap.
    ASSERT_EQ(::mkdir((rig.fake.applicationDirectory() + "/data/pfile.tmp").c_str(), 0755), 0);
    rig.start();
    rig.logIn("eve", "abc");
    sentry::frmMustCPass& dialog = *rig.locker.windows().ifMade<sentry::frmMustCPass>();
    child<QLineEdit>(dialog, "newPassword")->setText("d");
    child<QLineEdit>(dialog, "vPassword")->setText("d");
    child<QPushButton>(dialog, "Command1")->click();

    EXPECT_EQ(labelText(child<QLabel>(dialog, "Label2")), "The password could not be changed.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(rig.file("\\data\\pfile.ini"), kSamplePfile);
    EXPECT_EQ(rig.file("\\data\\mcpass.ini"), "dee\r\neve\r\ngus\r\n");
    // Because the rewrite failed, the login never went on and the locker did not go resident.
    EXPECT_EQ(rig.lifetime.resident, 0);
}

}  // namespace
}  // namespace hg::testing
