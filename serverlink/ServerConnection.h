// ServerConnection: one exchange with the data server — connect to serverIP port 10000, send one
// request, collect the reply — over the platform's TcpConnection.
//
// A reply has no length and no end marker, and TCP may deliver a large file in many pieces, so a
// reply is collected until the server closes the connection or no more data have arrived for
// kQuietInterval; a reply that comes in one piece is that piece. Each connect makes a fresh
// connection; once this side has closed one, its later events are ignored.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace hg {
class SocketFactory;
class TcpConnection;
}  // namespace hg

namespace hg::serverlink {

// Long enough for the pieces of a reply on a loaded network, short against a person's patience.
inline constexpr std::chrono::milliseconds kQuietInterval{150};

class ServerConnection : public QObject {
    Q_OBJECT
public:
    ServerConnection(SocketFactory& sockets, const char* name, QObject* parent = nullptr);
    ~ServerConnection() override;

    // Closes what is open and connects afresh. host: code page 1252, as stored in serverIP.
    void connectTo(std::string_view host);
    // Sends the bytes as one write.
    void send(std::string_view bytes);
    // Closes; nothing more is reported for this connection.
    void close();
    bool isOpen() const { return connection_ != nullptr; }

signals:
    void connected();
    // The first piece of a reply has arrived.
    void dataArriving();
    // The whole reply.
    void replyReceived(const QByteArray& reply);
    // The server closed the connection before sending anything.
    void closedWithoutData();
    void failed(const QString& description);
    void sendProgress(qint64 bytesSent, qint64 bytesRemaining);
    void sendComplete();

private:
    void onData();
    void onClosedByPeer();
    void finishReply();

    SocketFactory& sockets_;
    std::unique_ptr<TcpConnection, void (*)(TcpConnection*)> connection_;
    QByteArray reply_;
    bool replied_ = false;
    QTimer quiet_;
};

}  // namespace hg::serverlink
