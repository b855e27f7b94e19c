// ScriptedServer: a QTcpServer on a loopback address of its own, port 10000, that answers each
// request as the test scripts it and records what every connection sent.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/fake/core/Loopback.h"

namespace hg::testing {

// What the server does once a connection has sent `request` (everything it has sent so far).
struct Answer {
    enum class Kind {
        Wait,       // not a whole request yet, or hold the connection silently
        Reply,      // send `pieces` (one write each, 30 ms apart), then close
        ReplyOpen,  // send `pieces`, keep the connection open
        Close,      // close without data
    };
    Kind kind = Kind::Wait;
    std::vector<QByteArray> pieces;

    static Answer wait() { return {}; }
    static Answer reply(QByteArray bytes) { return {Kind::Reply, {std::move(bytes)}}; }
    static Answer close() { return {Kind::Close, {}}; }
};
using Script = std::function<Answer(const QByteArray& request)>;

class ScriptedServer : public QObject {
public:
    explicit ScriptedServer(Script script) : script_(std::move(script)) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            address_ = fake::randomLoopbackAddress();
            if (server_.listen(QHostAddress(QString::fromStdString(address_)), fake::kServerPort))
                break;
        }
        if (!server_.isListening()) {
            ADD_FAILURE() << "no loopback address free";
            std::abort();
        }
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                const std::size_t index = received_.size();
                received_.emplace_back();
                sockets_.emplace_back(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] {
                    received_[index] += socket->readAll();
                    if (!answered_[index])
                        answer(socket, index);
                });
                answered_.push_back(false);
            }
        });
    }

    const std::string& address() const { return address_; }
    // What each connection sent, in the order the connections were made.
    const std::vector<QByteArray>& received() const { return received_; }
    int connections() const { return static_cast<int>(received_.size()); }
    // No new connections from now on (they are refused), until listenAgain().
    void stopListening() { server_.close(); }
    void listenAgain() {
        if (!server_.listen(QHostAddress(QString::fromStdString(address_)), fake::kServerPort))
            ADD_FAILURE() << "cannot listen again on " << address_;
    }
    void setScript(Script script) { script_ = std::move(script); }

private:
    void answer(QTcpSocket* socket, std::size_t index) {
        Answer a = script_(received_[index]);
        if (a.kind == Answer::Kind::Wait)
            return;
        answered_[index] = true;
        if (a.kind == Answer::Kind::Close) {
            socket->disconnectFromHost();
            return;
        }
        sendPieces(socket, std::move(a.pieces), a.kind == Answer::Kind::Reply);
    }
    void sendPieces(QPointer<QTcpSocket> socket, std::vector<QByteArray> pieces, bool close) {
        if (!socket)
            return;
        if (pieces.empty()) {
            if (close)
                socket->disconnectFromHost();
            return;
        }
        socket->write(pieces.front());
        socket->flush();
        pieces.erase(pieces.begin());
        QTimer::singleShot(30, this,
                           [this, socket, pieces, close] { sendPieces(socket, pieces, close); });
    }

    Script script_;
    QTcpServer server_;
    std::string address_;
    std::vector<QByteArray> received_;
    std::vector<bool> answered_;
    std::vector<QPointer<QTcpSocket>> sockets_;
};

}  // namespace hg::testing
