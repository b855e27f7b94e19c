/*
 * Runs one request and reply over a TcpConnection that the SocketFactory makes fresh for each
 * connect attempt. connectTo splits the hosts into addresses and tries them in turn through
 * connectAddress. While another address remains, connectBound_ fails a slow attempt, and onFailed
 * moves on to the next address only while still connecting. With a ReplyRule, a ReplyCollector
 * gathers the bytes, deadline_ is rearmed from its deadline after each step, and the reply is
 * judged when the peer closes. Every error goes through fail(), which closes before it reports.
 */
#include "serverlink/ServerConnection.h"

#include <algorithm>

#include "accountstore/Text.h"
#include "platform/qt/Sockets.h"
#include "serverlink/ServerSettings.h"

namespace hg::serverlink {
namespace {

using Clock = wire::ReplyCollector::Clock;

// A connection may be given up from inside one of its own signals: it goes later, silenced now.
void dropLater(TcpConnection* connection) {
    // Used as connection_'s deleter, so every reset or destruction of the connection passes
    // through here.
    if (connection == nullptr)
        return;
    // All signals are cut first so the closing connection emits nothing more into this object.
    QObject::disconnect(connection, nullptr, nullptr, nullptr);
    connection->close();
    connection->deleteLater();
}

QString fromCp1252(std::string_view bytes) {
    return QString::fromStdString(text::cp1252ToUtf8(bytes));
}

}  // namespace

ServerConnection::ServerConnection(SocketFactory& sockets, const char* name,
                                   std::optional<ReplyRule> reply, QObject* parent)
    : QObject(parent), sockets_(sockets), rule_(reply), connection_(nullptr, dropLater) {
    setObjectName(QString::fromLatin1(name));
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &ServerConnection::onDeadline);
    connectBound_.setSingleShot(true);
    connectBound_.setInterval(kFailoverConnectBound);
    connect(&connectBound_, &QTimer::timeout, this,
            [this] { onFailed(QStringLiteral("Connection timed out")); });
}

ServerConnection::~ServerConnection() = default;

void ServerConnection::connectTo(std::string_view hosts) {
    close();
    addresses_ = serverAddresses(hosts);
    // When parsing yields no address, the hosts text itself is tried.
    if (addresses_.empty())
        addresses_.emplace_back(hosts);  // the platform tells what is wrong with it
    if (rule_) {
        // Created here so the overall bound counts from connectTo, across every address tried.
        reply_.emplace(rule_->form, rule_->bounds, Clock::now());
        armDeadline();
    }
    connectAddress(0);
}

void ServerConnection::connectAddress(std::size_t index) {
    // reset drops the previous attempt through dropLater, cutting its signals before the new one
    // is wired.
    connection_.reset(sockets_.createConnection().release());
    address_ = index;
    connecting_ = true;
    TcpConnection* c = connection_.get();
    connect(c, &TcpConnection::connected, this, &ServerConnection::onConnected);
    connect(c, &TcpConnection::dataArrived, this, &ServerConnection::onData);
    connect(c, &TcpConnection::closedByPeer, this, &ServerConnection::onClosedByPeer);
    connect(c, &TcpConnection::failed, this, &ServerConnection::onFailed);
    connect(c, &TcpConnection::sendProgress, this, &ServerConnection::sendProgress);
    connect(c, &TcpConnection::sendComplete, this, &ServerConnection::sendComplete);
    // The last address gets no bound of its own; it runs until the platform or the reply deadline
    // ends it.
    if (index + 1 < addresses_.size())
        connectBound_.start();
    c->connectTo(fromCp1252(addresses_[index]), kServerPort);
}

void ServerConnection::onConnected() {
    connecting_ = false;
    connectBound_.stop();
    if (reply_) {
        // Marks the moment of connection, from which the wait for the first byte counts.
        reply_->started(Clock::now());
        armDeadline();
    }
    emit connected();
}

void ServerConnection::onFailed(const QString& description) {
    // Example: with hosts "a,b", a failure while connecting to a moves to b; a failure at b, or
    // any failure after connecting, is reported.
    if (connecting_ && address_ + 1 < addresses_.size()) {
        connectBound_.stop();
        connectAddress(address_ + 1);
        return;
    }
    fail(description);
}

void ServerConnection::send(std::string_view bytes) {
    // Before a connection exists or after close, the bytes are dropped.
    if (connection_)
        connection_->send(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void ServerConnection::close() {
    deadline_.stop();
    connectBound_.stop();
    connecting_ = false;
    reply_.reset();
    connection_.reset();
}

void ServerConnection::armDeadline() {
    // Rounded up so the timer does not fire before the deadline; a deadline already past fires at
    // once.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(reply_->deadline() - Clock::now());
    deadline_.start(std::max(left, std::chrono::milliseconds(0)));
}

void ServerConnection::onData() {
    // Received bytes are taken even when no reply is expected, so none are left behind.
    const QByteArray piece = connection_->takeReceived();
    if (!reply_ || piece.isEmpty())
        return;
    const bool first = reply_->empty();
    if (const Status added =
            reply_->add(std::string_view(piece.constData(), piece.size()), Clock::now());
        !added) {
        fail(fromCp1252(added.error().message));
        return;
    }
    armDeadline();
    if (first)
        emit dataArriving();
}

void ServerConnection::onClosedByPeer() {
    // Without a collector there is nothing to judge, whether none was expected or the reply was
    // already handled; the connection is just closed.
    if (!reply_) {
        close();
        return;
    }
    deadline_.stop();
    if (reply_->empty()) {
        reply_.reset();
        emit closedWithoutData();
        return;
    }
    Expected<std::string> whole = reply_->finish();
    reply_.reset();
    if (!whole) {
        fail(fromCp1252(whole.error().message));
        return;
    }
    emit replyReceived(*whole);
}

void ServerConnection::onDeadline() {
    if (!reply_)
        return;
    if (const Status within = reply_->within(Clock::now()); !within) {
        fail(fromCp1252(within.error().message));
        return;
    }
    armDeadline();  // the timer ran a little early
}

void ServerConnection::fail(const QString& description) {
    // Closed before emitting so receivers may call connectTo again from their handler.
    close();
    emit failed(description);
}

}  // namespace hg::serverlink
