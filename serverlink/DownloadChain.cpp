/*
 * Downloads the data files, either over one ServerConnection per row or by following a
 * DelegatedDownload that another process runs and writes. start() reads serverIP and then takes
 * one of two paths. In the first, it begins the delegated download and watches its descriptor with
 * a QSocketNotifier, guarded by a silence timer. In the second, it settles the StagedSet and opens
 * row 0; each reply is staged, next() picks the following row this program fetches, and complete()
 * swaps the staged set in after the last one. Every error goes through fail(), which stops
 * everything before emitting failed.
 */
#include "serverlink/DownloadChain.h"

#include <QSocketNotifier>

#include "accountstore/Text.h"
#include "serverlink/ServerConnection.h"

namespace hg::serverlink {
namespace {

// The largest size_t, which no row index reaches; next() returns it when no later row is fetched.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// serverIP and error messages are held as code page 1252 bytes and reach Qt through UTF-8.
QString fromCp1252(std::string_view bytes) {
    return QString::fromStdString(text::cp1252ToUtf8(bytes));
}

}  // namespace

QString connectingText(std::string_view serverIP) {
    return QStringLiteral("Connecting to server located at ") + fromCp1252(serverIP);
}

DownloadChain::DownloadChain(Program program, SocketFactory& sockets, Files& files,
                             const RegistryHive& registry, ServerSettings& settings,
                             std::unique_ptr<wire::DelegatedDownload> delegated, QObject* parent)
    : QObject(parent),
      program_(program),
      registry_(registry),
      settings_(settings),
      received_(files, wire::downloadPaths()),
      delegated_(std::move(delegated)) {
    // Restarted on every progress notification, so it fires only after a full kProgressWait with
    // none; the failure it reports is never counted.
    delegatedSilence_.setSingleShot(true);
    delegatedSilence_.setInterval(wire::kProgressWait);
    connect(&delegatedSilence_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("The download told nothing for %1 seconds")
                 .arg(wire::kProgressWait.count()),
             false);
    });
    // Every row gets the same rule, built once here from the bounds as they are at construction.
    const ReplyRule rule{wire::ReplyForm::DataFile, settings.replyBounds};
    const std::span<const DownloadRow> rows = downloadRows();
    // connections_ has 11 slots, so this relies on downloadRows() having at most 11 rows; each
    // slot's index is its row's index.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        auto* c = new ServerConnection(sockets, rows[row].connectionName, rule, this);
        connections_[row] = c;
        // The row is captured by value, so each connection's signals reach the handlers with its
        // own row.
        connect(c, &ServerConnection::connected, this, [this, row] { onConnected(row); });
        // Only the console shows this text; the locker keeps its waiting text while data arrives.
        connect(c, &ServerConnection::dataArriving, this, [this] {
            if (program_ == Program::Console)
                setStatus(QString::fromLatin1(kGettingData));
        });
        connect(c, &ServerConnection::replyReceived, this,
                [this, row](const std::string& file) { onReply(row, file); });
        connect(c, &ServerConnection::closedWithoutData, this,
                [this, row] { onClosedWithoutData(row); });
        connect(c, &ServerConnection::failed, this,
                [this, row](const QString& description) { onFailed(row, description); });
    }
}

// Stops the delegated download and drops its notifier; the connections are children of this object
// and go with it.
DownloadChain::~DownloadChain() {
    stopDelegated();
}

// Locker and console fetch different subsets of the same row table; this binds the test to this
// chain's program.
bool DownloadChain::fetches(std::size_t row) const {
    return serverlink::fetches(program_, row);
}

// Example: if this program skips rows 3 and 4 but fetches 5, next(2) returns 5; from the last
// fetched row it returns kNone.
std::size_t DownloadChain::next(std::size_t row) const {
    for (std::size_t r = row + 1; r < downloadRows().size(); ++r) {
        if (fetches(r))
            return r;
    }
    return kNone;
}

void DownloadChain::setStatus(const QString& text) {
    emit statusChanged(text);
}

// Also called at the start of each run and by fail(); closed connections report nothing more, so
// stale events cannot reach the handlers.
void DownloadChain::stop() {
    stopDelegated();
    for (ServerConnection* c : connections_) c->close();
    // Staged copies are not live; a failure to remove them leaves them to the next settle.
    (void)received_.discard();
}

void DownloadChain::stopDelegated() {
    // Stopped first so the timer cannot call fail() while the delegated side is being torn down.
    delegatedSilence_.stop();
    if (delegatedReady_ != nullptr) {
        // Perhaps from inside its own signal: it goes later, silenced now.
        delegatedReady_->setEnabled(false);
        delegatedReady_->deleteLater();
        delegatedReady_ = nullptr;
    }
    if (delegated_)
        delegated_->stop();
}

// True means a run was begun or its failure was reported through failed; false only when the
// locker has no serverIP.
bool DownloadChain::start() {
    stop();
    const std::optional<std::string> serverIP = readSetting(registry_, kServerIP);
    // The console goes on with an empty address and leaves the error to its connection.
    if (!serverIP && program_ == Program::Locker)
        return false;
    settings_.serverIP = serverIP.value_or("");
    if (delegated_) {
        // The other process reads serverIP itself; the one read here is what the window shows.
        if (program_ == Program::Locker)
            setStatus(connectingText(settings_.serverIP));
        // A refusal to begin is reported at once as uncounted, yet start() still returns true
        // because failed has already told the outcome.
        if (const Status begun = delegated_->begin(program_); !begun) {
            fail(fromCp1252(begun.error().message), false);
            return true;
        }
        // A readable descriptor means the other process has progress to take.
        delegatedReady_ =
            new QSocketNotifier(delegated_->descriptor(), QSocketNotifier::Read, this);
        connect(delegatedReady_, &QSocketNotifier::activated, this,
                [this] { onDelegatedProgress(); });
        delegatedSilence_.start();
        return true;
    }
    // A swap an earlier run could not finish is finished before anything is fetched.
    if (const Status settled = received_.settle(); !settled) {
        fail(fromCp1252(settled.error().message), false);
        return true;
    }
    // The locker announces the first connect; the console's status comes from the row's own text
    // once connected.
    open(0, program_ == Program::Locker);
    return true;
}

