// DownloadChain: the data-file download that both programs run before they use their data files.
// The files are fetched one after another, each over a connection of its own. Each whole reply is
// written beside its live file, and the received files become live together (StagedSet) only when
// the last row is done; an error of any row leaves the live set as it was. The chain reports the
// status texts the start-up window shows, its completion and its failures by signals; what a
// failure leads to is the program's choice (the locker restarts, the console counts).
//
// On an installed system the program may not write the data files: hgkeeper fetches the rows by
// the same rules and makes them live (a DelegatedDownload, which the store's seam gives), and the
// chain turns its progress into the same status texts and signals. The console's watchdog then has
// nothing to do: the keeper asks a silent row again by the watchdog's own rule.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include <QObject>
#include <QString>
#include <QTimer>

#include "accountstore/DelegatedDownload.h"
#include "accountstore/DownloadRows.h"
#include "accountstore/StagedSet.h"
#include "serverlink/ServerSettings.h"

class QSocketNotifier;

namespace hg {
class Files;
class RegistryHive;
class SocketFactory;
}  // namespace hg

namespace hg::serverlink {

class ServerConnection;

using wire::DownloadRow;
using wire::downloadRows;
using wire::fetches;
using wire::Program;

inline constexpr const char* kGettingData = "Getting Data...";
inline constexpr const char* kLockerWaiting = "Connected.  Waiting for data....";
inline constexpr const char* kTransferCompleted = "Transfer of data completed.";
inline constexpr const char* kReceivedSuccessfully = "Data files received successfully.";
inline constexpr const char* kLockerError = "Error.  Restarting....";
// The locker's status while it offers the login against its last whole set.
inline constexpr const char* kWorkingOffline =
    "Working offline: the data server cannot be reached.";
QString connectingText(std::string_view serverIP);

class DownloadChain : public QObject {
    Q_OBJECT
public:
    // delegated: the download another process makes and writes (hgkeeper's, which the store's
    // seam gives on an installed system), or nothing for the chain's own connections and files.
    DownloadChain(Program program, SocketFactory& sockets, Files& files,
                  const RegistryHive& registry, ServerSettings& settings,
                  std::unique_ptr<wire::DelegatedDownload> delegated = nullptr,
                  QObject* parent = nullptr);
    ~DownloadChain() override;

    // Closes whatever is open, finishes or drops what an earlier run left staged, reads serverIP
    // afresh and opens row 1. False (locker only) when serverIP is missing: nothing is started,
    // and the locker ends.
    bool start();
    // The console's watchdog tick: when the status label shows a row's connect text, that row's
    // request has had no data, and it is asked again on a fresh connection.
    void watchdogTick(const QString& statusLabel);
    // Closes every connection and drops what was received so far; nothing more is reported.
    void stop();

signals:
    void statusChanged(const QString& text);
    // Every row is done and the received files are live.
    void finished();
    // A connection failed, a reply was not whole, or the received files could not be written;
    // the live files are as they were. counted: the console's counted connections (rows 1 and 2).
    void failed(const QString& description, bool counted);

private:
    void open(std::size_t row, bool announce);
    void onConnected(std::size_t row);
    void onReply(std::size_t row, const std::string& file);
    // After the last row: the received set made live.
    void complete();
    // Stops, drops what was received and reports.
    void fail(const QString& description, bool counted);
    void onClosedWithoutData(std::size_t row);
    void onFailed(std::size_t row, const QString& description);
    // The delegated download's progress, as it comes.
    void onDelegatedProgress();
    void onDelegatedStep(const wire::DownloadProgress& progress);
    void stopDelegated();
    // The row after `row` that this program fetches; npos at the end.
    std::size_t next(std::size_t row) const;
    bool fetches(std::size_t row) const;
    void setStatus(const QString& text);

    Program program_;
    const RegistryHive& registry_;
    ServerSettings& settings_;
    std::array<ServerConnection*, 11> connections_{};
    StagedSet received_;
    std::unique_ptr<wire::DelegatedDownload> delegated_;
    QSocketNotifier* delegatedReady_ = nullptr;
    // A delegated download that tells nothing for kProgressWait is given up.
    QTimer delegatedSilence_;
};

}  // namespace hg::serverlink
