#include "sentry/Locker.h"

#include <QTimer>

#include <cstdio>

#include "accountstore/AccountStore.h"
#include "accountstore/WholeSet.h"
#include "keeper/StoreAccess.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/Processes.h"
#include "sentry/Lifetime.h"
#include "sentry/windows/bg.h"
#include "sentry/windows/frmCPass.h"
#include "sentry/windows/frmMustCPass.h"
#include "sentry/windows/groupSelect.h"
#include "sentry/windows/lockScreen.h"
#include "sentry/windows/startup.h"
#include "serverlink/DownloadChain.h"

namespace hg::sentry {
namespace {

// Between a failed download and the start-up run again.
constexpr std::chrono::milliseconds kRestartPause{1000};
// Between two downloads tried in the background while the login runs offline: people can log in
// meanwhile, so a room of lockers need not ask a dead server every second.
constexpr std::chrono::milliseconds kBackgroundRetryPause{5000};

// The user gets no desktop when the group's restrictions are not in place.
constexpr const char* kRestrictionsNotApplied =
    "The restrictions could not be applied. Please tell an administrator.";
// Without useServer the locker cannot tell where its data are: it stays locked.
constexpr const char* kSettingsUnreadable = "Settings unreadable. Tell an administrator.";
// Offline a changed password would be lost with the next download.
constexpr const char* kNoPasswordChangeOffline =
    "Passwords cannot be changed while working offline.";
constexpr const char* kNoForcedChangeOffline =
    "You must change your password first.  You cannot log in offline.";
// A login the last whole set admitted is decided again against the set just received.
constexpr const char* kLogInAgain = "The data server answers again.  Please log in again.";

}  // namespace

Locker::Locker(Platform& platform, RunState& state, Lifetime& lifetime, keeper::StoreAccess& store)
    : platform_(platform), state_(state), lifetime_(lifetime), store_(store) {
    makeWindows();
}

Locker::~Locker() = default;

void Locker::makeWindows() {
    windows_.setMaker<startup>([this] {
        auto window = std::make_unique<startup>(platform_);
        QObject::connect(window.get(), &startup::loading, [this] { runStartup(); });
        return window;
    });
    windows_.setMaker<bg>([this] {
        auto window = std::make_unique<bg>(platform_);
        QObject::connect(window.get(), &bg::promptCheck, [this] { logonPromptCheck(); });
        QObject::connect(window.get(), &bg::loginWanted, [this] { bringBackLogin(); });
        return window;
    });
    windows_.setMaker<lockScreen>([this] {
        auto window =
            std::make_unique<lockScreen>(platform_, store_, state_.login, state_.passwordWaits);
        lockScreen* login = window.get();
        QObject::connect(login, &lockScreen::promptCheck, [this] { logonPromptCheck(); });
        QObject::connect(login, &lockScreen::attended,
                         [this, login] { attend(*login, LockerPhase::LoggingIn); });
        QObject::connect(login, &lockScreen::changePasswordRequested,
                         [this] { openPasswordChange(); });
        QObject::connect(login, &lockScreen::mustChangePassword, [this] { showMustChange(); });
        QObject::connect(login, &lockScreen::loggedIn,
                         [this](LoginVerdict verdict, const std::vector<std::string>& groups) {
                             afterLogin(verdict, groups);
                         });
        return window;
    });
    windows_.setMaker<groupSelect>([this] {
        auto window = std::make_unique<groupSelect>(platform_, state_.login);
        groupSelect* chooser = window.get();
        QObject::connect(chooser, &groupSelect::attended,
                         [this, chooser] { attend(*chooser, LockerPhase::ChoosingGroup); });
        QObject::connect(chooser, &groupSelect::applyRequested, [this] { applyChosenGroup(); });
        // Closing the group dialog is the end of the locked run: the locker comes back next time.
        QObject::connect(chooser, &Form::unloaded, [this] { lifetime_.runFinalWork(); });
        return window;
    });
    windows_.setMaker<frmCPass>([this] {
        auto window =
            std::make_unique<frmCPass>(platform_, store_, state_.login, state_.passwordWaits);
        frmCPass* change = window.get();
        QObject::connect(change, &frmCPass::attended,
                         [this, change] { attend(*change, LockerPhase::ChangingPassword); });
        QObject::connect(change, &frmCPass::messageForLogin, [this](const QString& message) {
            windows_.get<lockScreen>().setMessage(message);
        });
        // The change is over: the login dialog under it has the attention again, unless the
        // session's end has closed it already.
        QObject::connect(change, &Form::hidden, [this] {
            lockScreen& login = windows_.get<lockScreen>();
            if (phase_ == LockerPhase::ChangingPassword && login.isVisible())
                present(login, LockerPhase::LoggingIn);
        });
        return window;
    });
    windows_.setMaker<frmMustCPass>([this] {
        auto window = std::make_unique<frmMustCPass>(platform_, store_, state_.login);
        frmMustCPass* change = window.get();
        QObject::connect(change, &frmMustCPass::attended,
                         [this, change] { attend(*change, LockerPhase::MustChange); });
        QObject::connect(change, &frmMustCPass::passwordChosen,
                         [this](const QString& password) { logInAgainAfterChange(password); });
        QObject::connect(change, &frmMustCPass::cancelled, [this] { afterMustChangeCancelled(); });
        return window;
    });
}

std::string Locker::applicationDirectory() const {
    return platform_.processes.applicationDirectory();
}

void Locker::start() {
    state_.commandLine = platform_.processes.commandLine();
    windows_.get<startup>().load();
}

void Locker::enter(LockerPhase next) {
    if (ended())
        return;
    if (!mayFollow(phase_, next)) {
        std::fprintf(stderr, "hgsentry: %s cannot follow %s; the phase stays\n", phaseName(next),
                     phaseName(phase_));
        return;
    }
    if (offline_ && !mayRunOffline(next)) {
        std::fprintf(stderr, "hgsentry: %s cannot run offline; the phase stays\n", phaseName(next));
        return;
    }
    phase_ = next;
}

void Locker::runStartup() {
    enter(LockerPhase::Starting);
    if (runKind() == RunKind::Resident) {
        // Nothing is blocked and no window is shown; this copy only waits for the end of the
        // session and then writes the start-up entry. It does not ask whether another copy runs,
        // but it counts as one: a locker started later while it waits ends at once.
        platform_.processes.anotherCopyRunning();
        lifetime_.armFinalWork([this] { writeStartupEntry(); });
        applyChosenGroup();
        return;
    }

    if (logonPromptCheck())
        return;

    // From here on a failure ends the program silently, unless ending would leave the screen open.
    if (runKind() == RunKind::LogOff) {
        writeStartupEntry();
        platform_.processes.logOff();
        end();
        return;
    }

    if (platform_.processes.anotherCopyRunning()) {
        end();
        return;
    }
    // However this run ends from here on — the session ending at the login dialog included — the
    // locker comes back at the next session start.
    lifetime_.armFinalWork([this] { writeStartupEntry(); });

    state_.shellStarted = false;
    const std::optional<std::string> useServer = readUseServer(platform_.registry);
    if (useServer)
        state_.useServer = *useServer;

    startup& status = windows_.get<startup>();
    status.centreOnScreen();
    platform_.desktop.setScreenSaverRunning(true);
    platform_.desktop.setTopmost(status, true);
    platform_.desktop.confinePointer(status);

    windows_.get<bg>().show();
    if (ended())
        return;

    if (!useServer) {
        // An unreadable or damaged registry must not open the desktop: ending here would leave the
        // session to start it. The screen stays locked and says why.
        std::fprintf(stderr,
                     "hgsentry: useServer cannot be read from HKEY_LOCAL_MACHINE\%s; the screen "
                     "stays locked\n",
                     std::string(kSettingsKey).c_str());
        status.setStatus(kSettingsUnreadable);
        status.show();
        attend(status, LockerPhase::Stuck);
    } else if (state_.useServer != "1") {
        status.hide();
        showLogin();
    } else {
        status.show();
        attend(status, LockerPhase::Downloading);
        startDownload();
    }
}

void Locker::startDownload() {
    if (!download_) {
        // On an installed system the keeper fetches and writes the files (the store's seam).
        download_ = std::make_unique<serverlink::DownloadChain>(
            serverlink::Program::Locker, platform_.sockets, platform_.files, platform_.registry,
            state_.server, store_.download());
        serverlink::DownloadChain* chain = download_.get();
        QObject::connect(chain, &serverlink::DownloadChain::statusChanged,
                         [this](const QString& text) {
                             // Offline the status stays: the background tries are not news.
                             if (!offline_)
                                 windows_.get<startup>().setStatus(text);
                         });
        QObject::connect(chain, &serverlink::DownloadChain::finished, [this] {
            outage_.downloadCompleted();
            said_.clear();
            if (offline_) {
                leaveOffline();
                return;
            }
            startup& status = windows_.get<startup>();
            status.setStatus(QString::fromLatin1(serverlink::kReceivedSuccessfully));
            status.hide();
            showLogin();
        });
        QObject::connect(chain, &serverlink::DownloadChain::failed, [this] { onDownloadFailed(); });
    }
    outage_.downloadStarted(platform_.clock.secondsSinceMidnight());
    if (!download_->start())
        end();  // no serverIP: a start-up error
}

void Locker::onDownloadFailed() {
    outage_.downloadFailed(platform_.clock.secondsSinceMidnight());
    if (offline_) {
        retryInBackground();
        return;
    }
    windows_.get<startup>().setStatus(QString::fromLatin1(serverlink::kLockerError));
    if (offlineDue()) {
        enterOffline();
        return;
    }
    // The start-up runs again, without limit; the pause keeps a server that refuses at once from
    // turning the restarts into a busy loop.
    QTimer::singleShot(kRestartPause, &windows_.get<startup>(), [this] {
        if (!ended())
            runStartup();
    });
}

void Locker::say(const std::string& note) {
    if (!said_.insert(note).second)
        return;
    std::fprintf(stderr, "hgsentry: %s\n", note.c_str());
}

bool Locker::offlineDue() {
    const serverlink::OfflineSettings settings =
        serverlink::readOfflineSettings(platform_.registry);
    if (!settings.enabled)
        return false;
    if (!settings.problem.empty())
        say(settings.problem);
    if (outage_.seconds() <= settings.afterSeconds)
        return false;
    if (store_.throughKeeper()) {
        // hgkeeper checks every login on an installed system, and it has no offline check.
        say("no offline login: logins are checked by hgkeeper");
        return false;
    }
    if (const WholeSetCheck set = checkWholeSet(platform_.files, kDataDirectory); !set.whole) {
        say("no offline login: " + set.why);
        return false;
    }
    return true;
}

void Locker::enterOffline() {
    offline_ = true;
    say("working offline: the download has failed for " +
        std::to_string(static_cast<long>(outage_.seconds())) +
        " seconds; logins are checked against the last whole set");
    startup& status = windows_.get<startup>();
    status.setStatus(QString::fromLatin1(serverlink::kWorkingOffline));
    status.hide();
    windows_.get<lockScreen>().setOffline(true);
    showLogin();
    retryInBackground();
}

void Locker::retryInBackground() {
    QTimer::singleShot(kBackgroundRetryPause, &windows_.get<startup>(), [this] {
        if (ended() || !offline_ || phase_ == LockerPhase::Released)
            return;
        outage_.downloadStarted(platform_.clock.secondsSinceMidnight());
        // Without serverIP there is nothing to try now; the login goes on offline.
        if (!download_->start())
            retryInBackground();
    });
}

void Locker::leaveOffline() {
    offline_ = false;
    say("the data server answers again: logins are checked against the set just received");
    windows_.get<startup>().setStatus(QString::fromLatin1(serverlink::kReceivedSuccessfully));
    windows_.get<lockScreen>().setOffline(false);
    if (const groupSelect* choice = windows_.ifMade<groupSelect>(); choice && choice->isVisible())
        startLoginAgain(kLogInAgain);
}

bool Locker::logonPromptCheck() {
    if (ended())
        return true;
    if (!findLogonPrompt(platform_.desktop))
        return false;
    writeStartupEntry();
    platform_.desktop.setScreenSaverRunning(false);
    windows_.unload<bg, lockScreen>();
    end();
    return true;
}

void Locker::writeStartupEntry() {
    if (const Status ended = store_.endSession(); !ended) {
        std::fprintf(stderr, "hgsentry: the end of the session could not be written: %s\n",
                     ended.error().message.c_str());
    }
}

void Locker::showLogin() {
    lockScreen& login = windows_.get<lockScreen>();
    if (!login.isLoaded()) {
        login.load();
        if (logonPromptCheck())
            return;
        Desktop& desktop = platform_.desktop;
        desktop.setScreenSaverRunning(true);
        desktop.setTopmost(login, true);
        desktop.confinePointer(login);
    }
    present(login, LockerPhase::LoggingIn);
}

void Locker::bringBackLogin() {
    // Before the login dialog has first been shown (the networked edition's download is under way)
    // there is nothing to bring back: a key or a click does not open it early.
    if (atLogin(phase_))
        showLogin();
}

void Locker::openPasswordChange() {
    if (offline_ && !mayRunOffline(LockerPhase::ChangingPassword)) {
        windows_.get<lockScreen>().setMessage(kNoPasswordChangeOffline);
        return;
    }
    frmCPass& change = windows_.get<frmCPass>();
    windows_.get<lockScreen>().openDialog(change);
    if (!change.isVisible())
        return;
    attend(change, LockerPhase::ChangingPassword);
    platform_.desktop.setTopmost(change, true);
    // The check also runs here, not only when the window manager activates the window: a dialog the
    // user may not use never stays open.
    change.permissionCheck();
}

void Locker::showMustChange() {
    if (offline_ && !mayRunOffline(LockerPhase::MustChange)) {
        lockScreen& login = windows_.get<lockScreen>();
        login.startAfresh();
        login.setMessage(kNoForcedChangeOffline);
        return;
    }
    present(windows_.get<frmMustCPass>(), LockerPhase::MustChange);
    windows_.get<lockScreen>().hide();
}

void Locker::logInAgainAfterChange(const QString& password) {
    frmMustCPass& change = windows_.get<frmMustCPass>();
    change.hide();
    // The login runs again with the new password in the box, so the user passes straight on.
    showLogin();
    windows_.get<lockScreen>().logInAgainWith(password);
    // The login asked for another change: that dialog stays.
    if (ended() || phase_ == LockerPhase::MustChange)
        return;
    // The screen stays locked while the login goes on (the group dialog, a refusal): the keys stay
    // blocked and only this dialog closes. The group application releases them when it runs.
    change.unload();
}

void Locker::afterMustChangeCancelled() {
    showLogin();
    windows_.get<lockScreen>().startAfresh();
}

groupSelect& Locker::chooser() {
    groupSelect& dialog = windows_.get<groupSelect>();
    if (!dialog.isLoaded()) {
        dialog.load();
        lifetime_.armFinalWork([this] { writeStartupEntry(); });
    }
    return dialog;
}

void Locker::afterLogin(LoginVerdict verdict, const std::vector<std::string>& groups) {
    groupSelect& choice = chooser();
    choice.offer(groups);
    lockScreen& login = windows_.get<lockScreen>();
    switch (verdict) {
        case LoginVerdict::NoGroups:
            // The group dialog's load took the pointer; the login dialog keeps the user's
            // attention.
            login.refuseWithoutGroups();
            return;
        case LoginVerdict::OneGroup:
            state_.login.chosenGroup = groups.back();
            applyChosenGroup();
            return;
        default:
            present(choice, LockerPhase::ChoosingGroup);
            login.hide();
            return;
    }
}

void Locker::applyChosenGroup() {
    if (runKind() == RunKind::Resident) {
        enter(LockerPhase::Released);
        lifetime_.stayResident();
        return;
    }
    if (state_.login.chosenGroup.empty())
        return;
    if (!applyRestrictions()) {
        startLoginAgain(kRestrictionsNotApplied);
        return;
    }
    // A set that arrives from here on does not end the session it would have refused.
    if (download_)
        download_->stop();
    enter(LockerPhase::Released);

    if (const std::optional<WindowHandle> shell = platform_.desktop.findWindow(kShellWindowTitle)) {
        platform_.desktop.askToClose(*shell);
    }

    windows_.unload<bg, frmCPass, frmMustCPass, startup, lockScreen>();
    if (groupSelect* choice = windows_.ifMade<groupSelect>())
        choice->hide();
    platform_.desktop.setAttentionWindow(nullptr);

    platform_.desktop.setScreenSaverRunning(false);
    if (runKind() == RunKind::HandOver) {
        platform_.processes.start(residentCopyCommand(applicationDirectory()),
                                  ShowState::Minimized);
        endHandingOver();
        return;
    }
    startShellIfAbsent();
    lifetime_.stayResident();
}

bool Locker::applyRestrictions() {
    // The login's own name and password go along: on an installed system the keeper checks them
    // again before it writes anything.
    const LoginContext& login = state_.login;
    const Status applied = store_.applyGroup(login.userName, login.password, login.chosenGroup);
    if (!applied) {
        std::fprintf(stderr, "hgsentry: %s\n", applied.error().message.c_str());
        return false;
    }
    return true;
}

void Locker::startLoginAgain(const char* message) {
    // The cover, the keys and the pointer are kept; the login dialog comes back with the news.
    state_.login.chosenGroup.clear();
    if (groupSelect* choice = windows_.ifMade<groupSelect>())
        choice->hide();
    showLogin();
    lockScreen& login = windows_.get<lockScreen>();
    login.startAfresh();
    login.setMessage(message);
    platform_.desktop.confinePointer(login);
}

void Locker::startShellIfAbsent() {
    if (platform_.desktop.findWindow(kShellWindowTitle) || state_.shellStarted)
        return;
    state_.shellStarted = true;
    platform_.processes.start("Explorer.exe", ShowState::Normal);
}

void Locker::attend(Form& dialog, LockerPhase phase) {
    enter(phase);
    platform_.desktop.setAttentionWindow(&dialog);
}

void Locker::present(Form& dialog, LockerPhase phase) {
    dialog.show();
    if (!dialog.isVisible())
        return;
    dialog.raise();
    dialog.activateWindow();
    attend(dialog, phase);
}

void Locker::end() {
    enter(LockerPhase::Ended);
    lifetime_.endNow();
}

void Locker::endHandingOver() {
    enter(LockerPhase::Ended);
    lifetime_.endWithoutFinalWork();
}

}  // namespace hg::sentry
