#include "console/windows/startUpPassForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "accountstore/AccountStore.h"
#include "console/logic/AdministratorLogin.h"
#include "console/logic/FileMessages.h"
#include "keeper/StoreAccess.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/UiText.h"

namespace hg::console {

startUpPassForm::startUpPassForm(Platform& platform, keeper::StoreAccess& store,
                                 const ConsoleState& state)
    : Form({.objectName = "startUpPassForm",
            .caption = "Enter Password",
            .widthTwips = 2880,
            .heightTwips = 2160,
            .border = FormBorder::FixedDialog,
            .helpContext = 420}),
      platform_(platform),
      store_(store),
      state_(state) {
    login_ = makeAdminLoginControls(*this,
                                    {.width = 2640,
                                     .promptHeight = 435,
                                     .passwordLabelTop = 1005,
                                     .passwordTop = 1260,
                                     .passwordHeight = 285},
                                    [this] { message(kUnrepresentableMessage, {}); });
    command3d2 = makeButton(*this, "command3d2", "E&xit", 120, 1680, 1215, 375);
    Command3d1 = makeButton(*this, "Command3d1", "&OK", 1545, 1680, 1215, 375);
    setTabOrder(login_.password, Command3d1);
    setTabOrder(Command3d1, command3d2);
    setDefaultButton(Command3d1);
    setCancelButton(command3d2);
    connect(Command3d1, &QPushButton::clicked, this, &startUpPassForm::onCommand3d1Click);
    connect(command3d2, &QPushButton::clicked, this, &QWidget::close);
}

void startUpPassForm::onLoad() {
    login_.empty();
    centreOnScreen();
}

void startUpPassForm::onActivate() {
    // A message box of the list's own repair returns the activation here: the list is being
    // loaded already.
    if (loadingList_)
        return;
    loadingList_ = true;
    loadAdministratorList();
    loadingList_ = false;
}

void startUpPassForm::loadAdministratorList() {
    login_.Combo1->clear();
    login_.Combo1->clearEditText();
    login_.Combo1->setFocus();
    const Expected<AdministratorList> names = loadAdministrators(
        store_, [this] { message(kAdministratorsMissingMessage, "Hallgard Pro"); });
    if (!names) {
        tellFileTrouble(platform_.dialogs, platform_.files,
                        {FileTrouble::Stage::Reading,
                         std::string(dataFilePath(DataFile::Administrators)), names.error()},
                        "Hallgard will now exit.");
        emit refused();
        return;
    }
    login_.offer(names->names);
    if (!names->any) {
        message(kNoAdministratorsMessage, kNoAdministratorsTitle);
        hide();
        emit admitted();
    }
}

void startUpPassForm::onCommand3d1Click() {
    const std::string name = boxText(*login_.Combo1->lineEdit());
    const keeper::Admission admission = store_.admitAdministrator(name, boxText(*login_.password));
    if (!admission.logged)
        tellFileTrouble(platform_.dialogs, platform_.files,
                        {FileTrouble::Stage::Writing, std::string(logFilePath(LogFile::Admin)),
                         admission.logged.error()});
    const Expected<AdminCheck>& outcome = admission.check;
    if (!outcome) {
        tellFileTrouble(platform_.dialogs, platform_.files,
                        {FileTrouble::Stage::Reading,
                         std::string(dataFilePath(DataFile::Administrators)), outcome.error()},
                        "Hallgard will now exit.");
        emit refused();
        return;
    }
    switch (*outcome) {
        case AdminCheck::NotAdministrator:
            message("You are not an administrator, so you can't use Hallgard Administration.",
                    "Not an Admin");
            emit refused();
            return;
        case AdminCheck::PasswordFileMissing:
            message(QString::fromStdString("Could not open " +
                                           platform_.files.resolve("\\DATA\\PFILE.INI") +
                                           " (A required file).  Hallgard will now exit."),
                    "PFILE.INI Error");
            emit refused();
            return;
        case AdminCheck::WrongPassword:
            message("You did not type in the correct password.  Please try again.",
                    "Incorrect Password");
            emit refused();
            return;
        case AdminCheck::Accepted:
            hide();
            emit admitted();
            return;
    }
}

void startUpPassForm::message(const QString& text, const QString& title) {
    platform_.dialogs.messageBox(text, title, MessageIcon::Exclamation, MessageButtons::Ok);
}

void startUpPassForm::closeEvent(QCloseEvent* event) {
    Form::closeEvent(event);
    emit closed();
}

}  // namespace hg::console
