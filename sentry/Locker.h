// Locker: the locker's hub. It holds the run-wide record, the platform and the process lifetime,
// makes each window on first use and keeps it for the run, and owns every flow between the windows:
// the start-up sequence, the logon-prompt check, the login's hand-overs (password changes, group
// choice) and the group application that releases the screen. The run goes through the phases
// that sentry/logic/LockerPhase.h states with their invariants; enter() is the one place the phase
// changes. In the network edition it also decides when the login runs offline (OfflineLogin) and
// when it stops.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "accountstore/LoginDecision.h"
#include "platform/qt/Platform.h"
#include "platform/qt/WindowSet.h"
#include "sentry/LoginContext.h"
#include "sentry/logic/LockerPhase.h"
#include "sentry/logic/Outage.h"
#include "sentry/logic/Routines.h"
#include "serverlink/ServerSettings.h"

namespace hg::serverlink {
class DownloadChain;
}
namespace hg::keeper {
class StoreAccess;
}

namespace hg::sentry {

class Lifetime;
class startup;
class lockScreen;
class bg;
class groupSelect;
class frmCPass;
class frmMustCPass;

class Locker {
public:
    using Windows = WindowSet<startup, lockScreen, bg, groupSelect, frmCPass, frmMustCPass>;

    // `store`: the seam to the store, in this process or through hgkeeper.
    Locker(Platform& platform, RunState& state, Lifetime& lifetime, keeper::StoreAccess& store);
    ~Locker();
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

    // Takes the command line and loads the start-up window, whose load runs the start-up.
    void start();
    Windows& windows() { return windows_; }

    // The group application. With "/Q2" it applies nothing and stays resident; with no group
    // chosen it does nothing. In the program it never returns once it has applied a group. When
    // the restrictions cannot be put in place the screen stays locked and the login dialog says so.
    void applyChosenGroup();
    // Starts the desktop shell unless its window is up or it was started in this run already.
    void startShellIfAbsent();
    LockerPhase phase() const { return phase_; }

private:
    RunKind runKind() const { return runKindOf(state_.commandLine); }
    std::string applicationDirectory() const;
    void makeWindows();
    // The one place the phase changes: a change the phase table does not allow is reported on
    // stderr and not made; nothing leaves Ended.
    void enter(LockerPhase next);
    bool ended() const { return phase_ == LockerPhase::Ended; }

    void runStartup();
    // The networked edition's download of the data files; it shows the login dialog when the last
    // file has arrived, and an error runs the start-up again (or, once due, the login offline).
    void startDownload();
    void onDownloadFailed();
    // The offline login is on, the download has failed for longer than OfflineAfter and the live
    // files are the last whole set; why not goes to stderr.
    bool offlineDue();
    // A note on stderr, each one once per outage.
    void say(const std::string& note);
    // The login against the last whole set, the download tried again in the background.
    void enterOffline();
    void retryInBackground();
    // A download completed while offline: its set is live, and a login the old set admitted that
    // is not yet released starts again.
    void leaveOffline();
    // The logon-prompt check: when a system logon prompt is on screen, write the start-up entry,
    // free the keyboard, close the cover and the login dialog and end. True when the program is
    // ending: the caller returns at once.
    bool logonPromptCheck();
    void writeStartupEntry();

    // The login dialog shown on top and attended; its first load locks the screen onto it.
    void showLogin();
    void bringBackLogin();
    void openPasswordChange();
    void showMustChange();
    void logInAgainAfterChange(const QString& password);
    void afterMustChangeCancelled();
    void afterLogin(LoginVerdict verdict, const std::vector<std::string>& groups);
    // Writes the chosen group's restrictions; false (the reason on stderr) when they are not all
    // in place.
    bool applyRestrictions();
    // The login dialog back, empty, with the message, in place of the group dialog: the screen
    // stays locked and a new login may try again.
    void startLoginAgain(const char* message);
    // The group dialog, loaded (its list is filled before it is ever shown).
    groupSelect& chooser();

    // The dialog that has the user's attention, and the phase it stands for: the input locks
    // follow it.
    void attend(Form& dialog, LockerPhase phase);
    // Shows the dialog on top, makes it active and attends to it, when it can be shown.
    void present(Form& dialog, LockerPhase phase);

    // Ends the program at once (see Lifetime::endNow).
    void end();
    // Ends the program at once without the final work, after handing over to a resident copy.
    void endHandingOver();

    Platform& platform_;
    RunState& state_;
    Lifetime& lifetime_;
    keeper::StoreAccess& store_;
    LockerPhase phase_ = LockerPhase::Starting;
    // The login runs against the last whole set while the data server cannot be reached.
    bool offline_ = false;
    Outage outage_;
    std::set<std::string> said_;
    std::unique_ptr<serverlink::DownloadChain> download_;
    Windows windows_;
};

}  // namespace hg::sentry
