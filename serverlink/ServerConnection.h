// ServerConnection: one exchange with the data server — connect to serverIP port 10000, send one
// request, collect the reply — over the platform's TcpConnection.
//
// When serverIP names several replicas ("a,b,c"), each exchange tries them in that order until one
// takes the connection; only when none does is the exchange's error reported (the last one's).
// While another address remains, a connect that has not succeeded within kFailoverConnectBound
// counts as failed, so a machine that is off costs each request that much and no more. Once
// connected, an error is the exchange's: a request is never sent twice.
//
// A reply is whole only when the server ends the connection in order after it (accountstore's
// WholeReply): a pause is no end, a reset is an error, and a reply that is not whole or breaks a
// bound of time or size is an error of its request (failed), its bytes dropped. The bound in all
// counts from connectTo, the wait for the first byte from the moment a connection is made. A
// connection that expects no reply (a SAVE) has no bounds; its owner closes it. Each connect makes
// a fresh connection; once this side has closed one, its later events are ignored.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QTimer>

#include "accountstore/WholeReply.h"
#include "serverlink/ServerSettings.h"

namespace hg {
class SocketFactory;
class TcpConnection;
}  // namespace hg

namespace hg::serverlink {

// What a connection's reply must be.
struct ReplyRule {
    wire::ReplyForm form;
    wire::ReplyBounds bounds;
};

class ServerConnection : public QObject {
    Q_OBJECT
public:
    // reply: nothing for a connection that expects no reply.
    ServerConnection(SocketFactory& sockets, const char* name, std::optional<ReplyRule> reply,
                     QObject* parent = nullptr);
    ~ServerConnection() override;

    // Closes what is open and connects afresh; the bounds of the reply count from here. hosts:
    // serverIP as stored (code page 1252), one address or several separated by commas.
    void connectTo(std::string_view hosts);
    // Sends the bytes as one write.
    void send(std::string_view bytes);
    // Closes; nothing more is reported for this connection.
    void close();
    bool isOpen() const { return connection_ != nullptr; }

signals:
    void connected();
    // The first piece of a reply has arrived.
    void dataArriving();
    // The whole reply: the data file's bytes (ReplyForm::DataFile) or the answer as received.
    void replyReceived(const std::string& reply);
    // The server ended the connection in order before sending anything.
    void closedWithoutData();
    void failed(const QString& description);
    void sendProgress(qint64 bytesSent, qint64 bytesRemaining);
    void sendComplete();

private:
    void connectAddress(std::size_t index);
    void onConnected();
    // A failure of the platform's connection: the next address while connecting, else the end.
    void onFailed(const QString& description);
    void onData();
    void onClosedByPeer();
    void onDeadline();
    // Closes the connection and reports the failure.
    void fail(const QString& description);
    void armDeadline();

    SocketFactory& sockets_;
    std::optional<ReplyRule> rule_;
    std::unique_ptr<TcpConnection, void (*)(TcpConnection*)> connection_;
    std::optional<wire::ReplyCollector> reply_;
    QTimer deadline_;
    std::vector<std::string> addresses_;
    std::size_t address_ = 0;  // the one being tried or used
    bool connecting_ = false;
    QTimer connectBound_;
};

}  // namespace hg::serverlink
