// QtSockets: TcpConnection on the Qt event loop, and the factory the programs get them from.
//
// The socket itself is a non-blocking POSIX one watched by socket notifiers (host names are looked
// up by QHostInfo, each address tried in turn): QTcpSocket reports a reset by the peer as the
// peer's close, and a transfer is whole only when the peer ended it in order. Here an orderly end
// is closedByPeer, a reset is failed. Every event comes from the event loop, never from inside a
// call. Reading takes at most kReadChunk bytes per turn of the loop, so whatever a peer sends, no
// more than that is held here before the owner has taken it.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <memory>

#include "platform/core/UniqueFd.h"
#include "platform/qt/Sockets.h"

class QHostInfo;
class QSocketNotifier;

namespace hg {

class QtTcpConnection : public TcpConnection {
    Q_OBJECT
public:
    static constexpr qsizetype kReadChunk = 256 * 1024;

    explicit QtTcpConnection(QObject* parent = nullptr);
    ~QtTcpConnection() override;

    void connectTo(const QString& host, quint16 port) override;
    // Queued behind what was sent before; fails (the failed event) when not connected.
    void send(const QByteArray& bytes) override;
    QByteArray takeReceived() override;
    // Hands what is still queued to the system as far as it takes it now, then closes; no event
    // follows.
    void close() override;

private:
    enum class State { Closed, LookingUp, Connecting, Connected };

    void onLookedUp(const QHostInfo& info);
    void tryNextAddress();
    void onWritable();
    void onReadable();
    void writeQueued();
    // Closes the socket and reports the failure.
    void fail(const QString& description);
    void dropSocket();
    // Runs `work` from the event loop unless this connection has been closed or reopened meanwhile.
    template <class Work>
    void later(Work work);

    State state_ = State::Closed;
    unsigned attempt_ = 0;  // a new connect or a close makes the events of the one before stale
    int lookupId_ = -1;
    QList<QHostAddress> addresses_;
    quint16 port_ = 0;
    QString lastError_;
    UniqueFd fd_;
    QSocketNotifier* reading_ = nullptr;
    QSocketNotifier* writing_ = nullptr;
    QByteArray received_;
    QByteArray queued_;
    qsizetype queuedSent_ = 0;  // how much of queued_ the system has taken
    qint64 sent_ = 0;           // since the connection was made
};

class QtSocketFactory : public SocketFactory {
public:
    std::unique_ptr<TcpConnection> createConnection() override;
};

}  // namespace hg
