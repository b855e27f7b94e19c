#include "serverlink/DownloadChain.h"

#include "accountstore/Text.h"
#include "serverlink/ReceivedFile.h"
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

}  // namespace

std::span<const DownloadRow> downloadRows() {
    return kRows;
}

QString connectingText(std::string_view serverIP) {
    return QStringLiteral("Connecting to server located at ") +
           QString::fromStdString(text::cp1252ToUtf8(serverIP));
}

DownloadChain::DownloadChain(Program program, SocketFactory& sockets, Files& files,
                             const RegistryHive& registry, ServerSettings& settings,
                             QObject* parent)
    : QObject(parent), program_(program), files_(files), registry_(registry), settings_(settings) {
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        auto* c = new ServerConnection(sockets, kRows[row].connectionName, this);
        connections_[row] = c;
        connect(c, &ServerConnection::connected, this, [this, row] { onConnected(row); });
        connect(c, &ServerConnection::dataArriving, this, [this] {
            if (program_ == Program::Console)
                setStatus(QString::fromLatin1(kGettingData));
        });
        connect(c, &ServerConnection::replyReceived, this,
                [this, row](const QByteArray& reply) { onReply(row, reply); });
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
}

bool DownloadChain::start() {
    stop();
    const std::optional<std::string> serverIP = readSetting(registry_, kServerIP);
    if (!serverIP && program_ == Program::Locker)
        return false;
    settings_.serverIP = serverIP.value_or("");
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

void DownloadChain::onReply(std::size_t row, const QByteArray& reply) {
    const Status written = writeReceivedFile(files_, kRows[row].path,
                                             std::string_view(reply.constData(), reply.size()));
    connections_[row]->close();
    if (!written) {
        stop();
        emit failed(QString::fromStdString(text::cp1252ToUtf8(written.error().message)), false);
        return;
    }
    const std::size_t following = next(row);
    if (following == kNone) {
        emit finished();
        return;
    }
    open(following, true);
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
        emit finished();
        return;
    }
    open(following, false);
}

void DownloadChain::onFailed(std::size_t row, const QString& description) {
    stop();
    emit failed(description, program_ == Program::Console && row < 2);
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
