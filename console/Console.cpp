/*
 * Drives the administration console's run from start to end. The constructor registers a maker for
 * each window with the window set and wires that window's signals to the flows here, so a window
 * is built only when something first fetches it. start reads the edition: the network edition
 * shows the start-up window and runs the download chain, whose finish leads into the start-up
 * checks, while the stand-alone edition runs the checks at once. The checks end the run, show the
 * login, or wait for Continue, which reads the delete setting and shows the main window. Every
 * exit goes through end, and asynchronous handlers test ended_ before they go on.
 */
#include "console/Console.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include <QTimer>

#include "accountstore/EventLog.h"
#include "accountstore/Text.h"
#include "console/logic/FileMessages.h"
#include "console/logic/SettingFiles.h"
#include "console/logic/StartupChecks.h"
#include "console/windows/Main.h"
#include "console/windows/about.h"
#include "console/windows/frmALock.h"
#include "console/windows/frmCPanel.h"
#include "console/windows/frmCheckDB.h"
#include "console/windows/frmOtherRestrictions.h"
#include "console/windows/frmPrograms.h"
#include "console/windows/frmSaveNetwork.h"
#include "console/windows/frmStartMenu.h"
#include "console/windows/groupOpsForm.h"
#include "console/windows/logsForm.h"
#include "console/windows/newGroupForm.h"
#include "console/windows/newUserForm.h"
#include "console/windows/progOpsForm.h"
#include "console/windows/startUpPassForm.h"
#include "console/windows/startup.h"
#include "console/windows/userOpsForm.h"
#include "console/windows/userOrGroupForm.h"
#include "keeper/StoreAccess.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Processes.h"
#include "platform/qt/UiText.h"
#include "serverlink/DownloadChain.h"
#include "serverlink/RemoteLog.h"
#include "serverlink/SaveSequence.h"
#include "serverlink/ServerSettings.h"