void DownloadChain::open(std::size_t row, bool announce) {
    if (announce)
        setStatus(connectingText(settings_.serverIP));
    // connectTo closes whatever that connection had open, so a reopened row starts afresh.
    connections_[row]->connectTo(settings_.serverIP);
}

void DownloadChain::onConnected(std::size_t row) {
    // The console shows the row's consoleStatus, the same text watchdogTick matches to find a row
    // whose request got no data.
    setStatus(QString::fromLatin1(program_ == Program::Console ? downloadRows()[row].consoleStatus
                                                               : kLockerWaiting));
    // In the delegated path the other process sends the requests; this only gives the status text.
    if (!delegated_)
        connections_[row]->send(downloadRows()[row].request);
}

void DownloadChain::onReply(std::size_t row, const std::string& file) {
    // Closed first so nothing more of this connection is reported while the reply is staged beside
    // its live file.
    connections_[row]->close();
    if (const Status staged = received_.stage(downloadRows()[row].path, file); !staged) {
        fail(fromCp1252(staged.error().message), false);
        return;
    }
    // Every later row is announced, in both programs, unlike the first.
    const std::size_t following = next(row);
    if (following == kNone) {
        complete();
        return;
    }
    open(following, true);
}

void DownloadChain::complete() {
    // All staged files become live together here; if that fails, fail() drops the staged copies.
    if (const Status swapped = received_.swapIn(); !swapped) {
        fail(fromCp1252(swapped.error().message), false);
        return;
    }
    emit finished();
}

void DownloadChain::fail(const QString& description, bool counted) {
    // Stopped before emitting, so receivers of failed find the chain already closed and may call
    // start() again.
    stop();
    emit failed(description, counted);
}

void DownloadChain::onClosedWithoutData(std::size_t row) {
    // The console asks again at its watchdog's next tick.
    if (program_ == Program::Console)
        return;
    // The row counts as done with nothing staged for it, so its live file is kept.
    setStatus(QString::fromLatin1(kTransferCompleted));
    connections_[row]->close();
    const std::size_t following = next(row);
    // With nothing after WELCOME.INI the download is over; the welcome message stays as it was.
    if (following == kNone) {
        complete();
        return;
    }
    // Not announced, so the completion text stays shown while the next row connects.
    open(following, false);
}

void DownloadChain::onFailed(std::size_t row, const QString& description) {
    // Only the console's first two rows (indices 0 and 1) are counted; a locker failure never is.
    fail(description, program_ == Program::Console && row < 2);
}

void DownloadChain::onDelegatedProgress() {
    // Guards a notification that arrives after delegated_ was cleared.
    if (!delegated_)
        return;
    // Any notification counts as a sign of life and restarts the silence wait.
    delegatedSilence_.start();
    for (const wire::DownloadProgress& progress : delegated_->take()) {
        onDelegatedStep(progress);
        if (progress.kind != wire::DownloadProgress::Kind::Row)
            return;  // the end: nothing follows it
    }
}

void DownloadChain::onDelegatedStep(const wire::DownloadProgress& progress) {
    using Kind = wire::DownloadProgress::Kind;
    // note.row is used only for Row progress.
    const std::size_t row = progress.note.row;
    switch (progress.kind) {
        case Kind::Finished:
            stopDelegated();
            emit finished();
            return;
        case Kind::Failed:
            // progress.row is optional; a failure is counted only for the console and only when it
            // names row 0 or 1.
            fail(fromCp1252(progress.description),
                 program_ == Program::Console && progress.row && *progress.row < 2);
            return;
        case Kind::Row:
            break;
    }
    // The texts the chain's own connections give, step for step.
    switch (progress.note.step) {
        case wire::RowStep::Connected:
            onConnected(row);
            return;
        case wire::RowStep::DataArriving:
            if (program_ == Program::Console)
                setStatus(QString::fromLatin1(kGettingData));
            return;
        // The other process writes the file, so nothing is staged; "connecting" shows only when a
        // later row follows, as open(following, true) would.
        case wire::RowStep::Received:
            if (next(row) != kNone)
                setStatus(connectingText(settings_.serverIP));
            return;
        // Mirrors onClosedWithoutData: only the locker shows the completion text.
        case wire::RowStep::ClosedWithoutData:
            if (program_ == Program::Locker)
                setStatus(QString::fromLatin1(kTransferCompleted));
            return;
    }
}

void DownloadChain::watchdogTick(const QString& statusLabel) {
    // Only the console's own connections are asked again; in the delegated path the other process
    // does it.
    if (program_ != Program::Console || delegated_)
        return;
    const std::span<const DownloadRow> rows = downloadRows();
    // The first row whose consoleStatus equals the label is reconnected; connectTo drops the
    // silent connection, and onConnected sends the request again. Rows without a consoleStatus
    // never match.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].consoleStatus != nullptr &&
            statusLabel == QLatin1String(rows[row].consoleStatus)) {
            connections_[row]->connectTo(settings_.serverIP);
            return;
        }
    }
}

}  // namespace hg::serverlink
