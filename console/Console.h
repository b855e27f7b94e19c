// Console: the console's hub. It holds the run-wide record, the platform and the ending, makes each
// window on first use and keeps it for the run, and owns every flow between the windows: the
// start-up checks, the login, the main window's commands that open other windows, and the end.
// In the network edition it also runs the download before the start-up checks, the remote locker
// log and the save at the close box, and keeps the run's count of server errors.
#pragma once

#include <memory>

#include "accountstore/AccountStore.h"
#include "console/ConsoleState.h"
#include "console/Ending.h"
#include "console/logic/Deletion.h"
#include "platform/core/PrivateCopies.h"
#include "platform/qt/Platform.h"
#include "platform/qt/WindowSet.h"
#include "serverlink/ServerErrors.h"
#include "serverlink/ServerSettings.h"

namespace hg::keeper {
class StoreAccess;
}
namespace hg::serverlink {
class DownloadChain;
class RemoteLog;
class SaveSequence;
}  // namespace hg::serverlink

namespace hg::console {

class startup;
class startUpPassForm;
class Main;
class about;
class userOrGroupForm;
class newGroupForm;
class groupOpsForm;
class frmCPanel;
class frmStartMenu;
class frmPrograms;
class frmOtherRestrictions;
class progOpsForm;
class logsForm;
class frmCheckDB;
class frmALock;
class frmSaveNetwork;
class newUserForm;
class userOpsForm;

using ConsoleWindows =
    WindowSet<startup, startUpPassForm, Main, about, progOpsForm, logsForm, frmCheckDB, frmALock,
              newUserForm, userOpsForm, frmSaveNetwork, userOrGroupForm, newGroupForm, groupOpsForm,
              frmCPanel, frmStartMenu, frmPrograms, frmOtherRestrictions>;

class Console {
public:
    // `store`: the seam to the store, in this process or through hgkeeper; `platform.files` is
    // its files().
    Console(Platform& platform, ConsoleState& state, Ending& ending, keeper::StoreAccess& store);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Loads the start-up window: the edition, then the start-up checks.
    void start();

    ConsoleWindows& windows() { return windows_; }
    bool ended() const { return ended_; }

private:
    void startDownload();
    void downloadFailed(const QString& description, bool counted);
    // A counted server error: true when it was one too many and the console is ending.
    bool countServerError();
    // The logs window's exchanges with the server, made on first use.
    serverlink::RemoteLog& remoteLog();
    // The close box in the network edition: the data files go to the server, then the console
    // ends.
    void saveToServer();
    void saveFailed(const QString& description, const QString& fileName);
    void runStartupChecks();
    void startWarden();
    void continueFromStartup();
    void showLogin();
    void showMain();
    // On an installed system without an administrator's login (or root) nothing can be changed:
    // the console says so and ends. True when it is ending.
    bool endWithoutLogin();
    // The dialog convention from the main window; the main window is active again once the dialog
    // is hidden, so it reads its lists again.
    void openFromMain(Form& dialog);
    // The group dialogs and the restriction editors: their makers and the main window's commands
    // that open them.
    void makeGroupWindows();
    void connectGroupCommands(Main& main);
    // The dialog convention from an owner, which is made active again once the dialog is hidden.
    void openFrom(Form& owner, Form& dialog);
    // Delete over the main window's selection, then its refresh when the command says so.
    void deleteFromMain(DeleteVariant variant);
    void message(const QString& text, const QString& title = {});
    // A log in the text viewer: View Logs of the main window (`fromLogsWindow` false) or a View of
    // the logs window, each telling a viewer that cannot be started in its own words. On an
    // installed system the logs are the suite's own user's, which only the keeper reads for an
    // administrator: the viewer gets a private copy of the bytes it gave.
    void viewLog(LogFile log, bool fromLogsWindow);
    // Check Database opens beside the main window, which stays usable.
    void showCheckDatabase();
    // The main window (and the start-up window) hidden, the lock shown.
    void lock();
    void end();

    Platform& platform_;
    ConsoleState& state_;
    Ending& ending_;
    keeper::StoreAccess& store_;
    bool ended_ = false;
    // Decided once per start-up from useServer; the logs window and the close box follow it.
    bool networkEdition_ = false;
    serverlink::ErrorCount serverErrors_;
    std::unique_ptr<serverlink::DownloadChain> download_;
    std::unique_ptr<serverlink::RemoteLog> remoteLog_;
    std::unique_ptr<serverlink::SaveSequence> save_;
    // The private copies of the logs shown on an installed system.
    PrivateCopies logCopies_;
    ConsoleWindows windows_;
};

}  // namespace hg::console
