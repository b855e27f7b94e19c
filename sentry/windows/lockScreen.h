// lockScreen: the login dialog. It takes a name and a password, runs the login decision, shows the
// refusals it can show itself, and reports a login that goes on (a forced password change, the
// user's groups) to its owner; it also shows the welcome message and asks for the voluntary
// password change.
//
// Guessing is slowed (LoginDelay, one count for the seat, shared with the password change): after
// three wrong passwords in a row each further attempt waits a second longer than the one before,
// at most 30 s, Login disabled meanwhile and the seconds left shown in the message area. A login
// that goes on (to the group, the group choice or the forced change) starts the count again; a
// refusal of a right password (disabled, no group) neither counts nor starts it again.
//
// Offline (the network edition's data server cannot be reached; its owner decides when): the
// login is checked against the last whole set and logged as offline, and the message area shows
// "Working offline: the data server cannot be reached." where it would show the welcome message.
#pragma once

#include <string>
#include <vector>

#include "accountstore/LoginDecision.h"
#include "platform/qt/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace hg {
class LoginDelay;
struct Platform;
}  // namespace hg
namespace hg::keeper {
class StoreAccess;
}

namespace hg::sentry {

struct LoginContext;

// When the store cannot be asked whether a login is right (hgkeeper missing or failing).
inline constexpr const char* kLoginUnchecked =
    "The login could not be checked. Please tell an administrator.";

class lockScreen : public Form {
    Q_OBJECT
public:
    lockScreen(Platform& platform, keeper::StoreAccess& store, LoginContext& login,
               LoginDelay& delay);

    // The first line of welcome.ini into the message area (offline: the offline status).
    void showWelcomeMessage();
    // A message for the user; it stays until the next tick of Timer1 replaces it with the welcome
    // message, whatever becomes active in between.
    void setMessage(const QString& message);
    // The login (the Login button, or Enter in the dialog).
    void onCommand1Click();
    void onTimer1Tick();
    // The wait's timer: the seconds left shown again, Login enabled once the wait is over.
    void onDelayTimer();
    // The login again with this password in the box (after a forced change).
    void logInAgainWith(const QString& password);
    // Empty boxes, the focus in the name box and the welcome message: a new login.
    void startAfresh();
    // "You do not belong to any groups": the dialog keeps the user's attention.
    void refuseWithoutGroups();
    // Whether logins are checked offline. The message area follows unless a message is held.
    void setOffline(bool offline);
    bool offline() const { return offline_; }

signals:
    // Look for a system logon prompt now; when one is up the owner ends the program and unloads
    // this window.
    void promptCheck();
    // The window has the user's attention (it became the active window).
    void attended();
    void changePasswordRequested();
    void mustChangePassword();
    // Logged in (the verdict is NoGroups, OneGroup or SeveralGroups) with these groups.
    void loggedIn(hg::LoginVerdict verdict, const std::vector<std::string>& groups);

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void emptyBoxes();
    void takeBoxes();

    double now() const;

    Platform& platform_;
    keeper::StoreAccess& store_;
    LoginContext& login_;
    LoginDelay& delay_;
    QLineEdit* userName_;
    QLineEdit* password_;
    QPushButton* Command1_;
    QLabel* Label5_;
    QTimer* Timer1_;
    QTimer* delayTimer_;
    bool messageHeld_ = false;
    bool waitShown_ = false;
    bool offline_ = false;
};

}  // namespace hg::sentry
