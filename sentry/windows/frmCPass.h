// frmCPass: the voluntary password change, opened from the login dialog for users listed in
// cpass.ini; others see it close at once, the refusal going to the login dialog's message area.
// A wrong old password is a wrong password of the seat's count (LoginDelay, shared with the login
// dialog): while a wait runs, OK checks nothing and says how long is left.
#pragma once

#include "platform/qt/Form.h"

class QLabel;
class QLineEdit;

namespace hg {
class LoginDelay;
struct Platform;
}  // namespace hg
namespace hg::keeper {
class StoreAccess;
}

namespace hg::sentry {

struct LoginContext;

class frmCPass : public Form {
    Q_OBJECT
public:
    frmCPass(Platform& platform, keeper::StoreAccess& store, LoginContext& login,
             LoginDelay& delay);

    // Closes the dialog when the user may not change the password.
    void permissionCheck();
    void onCommand1Click();

signals:
    // The window became active (and may be used).
    void attended();
    // A message for the login dialog, sent just before this dialog closes.
    void messageForLogin(const QString& message);

protected:
    void onLoad() override;
    void onActivate() override;

private:
    Platform& platform_;
    keeper::StoreAccess& store_;
    LoginContext& login_;
    LoginDelay& delay_;
    QLineEdit* oldPassword_;
    QLineEdit* newPassword_;
    QLineEdit* vPassword_;
    QLabel* Label5_;
};

}  // namespace hg::sentry