namespace hg::console {

namespace {

// Ends with an open bracket: start appends the store's error message and the closing words to it.
constexpr const char* kKeeperUnreachable =
    "Hallgard Administration cannot reach hgkeeper, the program that keeps this installation's "
    "files (";
// Shown by endWithoutLogin whenever the store reports that nothing may be changed.
constexpr const char* kNoAdministratorLogin =
    "On this installed system Hallgard Administration changes nothing without an administrator's "
    "name and password.  Run it as root, or turn on the administrator password at start "
    "(Preferences).";

// Between a failed download and its next attempt: a server that refuses at once, or a data
// directory that cannot be written, must not turn the restarts into a busy loop.
constexpr std::chrono::milliseconds kRestartPause{250};

}  // namespace

// Only registers makers and connections here; get makes a window on its first use, and ifMade
// returns null for one not yet made. Every lambda captures this. windows_ is the last member
// declared, so it is destroyed first, before the members those lambdas use.
Console::Console(Platform& platform, ConsoleState& state, Ending& ending,
                 keeper::StoreAccess& store)
    : platform_(platform),
      state_(state),
      ending_(ending),
      store_(store),
      windows_([this](Form& window) {
          QObject::connect(&window, &Form::helpRequested, &window,
                           [this](int context) { platform_.dialogs.showHelp(context); });
      }) {
    windows_.setMaker<startup>([this] {
        auto window = std::make_unique<startup>();
        // Continue leads to continueFromStartup, which checks the login, logs the opening and
        // shows the main window.
        QObject::connect(window.get(), &startup::continueClicked, window.get(),
                         [this] { continueFromStartup(); });
        // Closing the start-up window also closes any open help before the run ends.
        QObject::connect(window.get(), &startup::closed, window.get(), [this] {
            platform_.dialogs.quitHelp();
            end();
        });
        // Ticks reach the download chain only once one exists; in the stand-alone edition
        // download_ stays null and each tick is dropped.
        QObject::connect(window.get(), &startup::watchdogTicked, window.get(),
                         [this](const QString& status) {
                             if (download_)
                                 download_->watchdogTick(status);
                         });
        return window;
    });
    windows_.setMaker<startUpPassForm>([this] {
        auto window = std::make_unique<startUpPassForm>(platform_, store_, state_);
        // A good login shows the main window through showMain's checks; a refusal or a closed
        // login window ends the run.
        QObject::connect(window.get(), &startUpPassForm::admitted, window.get(),
                         [this] { showMain(); });
        QObject::connect(window.get(), &startUpPassForm::refused, window.get(), [this] { end(); });
        QObject::connect(window.get(), &startUpPassForm::closed, window.get(), [this] { end(); });
        return window;
    });
    windows_.setMaker<Main>([this] {
        auto window = std::make_unique<Main>(platform_, state_);
        Main* main = window.get();
        // Each command opens its dialog with the main window as owner, and get makes the dialog on
        // its first use.
        QObject::connect(main, &Main::aboutRequested, main,
                         [this] { openFromMain(windows_.get<about>()); });
        QObject::connect(main, &Main::newUserRequested, main,
                         [this] { openFromMain(windows_.get<newUserForm>()); });
        // Paste opens the new-user dialog, then puts the pasted text in as the name.
        QObject::connect(main, &Main::pasteRequested, main, [this](const QString& text) {
            newUserForm& dialog = windows_.get<newUserForm>();
            openFromMain(dialog);
            dialog.putName(text);
        });
        QObject::connect(main, &Main::openUserRequested, main,
                         [this] { openFromMain(windows_.get<userOpsForm>()); });
        QObject::connect(main, &Main::deleteRequested, main,
                         [this](DeleteVariant variant) { deleteFromMain(variant); });
        QObject::connect(main, &Main::endRequested, main, [this] { end(); });
        connectGroupCommands(*main);
        QObject::connect(main, &Main::preferencesRequested, main,
                         [this] { openFromMain(windows_.get<progOpsForm>()); });
        QObject::connect(main, &Main::logsRequested, main,
                         [this] { openFromMain(windows_.get<logsForm>()); });
        QObject::connect(main, &Main::logViewRequested, main,
                         [this] { viewLog(LogFile::Locker, false); });
        QObject::connect(main, &Main::checkDatabaseRequested, main,
                         [this] { showCheckDatabase(); });
        QObject::connect(main, &Main::lockRequested, main, [this] { lock(); });
        // In the network edition the close box does not end at once: saveToServer sends the data
        // files, and the sequence's finished signal ends the run.
        QObject::connect(main, &Main::closeBoxUsed, main, [this] {
            if (networkEdition_)
                saveToServer();
            else
                end();
        });
        return window;
    });
    windows_.setMaker<about>([] { return std::make_unique<about>(); });
    makeGroupWindows();
    windows_.setMaker<progOpsForm>(
        [this] { return std::make_unique<progOpsForm>(platform_, state_); });
    windows_.setMaker<logsForm>([this] {
        // networkEdition_ is read once, when the logs window is first made, not each time it is
        // shown.
        auto window =
            std::make_unique<logsForm>(platform_, networkEdition_ ? logsForm::Edition::Network
                                                                  : logsForm::Edition::StandAlone);
        QObject::connect(window.get(), &logsForm::viewRequested, window.get(),
                         [this](LogFile log) { viewLog(log, true); });
        // Update and remote clear both go to the remote log, which is made on the first request.
        QObject::connect(window.get(), &logsForm::updateRequested, window.get(),
                         [this] { remoteLog().fetch(); });
        QObject::connect(window.get(), &logsForm::remoteClearRequested, window.get(),
                         [this] { remoteLog().clear(); });
        return window;
    });
    windows_.setMaker<frmSaveNetwork>([] { return std::make_unique<frmSaveNetwork>(); });
    windows_.setMaker<frmCheckDB>([this] {
        auto window = std::make_unique<frmCheckDB>(platform_);
        // Removed users leave the main window's list at once when it is in use.
        QObject::connect(window.get(), &frmCheckDB::checked, window.get(), [this] {
            // ifMade keeps a check from building the main window just to refresh it; a hidden or
            // disabled main window is not refreshed.
            Main* main = windows_.ifMade<Main>();
            if (main != nullptr && main->isVisible() && main->isEnabled())
                main->refresh();
        });
        return window;
    });
    windows_.setMaker<frmALock>([this] {
        auto window = std::make_unique<frmALock>(platform_, store_, state_);
        // Unlocking goes through showMain, so the login check still applies; closing the lock
        // window hides the main window and ends the run.
        QObject::connect(window.get(), &frmALock::unlocked, window.get(), [this] { showMain(); });
        QObject::connect(window.get(), &frmALock::closed, window.get(), [this] {
            if (Main* main = windows_.ifMade<Main>())
                main->hide();
            end();
        });
        return window;
    });
    windows_.setMaker<newUserForm>(
        [this] { return std::make_unique<newUserForm>(platform_, state_); });
    windows_.setMaker<userOpsForm>(
        [this] { return std::make_unique<userOpsForm>(platform_, state_); });
}

Console::~Console() = default;

void Console::start() {
    // Set before anything else, because startWarden and viewLog build paths on it.
    state_.applicationDirectory = platform_.processes.applicationDirectory();
    // On an installed system nothing works without the keeper: the console says why and ends.
    if (const Status ready = store_.ready(); !ready) {
        message(shown(kKeeperUnreachable + ready.error().message + ").  Hallgard will now exit."),
                "Hallgard Pro");
        end();
        return;
    }
    // The start-up window is made here on its first use; load fills it before the edition decides
    // how it is shown.
    startup& window = windows_.get<startup>();
    window.load();
    // Read into the shared server record, which the download chain and the remote log are also
    // given; it decides the edition once per start.
    state_.server.useServer = serverlink::readSetting(platform_.registry, serverlink::kUseServer);
    const serverlink::ConsoleEdition edition =
        serverlink::consoleEditionOf(state_.server.useServer);
    networkEdition_ = edition == serverlink::ConsoleEdition::Network;
    // Network edition: the start-up checks wait for the download, and its finished handler runs
    // them.
    if (networkEdition_) {
        window.showNetworkEdition();
        window.centreOnScreen();
        window.show();
        startDownload();
        return;
    }
    // Stand-alone: only the StandAloneZero edition sets this status line, and the checks then run
    // at once.
    if (edition == serverlink::ConsoleEdition::StandAloneZero)
        window.setStatus("Hallgard Pro");
    runStartupChecks();
}

void Console::startDownload() {
    // The chain is made and connected once and then kept, so each restart after a failure calls
    // start on the same object and its signals are never connected twice.
    if (!download_) {
        // On an installed system the keeper fetches and writes the files (the store's seam).
        download_ = std::make_unique<serverlink::DownloadChain>(
            serverlink::Program::Console, platform_.sockets, platform_.files, platform_.registry,
            state_.server, store_.download());
        serverlink::DownloadChain* chain = download_.get();
        QObject::connect(chain, &serverlink::DownloadChain::statusChanged, chain,
                         [this](const QString& text) { windows_.get<startup>().setStatus(text); });
        QObject::connect(chain, &serverlink::DownloadChain::failed, chain,
                         [this](const QString& description, bool counted) {
                             downloadFailed(description, counted);
                         });
        // The checks may end the run (a missing settings file, for one), so the window is enabled
        // only while ended_ is still false.
        QObject::connect(chain, &serverlink::DownloadChain::finished, chain, [this] {
            runStartupChecks();
            if (ended_)
                return;
            startup& window = windows_.get<startup>();
            window.setStatus(QString::fromLatin1(serverlink::kReceivedSuccessfully));
            window.enableContinue();
        });
    }
    download_->start();
}

void Console::downloadFailed(const QString& description, bool counted) {
    // An uncounted failure always restarts; a counted one restarts only when countServerError has
    // not ended the run.
    if (counted && countServerError())
        return;
    startup& window = windows_.get<startup>();
    window.setStatus(serverlink::restartingText(description));
    // The window's load step again: the whole download from the first file, serverIP read afresh.
    QTimer::singleShot(kRestartPause, &window, [this] {
        if (!ended_)
            startDownload();
    });
}

// One count for the run, shared by the download and the remote log, so failures in either add
// toward the same limit. When add reports the limit, the download is stopped so it cannot restart,
// the user is asked about changing server, and the run ends.
bool Console::countServerError() {
    if (!serverErrors_.add())
        return false;
    if (download_)
        download_->stop();
    serverlink::askToChangeServer(platform_.dialogs, platform_.processes);
    end();
    return true;
}

serverlink::RemoteLog& Console::remoteLog() {
    // Made and connected once; later calls return the same log, so its status and failures keep
    // going to the one logs window.
    if (!remoteLog_) {
        remoteLog_ = std::make_unique<serverlink::RemoteLog>(platform_.sockets, platform_.files,
                                                             state_.server);
        serverlink::RemoteLog* log = remoteLog_.get();
        QObject::connect(log, &serverlink::RemoteLog::statusChanged, log,
                         [this](const QString& text) { windows_.get<logsForm>().setStatus(text); });
        QObject::connect(log, &serverlink::RemoteLog::failed, log,
                         [this](const QString& description) {
                             // A counted failure here ends the run at the limit, as a download
                             // failure does; below the limit the logs window is set up again.
                             if (countServerError())
                                 return;
                             logsForm& window = windows_.get<logsForm>();
                             window.setStatus(serverlink::restartingText(description));
                             // Set up again; nothing is retried.
                             window.loadAgain();
                         });
    }
    return *remoteLog_;
}

void Console::saveToServer() {
    frmSaveNetwork& window = windows_.get<frmSaveNetwork>();
    // A fresh sequence replaces any earlier one each time this runs; destroying the old object
    // drops its connections with it.
    save_ = std::make_unique<serverlink::SaveSequence>(platform_.sockets, platform_.files);
    serverlink::SaveSequence* save = save_.get();
    QObject::connect(save, &serverlink::SaveSequence::statusChanged, save,
                     [&window](const QString& text) { window.setStatus(text); });
    QObject::connect(save, &serverlink::SaveSequence::progressChanged, save,
                     [&window](int percent) { window.setProgress(percent); });
    QObject::connect(save, &serverlink::SaveSequence::finished, save, [this] { end(); });
    QObject::connect(save, &serverlink::SaveSequence::failed, save,
                     [this](const QString& description, const QString& fileName) {
                         saveFailed(description, fileName);
                     });
    window.show();
    // The address comes from the same shared server record the download chain was given.
    save->start(state_.server.serverIP);
}

void Console::saveFailed(const QString& description, const QString& fileName) {
    // The server keeps the files sent before this one; this one and those after it keep their old
    // copies there, which the next start of either program would fetch over this computer's.
    const MessageAnswer answer = platform_.dialogs.messageBox(
        fileName + " could not be sent to the Hallgard Pro Server (" + description +
            ").  The files before it were sent; " + fileName +
            " and the files after it were not, so the server still has their old contents.  Do "
            "you want to try again?",
        "Hallgard Pro", MessageIcon::Exclamation, MessageButtons::YesNo, MessageAnswer::Yes);
    // Yes is the default answer and asks the same sequence to retry; No ends the run without
    // sending the remaining files.
    if (answer == MessageAnswer::Yes)
        save_->retry();
    else
        end();
}

void Console::runStartupChecks() {
    startup& window = windows_.get<startup>();
    // Hidden while the decision is made, so a path that ends shows nothing; only WaitForContinue
    // shows it again, at the end.
    window.centreOnScreen();
    window.hide();
    // The decision depends on the data files and the command line.
    const StartupDecision decision =
        decideStartup(platform_.files, platform_.processes.commandLine());
    switch (decision.step) {
        case StartupStep::SkipChecks:
            // Nothing is shown after the switch, so nothing is left running either.
            startWarden();
            end();
            return;
        case StartupStep::WardenOnly:
            startWarden();
            end();
            return;
        case StartupStep::ProgIniMissing: {
            // As the message promises, the file is written with 1 and the run ends; a write error
            // is reported first, and the run still ends.
            message(QString::fromStdString(
                        "A required file, " + platform_.files.resolve("\\DATA\\PROG.INI") +
                        ", is missing.  Click OK to create a new file and exit the program."),
                    "Hallgard Pro");
            const Status created = writeNumberFile(platform_.files, DataFile::AskPassword, 1);
            if (!created) {
                tellFileTrouble(
                    platform_.dialogs, platform_.files,
                    {FileTrouble::Stage::Writing, std::string(dataFilePath(DataFile::AskPassword)),
                     created.error()});
            }
            end();
            return;
        }
        case StartupStep::ProgIniDamaged:
            // A settings file that cannot be read is reported with an exit notice, and the run
            // ends.
            tellFileTrouble(platform_.dialogs, platform_.files,
                            {FileTrouble::Stage::Reading,
                             std::string(dataFilePath(DataFile::AskPassword)), decision.problem},
                            "Hallgard will now exit.");
            end();
            return;
        case StartupStep::AskPassword:
        case StartupStep::WaitForContinue:
            break;
    }
    // Kept in the shared record whichever of the two steps was chosen.
    state_.askPassword = decision.askPassword;
    // Asking for a password goes straight to the login; otherwise the start-up window is shown and
    // waits for Continue.
    if (decision.step == StartupStep::AskPassword) {
        showLogin();
        return;
    }
    window.show();
}

void Console::startWarden() {
    // A failed start is only written to standard error and never stops the caller, which ends the
    // run next.
    if (!platform_.processes.start(state_.applicationDirectory + "\\hgwarden.exe",
                                   ShowState::Normal)) {
        std::fputs("hgconsole: hgwarden could not be started (is it installed?); going on\n",
                   stderr);
    }
}

void Console::continueFromStartup() {
    // The login check comes first, so nothing is logged or created on a system where nothing may
    // be changed.
    if (endWithoutLogin())
        return;
    const Status logged =
        appendLog(platform_.files, platform_.clock, LogFile::Admin, logmsg::adminOpened());
    // A failure to append the opening entry is reported but does not stop the start.
    if (!logged)
        tellFileTrouble(platform_.dialogs, platform_.files,
                        {FileTrouble::Stage::Writing, std::string(logFilePath(LogFile::Admin)),
                         logged.error()});
    Expected<std::string> setting = readConfirmDelete(platform_.files);
    // Only a missing file is recreated, with 1, and then read again; any other read error, or a
    // second failed read, falls through to the default below.
    if (!setting && setting.error().kind == IoError::Kind::NotFound) {
        message(QString::fromStdString(
                    "A required file, " + platform_.files.resolve("\\DATA\\DELETE.INI") +
                    ", is missing.  Click OK to create a new file and try to continue."),
                "Hallgard Pro");
        const Status created = writeNumberFile(platform_.files, DataFile::ConfirmDelete, 1);
        if (!created) {
            tellFileTrouble(platform_.dialogs, platform_.files,
                            {FileTrouble::Stage::Writing,
                             std::string(dataFilePath(DataFile::ConfirmDelete)), created.error()});
        }
        setting = readConfirmDelete(platform_.files);
    }
    if (setting) {
        state_.confirmDelete = *setting;
    } else {
        // Without the file Delete asks first, the careful way.
        tellFileTrouble(platform_.dialogs, platform_.files,
                        {FileTrouble::Stage::Reading,
                         std::string(dataFilePath(DataFile::ConfirmDelete)), setting.error()},
                        "Delete will ask before it deletes.");
        state_.confirmDelete = printedNumber(1);
    }
    windows_.get<startup>().hide();
    showMain();
}

void Console::showLogin() {
    // ifMade hides the main window only if it exists, so showing the login never builds it.
    if (Main* main = windows_.ifMade<Main>())
        main->hide();
    windows_.get<startup>().hide();
    startUpPassForm& login = windows_.get<startUpPassForm>();
    login.show();
    login.activateWindow();
}

bool Console::endWithoutLogin() {
    // Called before Continue goes on and again in showMain, so every route to the main window
    // meets it.
    if (store_.mayChange())
        return false;
    message(kNoAdministratorLogin, "Hallgard Pro");
    end();
    return true;
}

void Console::showMain() {
    // ended_ is tested first: an admission or unlock signal that arrives after the end must not
    // raise the main window.
    if (ended_ || endWithoutLogin())
        return;
    Main& main = windows_.get<Main>();
    main.setEnabled(true);
    main.show();
    main.raise();
    main.activateWindow();
}

void Console::openFromMain(Form& dialog) {
    openFrom(windows_.get<Main>(), dialog);
}

void Console::openFrom(Form& owner, Form& dialog) {
    // The connection sits in a shared pointer that its own lambda captures, so the lambda can
    // disconnect itself and the owner is activated once, on the first hide only. With the owner as
    // context, the connection also goes if the owner is destroyed first.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&dialog, &Form::hidden, &owner, [&owner, connection] {
        QObject::disconnect(*connection);
        owner.activateWindow();
    });
    owner.openDialog(dialog);
    // A dialog already hidden when openDialog returns must not leave the connection for some later
    // hide; if it hid during openDialog, the lambda has already run and this second disconnect
    // does nothing.
    if (!dialog.isVisible())
        QObject::disconnect(*connection);
}

