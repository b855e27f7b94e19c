#include "sentry/windows/lockScreen.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <cstdio>

#include "accountstore/LoginDelay.h"
#include "keeper/StoreAccess.h"
#include "platform/core/Clock.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/Platform.h"
#include "platform/qt/UiText.h"
#include "sentry/LoginContext.h"
#include "sentry/logic/Routines.h"
#include "serverlink/DownloadChain.h"

namespace hg::sentry {

lockScreen::lockScreen(Platform& platform, keeper::StoreAccess& store, LoginContext& login,
                       LoginDelay& delay)
    : Form({.objectName = "lockScreen",
            .caption = "Hallgard Pro Login",
            .widthTwips = 3675,
            .heightTwips = 2415,
            .border = FormBorder::ToolWindow,
            .closeBox = false}),
      platform_(platform),
      store_(store),
      login_(login),
      delay_(delay) {
    setMouseTracking(true);

    makeLabel(*this, "Label1", "Please log in as a valid user.", 105, 120, 3435, 375);
    makeLabel(*this, "Label3", "Name:", 120, 600, 735, 255);
    userName_ = makeTextBox(*this, "userName", 18, false, 960, 600, 2535, 285);
    makeLabel(*this, "Label4", "Password:", 120, 960, 855, 255);
    password_ = makeTextBox(*this, "password", 18, true, 960, 960, 2535, 285);
    QPushButton* cmdChangePass =
        makeButton(*this, "cmdChangePass", "&Change Password", 600, 1350, 1695, 375);
    Command1_ = makeButton(*this, "Command1", "&Login", 2460, 1350, 1095, 375);
    Label5_ = makeMessageArea(*this, "Label5", "Hallgard Pro", 105, 1830, 3465, 495);
    Label5_->installEventFilter(this);
    setDefaultButton(Command1_);

    const auto refused = [this] { setMessage(kUnrepresentableMessage); };
    guardCodePage(*userName_, refused);
    guardCodePage(*password_, refused);

    Timer1_ = new QTimer(this);
    Timer1_->setObjectName("Timer1");
    Timer1_->setInterval(5000);
    connect(Timer1_, &QTimer::timeout, this, &lockScreen::onTimer1Tick);
    Timer1_->start();

    delayTimer_ = new QTimer(this);
    delayTimer_->setObjectName("delayTimer");
    delayTimer_->setSingleShot(true);
    connect(delayTimer_, &QTimer::timeout, this, &lockScreen::onDelayTimer);

    connect(Command1_, &QPushButton::clicked, this, &lockScreen::onCommand1Click);
    connect(cmdChangePass, &QPushButton::clicked, this, [this] {
        takeBoxes();
        emit changePasswordRequested();
    });
}

void lockScreen::onLoad() {
    emptyBoxes();
    Label5_->setText("Hallgard Pro");
    messageHeld_ = false;
    Timer1_->start();
    centreOnScreen();
}

void lockScreen::onActivate() {
    emit promptCheck();
    if (!isLoaded())
        return;
    emit attended();
    if (!messageHeld_)
        showWelcomeMessage();
    userName_->setFocus();
}

void lockScreen::onUnload() {
    // A closed dialog shows nothing: its welcome message is not read again for the rest of the
    // session.
    Timer1_->stop();
    platform_.desktop.releasePointer();
}

void lockScreen::mouseMoveEvent(QMouseEvent* event) {
    emit promptCheck();
    Form::mouseMoveEvent(event);
}

bool lockScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label5_ && event->type() == QEvent::MouseButtonPress) {
        onTimer1Tick();
        return true;
    }
    return Form::eventFilter(watched, event);
}

void lockScreen::onTimer1Tick() {
    if (waitShown_)
        return;  // the wait's own timer gives the message area back
    messageHeld_ = false;
    showWelcomeMessage();
}

double lockScreen::now() const {
    return platform_.clock.secondsSinceMidnight();
}

void lockScreen::onDelayTimer() {
    const double remaining = delay_.remaining(now());
    Command1_->setEnabled(remaining <= 0);
    if (remaining > 0) {
        setMessage(shown(LoginDelay::waitMessage(remaining)));
        waitShown_ = true;
        // Again when the whole seconds shown change.
        const double untilNext = remaining - (std::ceil(remaining) - 1);
        delayTimer_->start(static_cast<int>(std::ceil(untilNext * 1000)));
        return;
    }
    if (waitShown_) {
        waitShown_ = false;
        onTimer1Tick();
    }
}

void lockScreen::showWelcomeMessage() {
    if (offline_) {
        Label5_->setText(QString::fromLatin1(serverlink::kWorkingOffline));
        return;
    }
    Label5_->setText(shown(readWelcomeMessage(platform_.files)));
}

void lockScreen::setOffline(bool offline) {
    offline_ = offline;
    if (isLoaded() && !messageHeld_ && !waitShown_)
        showWelcomeMessage();
}

void lockScreen::setMessage(const QString& message) {
    Label5_->setText(message);
    messageHeld_ = true;
    Timer1_->start();
}

void lockScreen::emptyBoxes() {
    userName_->clear();
    password_->clear();
}

void lockScreen::takeBoxes() {
    login_.userName = boxText(*userName_);
    login_.password = boxText(*password_);
}

void lockScreen::logInAgainWith(const QString& password) {
    password_->setText(password);
    onCommand1Click();
}

void lockScreen::startAfresh() {
    emptyBoxes();
    userName_->setFocus();
    showWelcomeMessage();
}

void lockScreen::refuseWithoutGroups() {
    setMessage("You do not belong to any groups.  You cannot log in.");
    platform_.desktop.confinePointer(*this);
    emit attended();
}

void lockScreen::onCommand1Click() {
    // Enter, or a login run again, while a wait runs checks nothing.
    if (delay_.remaining(now()) > 0) {
        onDelayTimer();
        return;
    }
    takeBoxes();
    const LoginDecision decision = offline_
                                       ? store_.decideOfflineLogin(login_.userName, login_.password)
                                       : store_.decideLogin(login_.userName, login_.password);
    for (const std::string& problem : decision.problems) {
        std::fprintf(stderr, "hgsentry: %s\n", problem.c_str());
    }

    switch (decision.verdict) {
        case LoginVerdict::Incorrect:
            platform_.desktop.beep();
            emptyBoxes();
            userName_->setFocus();
            delay_.failed(now());
            onDelayTimer();
            return;
        case LoginVerdict::Disabled:
            setMessage("Your account has been disabled.  Please contact an administrator.");
            emptyBoxes();
            return;
        case LoginVerdict::MustChange:
            delay_.accepted();
            emit mustChangePassword();
            return;
        case LoginVerdict::Unchecked:
            // The store could not be asked: nobody passes, and the dialog says why.
            setMessage(kLoginUnchecked);
            emptyBoxes();
            userName_->setFocus();
            return;
        case LoginVerdict::NoGroups:
            emit loggedIn(decision.verdict, decision.groups);
            return;
        default:
            delay_.accepted();
            emit loggedIn(decision.verdict, decision.groups);
            return;
    }
}

}  // namespace hg::sentry
