// frmALock: the console lock. The hub hides the main window and calls lock(); only an
// administrator's name and password from the administrator list open it again (unlocked), or
// nothing when no administrator exists. It has no close box, and Esc does nothing; a close by other
// means (the session ending) ends the console (closed).
//
// After three failed attempts in a row each further attempt waits a second longer than the one
// before (at most 30 s) before it is checked, Unlock disabled meanwhile (LoginDelay).
#pragma once

#include "accountstore/LoginDelay.h"
#include "console/ConsoleState.h"
#include "console/logic/FileTrouble.h"
#include "console/windows/AdminLoginControls.h"
#include "platform/qt/Form.h"
#include "platform/qt/Platform.h"

class QPushButton;
class QTimer;

namespace hg::keeper {
class StoreAccess;
}

namespace hg::console {

class frmALock : public Form {
    Q_OBJECT
public:
    // `store`: the administrator login and the files, in this process or through hgkeeper.
    frmALock(Platform& platform, keeper::StoreAccess& store, const ConsoleState& state);

    // Every time the console is locked: both boxes emptied, the administrator list read again and
    // the window shown. With no administrator the console unlocks itself at once.
    void lock();
    // The delay timer's tick: Unlock is enabled again once the wait is over.
    void onDelayTimer();

signals:
    void unlocked();
    void closed();

protected:
    void onLoad() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onCommand3d1Click();
    // A refused attempt (its log line already written): "Invalid Login.", then the wait.
    void refuse();
    void message(const QString& text, const QString& title);
    void tell(const FileTrouble& trouble);
    double now() const;

    Platform& platform_;
    keeper::StoreAccess& store_;
    const ConsoleState& state_;
    AdminLoginControls login_{};
    QPushButton* Command3d1;
    QTimer* delayTimer;
    LoginDelay delay_;
};

}  // namespace hg::console