void Console::showCheckDatabase() {
    frmCheckDB& check = windows_.get<frmCheckDB>();
    // Show, raise and activate bring it forward even when it is already open.
    check.show();
    check.raise();
    check.activateWindow();
}

void Console::lock() {
    // ifMade: locking before the main window exists builds nothing.
    if (Main* main = windows_.ifMade<Main>())
        main->hide();
    windows_.get<startup>().hide();
    windows_.get<frmALock>().lock();
}

void Console::deleteFromMain(DeleteVariant variant) {
    Main& main = windows_.get<Main>();
    // The selection kind in the shared record decides both the groups flag and which list the
    // selection is read from.
    const bool groups = state_.selectionKind == SelectionKind::Group;
    const DeleteResult result = deleteSelected(
        platform_.files, platform_.clock,
        {.variant = variant,
         .groups = groups,
         .selected = groups ? main.selectedGroups() : main.selectedUsers(),
         .confirm = confirmsDelete(state_.confirmDelete)},
        [this](const Notice& question) {
            // Each question from the deletion gets a Yes/No box with No as the default; only Yes
            // lets that step go on.
            return platform_.dialogs.messageBox(QString::fromStdString(question.text),
                                                QString::fromStdString(question.title),
                                                MessageIcon::Exclamation, MessageButtons::YesNo,
                                                MessageAnswer::No) == MessageAnswer::Yes;
        });
    // When the deletion reports a last user, that user becomes the record's current user.
    if (result.lastUser)
        state_.currentUser = *result.lastUser;
    // These are told in order (an empty selection, then a file trouble, then a refresh), and more
    // than one may apply.
    if (result.nothingSelected) {
        message(QString::fromStdString(result.nothingSelected->text),
                QString::fromStdString(result.nothingSelected->title));
    }
    if (result.trouble)
        tellFileTrouble(platform_.dialogs, platform_.files, *result.trouble);
    if (result.refresh)
        main.refresh();
}

