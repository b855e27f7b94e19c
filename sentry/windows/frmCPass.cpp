#include "sentry/windows/frmCPass.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "accountstore/AccountStore.h"
#include "accountstore/LoginDelay.h"
#include "accountstore/PasswordChange.h"
#include "keeper/StoreAccess.h"
#include "platform/core/Clock.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/Platform.h"
#include "platform/qt/UiText.h"
#include "sentry/LoginContext.h"

namespace hg::sentry {

frmCPass::frmCPass(Platform& platform, keeper::StoreAccess& store, LoginContext& login,
                   LoginDelay& delay)
    : Form({.objectName = "frmCPass",
            .caption = "Change Password",
            .widthTwips = 3975,
            .heightTwips = 2595,
            .border = FormBorder::ToolWindow,
            .closeBox = false}),
      platform_(platform),
      store_(store),
      login_(login),
      delay_(delay) {
    makeLabel(*this, "Label1", "To change your password, fill in the boxes below.", 120, 120, 3855,
              255);
    makeLabel(*this, "Label2", "Old Password:", 120, 480, 1215, 255);
    oldPassword_ = makeTextBox(*this, "oldPassword", 18, true, 1440, 480, 2415, 285);
    makeLabel(*this, "Label3", "New Password:", 120, 840, 1215, 255);
    newPassword_ = makeTextBox(*this, "newPassword", 18, true, 1440, 840, 2415, 285);
    makeLabel(*this, "Label4", "Verify:", 120, 1200, 1215, 255);
    vPassword_ = makeTextBox(*this, "vPassword", 18, true, 1440, 1200, 2415, 285);
    QPushButton* Command2 = makeButton(*this, "Command2", "&Cancel", 1440, 1680, 1095, 375);
    QPushButton* Command1 = makeButton(*this, "Command1", "&OK", 2760, 1680, 1095, 375);
    Label5_ =
        makeMessageArea(*this, "Label5", "Important messages appear here.", 120, 2160, 3735, 375);
    setDefaultButton(Command1);
    setCancelButton(Command2);

    for (QLineEdit* box : {oldPassword_, newPassword_, vPassword_}) {
        guardCodePage(*box, [this] { Label5_->setText(kUnrepresentableMessage); });
    }

    connect(Command1, &QPushButton::clicked, this, &frmCPass::onCommand1Click);
    connect(Command2, &QPushButton::clicked, this, &frmCPass::unload);
}

void frmCPass::onLoad() {
    for (QLineEdit* box : {oldPassword_, newPassword_, vPassword_}) box->clear();
    Label5_->setText("Important messages appear here.");
    centreOnScreen();
}

void frmCPass::onActivate() {
    if (!isLoaded())
        return;
    emit attended();
    platform_.desktop.setTopmost(*this, true);
    permissionCheck();
}

void frmCPass::permissionCheck() {
    if (login_.userName.empty())
        unload();
    const Expected<bool> allowed =
        hasName(platform_.files, DataFile::MayChangePassword, login_.userName);
    if (!allowed)
        std::fprintf(stderr, "hgsentry: %s\n", allowed.error().message.c_str());
    if (!allowed || !*allowed) {
        emit messageForLogin(
            "You are not allowed to change your password.  Please contact an administrator.");
        unload();
    }
}

void frmCPass::onCommand1Click() {
    const double now = platform_.clock.secondsSinceMidnight();
    if (const double remaining = delay_.remaining(now); remaining > 0) {
        Label5_->setText(shown(LoginDelay::waitMessage(remaining)));
        return;
    }
    const PasswordChangeOutcome outcome = store_.changeOwnPassword(
        login_.userName, boxText(*oldPassword_), boxText(*newPassword_), boxText(*vPassword_));
    if (!outcome.problem.empty())
        std::fprintf(stderr, "hgsentry: %s\n", outcome.problem.c_str());
    switch (outcome.result) {
        case PasswordChangeResult::Mismatch:
            Label5_->setText("The passwords do not match.  Please try again.");
            return;
        case PasswordChangeResult::WrongOldPassword:
            delay_.failed(now);
            Label5_->setText("Invalid Password.");
            return;
        case PasswordChangeResult::Failed:
            Label5_->setText("The password could not be changed.");
            return;
        case PasswordChangeResult::Changed:
            delay_.accepted();
            emit messageForLogin("Password change complete!");
            unload();
            return;
    }
}

}  // namespace hg::sentry
