// ScriptedServer: a QTcpServer on a loopback address of its own, port 10000, that answers each
// request as the test scripts it and records what every connection sent. Besides plain replies it
// plays the faulty network and the hostile host: a pause inside a reply, a cut after half a line, a
// reset, a drip that never ends, and a flood that never ends.
#pragma once

#include <sys/socket.h>

#include <chrono>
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
        Wait,        // not a whole request yet, or hold the connection silently
        Reply,       // send `pieces` (one write each, `gap` apart), then close
        ReplyOpen,   // send `pieces`, keep the connection open
        Close,       // close without data
        ReplyReset,  // send `pieces`, then reset the connection
        Endless,     // send pieces[0] again and again, `gap` apart (0: as fast as it is taken)
    };
    Kind kind = Kind::Wait;
    std::vector<QByteArray> pieces;
    std::chrono::milliseconds gap{30};

    static Answer wait() { return {}; }
    static Answer reply(QByteArray bytes) { return {Kind::Reply, {std::move(bytes)}}; }
    static Answer close() { return {Kind::Close, {}}; }
    // `first`, silence for `pause`, then `rest` and the close.
    static Answer paused(QByteArray first, std::chrono::milliseconds pause, QByteArray rest) {
        return {Kind::Reply, {std::move(first), std::move(rest)}, pause};
    }
    static Answer reset(QByteArray bytes) { return {Kind::ReplyReset, {std::move(bytes)}}; }
    static Answer drip(QByteArray unit, std::chrono::milliseconds gap) {
        return {Kind::Endless, {std::move(unit)}, gap};
    }
    static Answer flood(QByteArray unit) {
        return {Kind::Endless, {std::move(unit)}, std::chrono::milliseconds(0)};
    }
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
                ended_.push_back(false);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] {
                    received_[index] += socket->readAll();
                    if (!answered_[index])
                        answer(socket, index);
                });
                connect(socket, &QTcpSocket::disconnected, this,
                        [this, index] { ended_[index] = true; });
                answered_.push_back(false);
            }
        });
    }

    const std::string& address() const { return address_; }
    // What each connection sent, in the order the connections were made.
    const std::vector<QByteArray>& received() const { return received_; }
    int connections() const { return static_cast<int>(received_.size()); }
    // Whether each connection has been closed (by either side).
    bool ended(std::size_t connection) const { return ended_.at(connection); }
    // How many bytes the endless answers have handed to the system so far.
    qint64 endlessBytes() const { return endlessBytes_; }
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
        switch (a.kind) {
            case Answer::Kind::Close:
                socket->disconnectFromHost();
                return;
            case Answer::Kind::Endless:
                endless(socket, a.pieces.front(), a.gap);
                return;
            default:
                sendPieces(socket, std::move(a.pieces), a.kind, a.gap);
                return;
        }
    }
    void sendPieces(QPointer<QTcpSocket> socket, std::vector<QByteArray> pieces, Answer::Kind kind,
                    std::chrono::milliseconds gap) {
        if (!socket)
            return;
        if (pieces.empty()) {
            if (kind == Answer::Kind::Reply)
                socket->disconnectFromHost();
            if (kind == Answer::Kind::ReplyReset) {
                // No lingering: the close sends a reset instead of the orderly end.
                const linger now{1, 0};
                ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                             &now, sizeof now);
                socket->abort();
            }
            return;
        }
        socket->write(pieces.front());
        socket->flush();
        pieces.erase(pieces.begin());
        QTimer::singleShot(gap, this, [this, socket, pieces, kind, gap] {
            sendPieces(socket, pieces, kind, gap);
        });
    }
    // Writes `unit` whenever the system has taken what went before (a flood), or every `gap`
    // (a drip), until the client goes.
    void endless(QPointer<QTcpSocket> socket, QByteArray unit, std::chrono::milliseconds gap) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (gap.count() > 0) {
            endlessBytes_ += socket->write(unit);
            socket->flush();
            QTimer::singleShot(gap, this,
                               [this, socket, unit, gap] { endless(socket, unit, gap); });
            return;
        }
        while (socket->bytesToWrite() < 4 * unit.size()) endlessBytes_ += socket->write(unit);
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, unit](qint64) {
            if (socket && socket->bytesToWrite() < 2 * unit.size()) {
                endlessBytes_ += socket->write(unit);
            }
        });
    }

    Script script_;
    std::string address_;
    std::vector<QByteArray> received_;
    std::vector<bool> answered_;
    std::vector<bool> ended_;
    std::vector<QPointer<QTcpSocket>> sockets_;
    qint64 endlessBytes_ = 0;
    // Last, so it goes first: its connections' last events still find the records above.
    QTcpServer server_;
};

}  // namespace hg::testing