void Console::makeGroupWindows() {
    // The chooser's choices forward to Main's signals, so making the chooser also makes the main
    // window if it is not made yet.
    windows_.setMaker<userOrGroupForm>([this] {
        auto window = std::make_unique<userOrGroupForm>();
        // The choice is the main window's New User or New Group command.
        Main& main = windows_.get<Main>();
        // Signal to signal: a choice re-emits Main's own request, whose handlers do the opening,
        // with the main window as the context.
        QObject::connect(window.get(), &userOrGroupForm::userChosen, &main,
                         &Main::newUserRequested);
        QObject::connect(window.get(), &userOrGroupForm::groupChosen, &main,
                         &Main::newGroupRequested);
        return window;
    });
    windows_.setMaker<newGroupForm>([this] {
        auto window = std::make_unique<newGroupForm>(platform_, state_);
        // Confirming an empty name re-enables the main window.
        QObject::connect(window.get(), &newGroupForm::emptyNameConfirmed, window.get(),
                         [this] { windows_.get<Main>().setEnabled(true); });
        // A created group goes straight on to its options, opened from the main window.
        QObject::connect(window.get(), &newGroupForm::groupCreated, window.get(),
                         [this] { openFromMain(windows_.get<groupOpsForm>()); });
        return window;
    });
    windows_.setMaker<groupOpsForm>([this] {
        auto window = std::make_unique<groupOpsForm>(platform_, state_);
        groupOpsForm* options = window.get();
        // The restriction editors take the group options as owner, so when one is hidden the
        // options window, not the main window, is made active again.
        QObject::connect(options, &groupOpsForm::controlPanelRequested, options, [this] {
            openFrom(windows_.get<groupOpsForm>(), windows_.get<frmCPanel>());
        });
        QObject::connect(options, &groupOpsForm::startMenuRequested, options, [this] {
            openFrom(windows_.get<groupOpsForm>(), windows_.get<frmStartMenu>());
        });
        QObject::connect(options, &groupOpsForm::programsRequested, options, [this] {
            openFrom(windows_.get<groupOpsForm>(), windows_.get<frmPrograms>());
        });
        QObject::connect(options, &groupOpsForm::otherRequested, options, [this] {
            openFrom(windows_.get<groupOpsForm>(), windows_.get<frmOtherRestrictions>());
        });
        return window;
    });
    windows_.setMaker<frmCPanel>([this] { return std::make_unique<frmCPanel>(platform_, state_); });
    windows_.setMaker<frmStartMenu>(
        [this] { return std::make_unique<frmStartMenu>(platform_, state_); });
    windows_.setMaker<frmPrograms>(
        [this] { return std::make_unique<frmPrograms>(platform_, state_); });
    windows_.setMaker<frmOtherRestrictions>(
        [this] { return std::make_unique<frmOtherRestrictions>(platform_, state_); });
}

