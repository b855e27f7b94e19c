#include "console/windows/logsForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <string>

#include "accountstore/AccountStore.h"
#include "accountstore/EventLog.h"
#include "console/logic/FileMessages.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/UiText.h"

namespace hg::console {

namespace {

// One log's frame: where it is, its buttons and what Clear tells.
struct Log {
    LogFile file;
    const char* frame;
    const char* caption;
    int left, top;
    const char* viewName;
    const char* viewCaption;
    const char* clearName;
    const char* clearCaption;
    const char* cleared;       // the message after a Clear
    const char* clearedTitle;  // its title
};

// In tab order: the locker log's frame first, then (after Close) the two out of view.
constexpr Log kLogs[] = {
    {LogFile::Locker, "Frame2", "Hallgard Pro Logs", 112, 45, "viewStartup", "&View",
     "clearStartup", "C&lear", "Logs Cleared.", "Hallgard Pro"},
    {LogFile::Error, "Frame3", "Error Log", 135, 2400, "viewError", "View", "clearError", "Clear",
     "Error Log Cleared.", "Log Cleared"},
    {LogFile::Admin, "Frame1", "Admin Log", 2520, 2520, "viewAdmin", "View", "clearAdmin", "Clear",
     "Administration Log Cleared.", "Log Cleared"},
};

const Log& logOf(LogFile file) {
    for (const Log& log : kLogs) {
        if (log.file == file)
            return log;
    }
    return kLogs[0];
}

}  // namespace

logsForm::logsForm(Platform& platform, Edition edition)
    : Form({.objectName = "logsForm",
            .caption = "Hallgard Logs",
            .widthTwips = 3585,
            .heightTwips = kStandAloneHeight - kTitleAndBorders,
            .border = FormBorder::FixedDialog,
            .helpContext = 380}),
      platform_(platform),
      edition_(edition) {
    QWidget* previous = nullptr;
    auto tabNext = [&](QWidget* control) {
        if (previous != nullptr)
            setTabOrder(previous, control);
        previous = control;
    };
    for (const Log& log : kLogs) {
        const bool locker = log.file == LogFile::Locker;
        QGroupBox* frame =
            makeFrame(*this, log.frame, log.caption, log.left, log.top, locker ? 3360 : 2295, 735);
        QPushButton* viewButton =
            makeButton(*frame, log.viewName, log.viewCaption, 120, 240, 975, 375);
        QPushButton* clearButton =
            makeButton(*frame, log.clearName, log.clearCaption, 1200, 240, 975, 375);
        const LogFile file = log.file;
        connect(viewButton, &QPushButton::clicked, this,
                [this, file] { emit viewRequested(file); });
        connect(clearButton, &QPushButton::clicked, this, [this, file] { clear(file); });
        tabNext(viewButton);
        tabNext(clearButton);
        if (locker) {
            cmdUpdate = makeButton(*frame, "cmdUpdate", "&Update", 2280, 240, 975, 375);
            connect(cmdUpdate, &QPushButton::clicked, this, &logsForm::updateRequested);
            tabNext(cmdUpdate);
            close = makeButton(*this, "close", "&Close", 165, 840, 3255, 375);
            connect(close, &QPushButton::clicked, this, &QWidget::hide);
            tabNext(close);
        }
    }
    lblStatus = makeLabel(*this, "lblStatus", "Hallgard Pro", 165, 1320, 3255, 330);
    setDefaultButton(close);
    setCancelButton(close);
}

void logsForm::setStatus(const QString& text) {
    lblStatus->setText(text);
}

void logsForm::loadAgain() {
    onLoad();
}

void logsForm::onLoad() {
    const bool network = edition_ == Edition::Network;
    setFixedSize(twipsToPixels(3585),
                 twipsToPixels((network ? kNetworkHeight : kStandAloneHeight) - kTitleAndBorders));
    cmdUpdate->setEnabled(network);
    centreOnScreen();
}

void logsForm::onActivate() {
    lblStatus->setText("Hallgard Pro");
}

void logsForm::clear(LogFile file) {
    if (file == LogFile::Locker && edition_ == Edition::Network) {
        emit remoteClearRequested();
        return;
    }
    const Status cleared = clearLog(platform_.files, platform_.clock, file);
    if (!cleared) {
        const Notice notice = troubleNotice(
            platform_.files,
            {FileTrouble::Stage::Writing, std::string(logFilePath(file)), cleared.error()});
        platform_.dialogs.messageBox(QString::fromStdString(notice.text),
                                     QString::fromStdString(notice.title), MessageIcon::Exclamation,
                                     MessageButtons::Ok);
        return;
    }
    const Log& log = logOf(file);
    platform_.dialogs.messageBox(log.cleared, log.clearedTitle, MessageIcon::Information,
                                 MessageButtons::Ok);
}

}  // namespace hg::console
