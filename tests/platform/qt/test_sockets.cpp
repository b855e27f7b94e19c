// QtTcpConnection against a QTcpServer on loopback: the events in their order, the bytes both ways,
// a reset told apart from the peer's orderly end, and a flood read a bounded piece at a time.
#include "platform/qt/QtSockets.h"

#include <sys/socket.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Pairs a QTcpServer listening on loopback with one connection from the factory, and logs each
// connection signal as a text line in events so tests can compare the exact order of what
// happened.
struct Loopback {
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    hg::QtSocketFactory factory;
    // Members are built in declaration order, so factory exists before this initialiser calls it;
    // moving connection above factory would use an unbuilt factory.
    std::unique_ptr<hg::TcpConnection> connection = factory.createConnection();
    QStringList events;

    // The server takes any free loopback port, read later through serverPort(). The signals are
    // hooked up here, before open(), so the connected event cannot be missed.
    Loopback() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
        QObject::connect(connection.get(), &hg::TcpConnection::connected,
                         [this] { events << "connected"; });
        QObject::connect(connection.get(), &hg::TcpConnection::closedByPeer,
                         [this] { events << "closedByPeer"; });
        QObject::connect(connection.get(), &hg::TcpConnection::failed,
                         [this](const QString& text) { events << "failed " + text; });
        QObject::connect(connection.get(), &hg::TcpConnection::sendComplete,
                         [this] { events << "sendComplete"; });
    }
    // Waits up to five seconds for the server to see the incoming connection and keeps its socket
    // as peer, then waits for the connection's own connected event. It returns false if either
    // wait runs out, so callers ASSERT on it before using peer, which is null until then.
    bool open(const QString& host = "127.0.0.1") {
        connection->connectTo(host, server.serverPort());
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
            return false;
        peer = server.nextPendingConnection();
        return QTest::qWaitFor([this] { return events.contains("connected"); });
    }
};

TEST(QtSockets, SendsWithProgressReceivesAndSeesThePeerClose) {
    Loopback net;
    ASSERT_TRUE(net.open());

    QList<std::pair<qint64, qint64>> progress;
    QObject::connect(net.connection.get(), &hg::TcpConnection::sendProgress,
                     [&](qint64 sent, qint64 remaining) {
                         progress.append({sent, remaining});
                     });
    QByteArray big(3 * 1024 * 1024, 'x');
    big[0] = '\xC6';
    net.connection->send(big);
    net.connection->send("END");
    QByteArray atPeer;
    // The peer gets the bytes in pieces, so they are gathered on each poll until 3145728 + 3 =
    // 3145731 bytes, the payload plus END, have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        atPeer += net.peer->readAll();
        return atPeer.size() == big.size() + 3;
    }));
    EXPECT_EQ(atPeer, big + "END");
    ASSERT_TRUE(QTest::qWaitFor([&] { return net.events.contains("sendComplete"); }));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), std::make_pair(qint64(big.size() + 3), qint64(0)));
    // Every report must add up to 3145731: the second send is queued before the event loop runs,
    // so both payloads count from the first report on, e.g. 65536 sent leaves 3080195 remaining.
    for (const auto& [sent, remaining] : progress)
        EXPECT_EQ(sent + remaining, big.size() + 3) << "all was handed over before the first write";

    QSignalSpy arrived(net.connection.get(), &hg::TcpConnection::dataArrived);
    net.peer->write("GET\xC6reply\r");
    net.peer->flush();
    ASSERT_TRUE(arrived.wait(5000));
    QByteArray received = net.connection->takeReceived();
    // takeReceived hands over the buffered bytes and empties the buffer, so a second call right
    // after gives nothing.
    EXPECT_TRUE(net.connection->takeReceived().isEmpty()) << "taken once";

    // What the peer sends just before closing is still there after the close.
    net.peer->write("tail");
    net.peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return net.events.contains("closedByPeer"); }));
    received += net.connection->takeReceived();
    EXPECT_EQ(received, "GET\xC6reply\rtail");
    // Two sends give a single sendComplete, and the peer's orderly close is reported only as
    // closedByPeer, with no failed.
    EXPECT_EQ(net.events, (QStringList{"connected", "sendComplete", "closedByPeer"}));
}

TEST(QtSockets, OwnCloseIsQuietAndErrorsCarryADescription) {
    Loopback net;
    ASSERT_TRUE(net.open());
    QSignalSpy peerGone(net.peer, &QTcpSocket::disconnected);
    net.connection->close();
    ASSERT_TRUE(peerGone.wait(5000));
    // Events still pending after the peer saw the disconnect are delivered here, so a stray signal
    // from our own close would show in the log.
    QCoreApplication::processEvents();
    EXPECT_EQ(net.events, QStringList{"connected"});

    // Sending on a closed connection is reported through failed on a later turn of the event loop,
    // hence the wait.
    net.connection->send("late");
    ASSERT_TRUE(QTest::qWaitFor([&] { return net.events.size() == 2; }));
    EXPECT_EQ(net.events.last(), "failed The connection is not open.");

    // Nobody listens on the port any more.
    const quint16 port = net.server.serverPort();
    net.server.close();
    net.events.clear();
    net.connection->connectTo("127.0.0.1", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !net.events.isEmpty(); }));
    ASSERT_EQ(net.events.size(), 1);
    EXPECT_TRUE(net.events[0].startsWith("failed ")) << net.events[0].toStdString();
    // The prefix failed plus a space is 7 characters, so a size above 8 means a description of at
    // least two characters.
    EXPECT_GT(net.events[0].size(), 8);
}

// A transfer is whole only when the peer ended it in order: a reset, even right after whole data,
// is a failure and never the peer's close.
TEST(QtSockets, AResetIsAFailureNotThePeersClose) {
    Loopback net;
    // Opening by name checks that connectTo looks up a host name as well as taking a dotted
    // address.
    ASSERT_TRUE(net.open("localhost")) << "a host name is looked up";
    net.peer->write("GET\xC6reply\r");
    net.peer->flush();
    QTest::qWait(50);
    // SO_LINGER on with a zero timeout makes the abort below end the connection with a TCP reset
    // instead of the normal FIN exchange.
    const linger now{1, 0};
    ASSERT_EQ(::setsockopt(static_cast<int>(net.peer->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                           &now, sizeof now),
              0);
    net.peer->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return net.events.size() == 2; }));
    // The data that came before the reset does not turn it into an orderly end: failed carries the
    // reset text, and closedByPeer never comes.
    EXPECT_EQ(net.events, (QStringList{"connected", "failed Connection reset by peer"}));
}

// However fast a peer sends, the connection holds no more than one piece before its owner takes
// it.
TEST(QtSockets, AFloodIsReadOnePieceAtATime) {
    Loopback net;
    ASSERT_TRUE(net.open());
    const QByteArray flood(8 * 1024 * 1024, 'x');
    net.peer->write(flood);
    qint64 largest = 0;
    qint64 total = 0;
    // Each dataArrived reports how much is waiting. Taking it at once lets the next piece be read,
    // and largest keeps the biggest single piece seen.
    QObject::connect(net.connection.get(), &hg::TcpConnection::dataArrived, [&](qint64 available) {
        largest = std::max(largest, available);
        total += net.connection->takeReceived().size();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return total == flood.size(); }, 10000));
    // No single notification may offer more than kReadChunk bytes, however much the peer has
    // queued.
    EXPECT_LE(largest, hg::QtTcpConnection::kReadChunk);
}

}  // namespace