void Console::connectGroupCommands(Main& main) {
    QObject::connect(&main, &Main::newRequested, &main,
                     [this] { openFromMain(windows_.get<userOrGroupForm>()); });
    // Reached from the menu and from the chooser; the chooser, when made, is hidden before the
    // new-group dialog opens.
    QObject::connect(&main, &Main::newGroupRequested, &main, [this] {
        if (userOrGroupForm* chooser = windows_.ifMade<userOrGroupForm>())
            chooser->hide();
        openFromMain(windows_.get<newGroupForm>());
    });
    QObject::connect(&main, &Main::openGroupRequested, &main,
                     [this] { openFromMain(windows_.get<groupOpsForm>()); });
}

void Console::message(const QString& text, const QString& title) {
    // Every plain message here is an exclamation box with OK only; the title defaults to empty.
    platform_.dialogs.messageBox(text, title, MessageIcon::Exclamation, MessageButtons::Ok);
}

void Console::viewLog(LogFile log, bool fromLogsWindow) {
    const std::string_view path = logFilePath(log);
    // logFilePath gives a path that is joined to the application directory when the files are read
    // directly.
    std::string file = state_.applicationDirectory + std::string(path);
    // Through the keeper, the log is read by the store's files and copied privately, and the
    // viewer opens the copy instead.
    if (store_.throughKeeper()) {
        const Expected<std::string> bytes = platform_.files.readAll(path);
        if (!bytes) {
            tellFileTrouble(platform_.dialogs, platform_.files,
                            {FileTrouble::Stage::Reading, std::string(path), bytes.error()});
            return;
        }
        // The copy is named by the part after the last backslash, e.g. "\A\B.LOG" gives "B.LOG";
        // with no backslash, rfind gives npos and npos + 1 wraps to 0, so the whole path is used.
        Expected<std::string> copy = logCopies_.write(path.substr(path.rfind('\\') + 1), *bytes);
        std::optional<std::string> named;
        if (copy) {
            // The copy's name is converted from UTF-8 for the command line; a name that cannot be
            // converted is treated like a failed copy.
            if (auto converted = text::utf8ToCp1252(*copy))
                named = std::move(*converted);
        }
        if (!named) {
            message(QString::fromStdString(
                "The log could not be shown: no private copy of it could be made (" +
                (copy ? "its name holds a character code page 1252 cannot hold: " + *copy
                      : copy.error().message) +
                ")."));
            return;
        }
        // Quoted so that a name with spaces reaches the viewer as one argument.
        file = "\"" + *named + "\"";
    }
    const std::string command = "notepad " + file;
    // A started viewer ends the call at once; only a failed start is told to the user.
    if (platform_.processes.start(command, ShowState::Maximized))
        return;
    if (fromLogsWindow)
        message(shown("The log could not be shown: " + command + " could not be started."));
    else
        message(shown("The log viewer could not be started for " + platform_.files.resolve(path) +
                      "."));
}

void Console::end() {
    // Guarded so the Ending runs once however many paths reach end, and so handlers that test
    // ended_ stop after it.
    if (ended_)
        return;
    ended_ = true;
    ending_.end();
}

}  // namespace hg::console
