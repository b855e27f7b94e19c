#include "console/windows/frmALock.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>

#include "accountstore/AccountStore.h"
#include "console/logic/AdministratorLogin.h"
#include "console/logic/FileMessages.h"
#include "keeper/StoreAccess.h"
#include "platform/core/Clock.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/UiText.h"

namespace hg::console {

frmALock::frmALock(Platform& platform, keeper::StoreAccess& store, const ConsoleState& state)
    : Form({.objectName = "frmALock",
            .caption = "Enter Password",
            .widthTwips = 2880,
            .heightTwips = 2160,
            .border = FormBorder::FixedDialog,
            .helpContext = 430,
            .closeBox = false}),
      platform_(platform),
      store_(store),
      state_(state) {
    login_ = makeAdminLoginControls(*this,
                                    {.width = 2655,
                                     .promptHeight = 495,
                                     .passwordLabelTop = 960,
                                     .passwordTop = 1200,
                                     .passwordHeight = 315},
                                    [this] { message(kUnrepresentableMessage, {}); });
    Command3d1 = makeButton(*this, "Command3d1", "&Unlock", 120, 1680, 2655, 375);
    setTabOrder(login_.password, Command3d1);
    setDefaultButton(Command3d1);
    delayTimer = new QTimer(this);
    delayTimer->setObjectName("delayTimer");
    delayTimer->setSingleShot(true);
    connect(delayTimer, &QTimer::timeout, this, &frmALock::onDelayTimer);
    connect(Command3d1, &QPushButton::clicked, this, &frmALock::onCommand3d1Click);
}

void frmALock::onLoad() {
    login_.empty();
    centreOnScreen();
}

void frmALock::lock() {
    show();
    raise();
    activateWindow();
    login_.empty();
    login_.Combo1->setFocus();
    const Expected<AdministratorList> names = loadAdministrators(
        store_, [this] { message(kAdministratorsMissingMessage, "Hallgard Pro"); });
    if (!names) {
        // The list cannot be read, so nobody can be told to be an administrator: the lock stays.
        tell({FileTrouble::Stage::Reading, std::string(dataFilePath(DataFile::Administrators)),
              names.error()});
        return;
    }
    login_.offer(names->names);
    if (!names->any) {
        message(kNoAdministratorsMessage, kNoAdministratorsTitle);
        hide();
        emit unlocked();
    }
}

void frmALock::onCommand3d1Click() {
    if (delay_.remaining(now()) > 0)
        return;
    const std::string name = boxText(*login_.Combo1->lineEdit());
    const keeper::Admission admission = store_.admitAdministrator(name, boxText(*login_.password));
    if (!admission.logged)
        tell({FileTrouble::Stage::Writing, std::string(logFilePath(LogFile::Admin)),
              admission.logged.error()});
    const Expected<AdminCheck>& outcome = admission.check;
    if (!outcome) {
        tell({FileTrouble::Stage::Reading, std::string(dataFilePath(DataFile::Administrators)),
              outcome.error()});
        return;
    }
    switch (*outcome) {
        case AdminCheck::NotAdministrator:
        case AdminCheck::WrongPassword:
            refuse();
            return;
        case AdminCheck::PasswordFileMissing:
            // No password can be tried without the file: no guess, so no wait.
            message(QString::fromStdString("Could not open " +
                                           platform_.files.resolve("\\DATA\\PFILE.INI") + "."),
                    "Hallgard Pro");
            return;
        case AdminCheck::Accepted:
            delay_.accepted();
            hide();
            emit unlocked();
            return;
    }
}

void frmALock::refuse() {
    message("Invalid Login.", "Hallgard Pro");
    // The wait runs from the moment the message is answered, when the next attempt can be typed.
    delay_.failed(now());
    onDelayTimer();
}

void frmALock::onDelayTimer() {
    const double remaining = delay_.remaining(now());
    Command3d1->setEnabled(remaining <= 0);
    if (remaining > 0)
        delayTimer->start(static_cast<int>(std::ceil(remaining * 1000)));
}

void frmALock::tell(const FileTrouble& trouble) {
    tellFileTrouble(platform_.dialogs, platform_.files, trouble);
}

double frmALock::now() const {
    return platform_.clock.secondsSinceMidnight();
}

void frmALock::message(const QString& text, const QString& title) {
    platform_.dialogs.messageBox(text, title, MessageIcon::Exclamation, MessageButtons::Ok);
    // The keyboard comes back to the lock, also on a desktop without a window manager to give it.
    if (isVisible())
        activateWindow();
}

void frmALock::closeEvent(QCloseEvent* event) {
    Form::closeEvent(event);
    emit closed();
}

}  // namespace hg::console
