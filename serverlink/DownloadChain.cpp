#include "serverlink/DownloadChain.h"

#include "accountstore/Text.h"
#include "serverlink/ServerConnection.h"

namespace hg::serverlink {
namespace {

constexpr std::array<DownloadRow, 11> kRows{{
    {"GET\xC6GROUPS.INI", "\\data\\groups.ini", "Connected.  Waiting for data....(groups)",
     "wskConnect"},
    {"GET\xC6"
     "APREFS.INI",
     "\\data\\aprefs.ini", "Connected.  Waiting for data....(aprefs)", "wskAprefs"},
    {"GET\xC6"
     "CPASS.INI",
     "\\data\\cpass.ini", "Connected.  Waiting for data....(cpass)", "wskCpass"},
    {"GET\xC6"
     "DELETE.INI",
     "\\data\\delete.ini", "Connected.  Waiting for data....(delete)", "wskDelete"},
    {"GET\xC6"
     "DISABLE.INI",
     "\\data\\disable.ini", "Connected.  Waiting for data....(disable)", "wskDisable"},
    {"GET\xC6MCPASS.INI", "\\data\\mcpass.ini", "Connected.  Waiting for data....(mcpass)",
     "wskMCPass"},
    {"GET\xC6PFILE.INI", "\\data\\pfile.ini", "Connected.  Waiting for data....(pfile)",
     "wskPfile"},
    {"GET\xC6PROG.INI", "\\data\\prog.ini", "Connected.  Waiting for data....(prog)", "wskProg"},
    {"GET\xC6REPAIR.INI", "\\data\\repair.ini", nullptr, "wskRepair"},
    {"GET\xC6USERNAMS.INI", "\\data\\usernams.ini", "Connected.  Waiting for data....(usernams)",
     "wskUsernams"},
    {"GET\xC6WELCOME.INI", "\\data\\welcome.ini", "Connected.  Waiting for data....(welcome)",
     "wskWelcome"},
}};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::vector<std::string> livePaths() {
    std::vector<std::string> paths;
    for (const DownloadRow& row : kRows) paths.emplace_back(row.path);
    return paths;
}

QString fromCp1252(std::string_view bytes) {
    return QString::fromStdString(text::cp1252ToUtf8(bytes));
}

}  // namespace

std::span<const DownloadRow> downloadRows() {
    return kRows;
}

QString connectingText(std::string_view serverIP) {
    return QStringLiteral("Connecting to server located at ") + fromCp1252(serverIP);
}

DownloadChain::DownloadChain(Program program, SocketFactory& sockets, Files& files,
                             const RegistryHive& registry, ServerSettings& settings,
                             QObject* parent)
    : QObject(parent),
      program_(program),
      registry_(registry),
      settings_(settings),
      received_(files, livePaths()) {
    const ReplyRule rule{wire::ReplyForm::DataFile, settings.replyBounds};
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        auto* c = new ServerConnection(sockets, kRows[row].connectionName, rule, this);
        connections_[row] = c;
        connect(c, &ServerConnection::connected, this, [this, row] { onConnected(row); });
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

DownloadChain::~DownloadChain() = default;

bool DownloadChain::fetches(std::size_t row) const {
    return program_ == Program::Locker || kRows[row].consoleStatus != nullptr;
}

std::size_t DownloadChain::next(std::size_t row) const {
    for (std::size_t r = row + 1; r < kRows.size(); ++r) {
        if (fetches(r))
            return r;
    }
    return kNone;
}

void DownloadChain::setStatus(const QString& text) {
    emit statusChanged(text);
}

void DownloadChain::stop() {
    for (ServerConnection* c : connections_) c->close();
    // Staged copies are not live; a failure to remove them leaves them to the next settle.
    (void)received_.discard();
}

bool DownloadChain::start() {
    stop();
    const std::optional<std::string> serverIP = readSetting(registry_, kServerIP);
    if (!serverIP && program_ == Program::Locker)
        return false;
    settings_.serverIP = serverIP.value_or("");
    // A swap an earlier run could not finish is finished before anything is fetched.
    if (const Status settled = received_.settle(); !settled) {
        fail(fromCp1252(settled.error().message), false);
        return true;
    }
    open(0, program_ == Program::Locker);
    return true;
}

void DownloadChain::open(std::size_t row, bool announce) {
    if (announce)
        setStatus(connectingText(settings_.serverIP));
    connections_[row]->connectTo(settings_.serverIP);
}

void DownloadChain::onConnected(std::size_t row) {
    setStatus(QString::fromLatin1(program_ == Program::Console ? kRows[row].consoleStatus
                                                               : kLockerWaiting));
    connections_[row]->send(kRows[row].request);
}

void DownloadChain::onReply(std::size_t row, const std::string& file) {
    connections_[row]->close();
    if (const Status staged = received_.stage(kRows[row].path, file); !staged) {
        fail(fromCp1252(staged.error().message), false);
        return;
    }
    const std::size_t following = next(row);
    if (following == kNone) {
        complete();
        return;
    }
    open(following, true);
}

void DownloadChain::complete() {
    if (const Status swapped = received_.swapIn(); !swapped) {
        fail(fromCp1252(swapped.error().message), false);
        return;
    }
    emit finished();
}

void DownloadChain::fail(const QString& description, bool counted) {
    stop();
    emit failed(description, counted);
}

void DownloadChain::onClosedWithoutData(std::size_t row) {
    // The console asks again at its watchdog's next tick.
    if (program_ == Program::Console)
        return;
    setStatus(QString::fromLatin1(kTransferCompleted));
    connections_[row]->close();
    const std::size_t following = next(row);
    // With nothing after WELCOME.INI the download is over; the welcome message stays as it was.
    if (following == kNone) {
        complete();
        return;
    }
    open(following, false);
}

void DownloadChain::onFailed(std::size_t row, const QString& description) {
    fail(description, program_ == Program::Console && row < 2);
}

void DownloadChain::watchdogTick(const QString& statusLabel) {
    if (program_ != Program::Console)
        return;
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        if (kRows[row].consoleStatus != nullptr &&
            statusLabel == QLatin1String(kRows[row].consoleStatus)) {
            connections_[row]->connectTo(settings_.serverIP);
            return;
        }
    }
}

}  // namespace hg::serverlink
