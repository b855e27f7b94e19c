// The console's save at its exit against a scripted server on loopback: ten connections in order,
// each with its header and its lines ended by CR and then ended in order, the status texts and
// progress, and a failure that stops at its file and can be carried on from there.
#include "serverlink/SaveSequence.h"

#include <gtest/gtest.h>

#include "platform/qt/Sockets.h"
#include "tests/serverlink/LinkRig.h"
#include "tests/serverlink/ScriptedServer.h"

namespace hg::testing {
namespace {

using serverlink::SaveSequence;

// The platform's sockets, except that the n-th connection made is refused.
class RefusingNth : public SocketFactory {
public:
    RefusingNth(SocketFactory& real, int n) : real_(real), n_(n) {}
    std::unique_ptr<TcpConnection> createConnection() override {
        if (++made_ != n_)
            return real_.createConnection();
        class Refused : public TcpConnection {
        public:
            void connectTo(const QString&, quint16) override {
                QMetaObject::invokeMethod(
                    this, [this] { emit failed("Connection refused"); }, Qt::QueuedConnection);
            }
            void send(const QByteArray&) override {}
            QByteArray takeReceived() override { return {}; }
            void close() override {}
        };
        return std::make_unique<Refused>();
    }

private:
    SocketFactory& real_;
    int n_;
    int made_ = 0;
};

struct Save {
    explicit Save(int refused = 0)
        : server([](const QByteArray&) { return Answer::wait(); }),
          sockets(rig.fake.platform().sockets, refused),
          save(sockets, rig.fake.files()),
          statuses(save),
          finished(&save, &SaveSequence::finished),
          failed(&save, &SaveSequence::failed) {
        QObject::connect(&save, &SaveSequence::progressChanged, &statuses,
                         [this](int percent) { progress.push_back(percent); });
        const struct {
            const char* path;
            const char* bytes;
        } files[] = {
            {"\\data\\aprefs.ini", "alice\r\n"},
            {"\\data\\cpass.ini", "alice\r\nbob\r\n"},
            {"\\data\\delete.ini", " 1 \r\n"},
            {"\\data\\disable.ini", "dave\r\n"},
            {"\\data\\groups.ini", "\xC6GROUP\xC6Lab\r\n~END~\r\n"},
            {"\\data\\mcpass.ini", ""},  // empty: the header alone
            {"\\data\\pfile.ini",
             "ALICE\xB5"
             "5880\r\nBOB\xB5"
             "5880"},  // last line without its end
            {"\\data\\prog.ini", " 0 \r\n"},
            {"\\data\\usernams.ini", "alice\rbob\r\n\nled by LF\r\n"},
            {"\\data\\welcome.ini", "Hello.\r\n"},
        };
        for (const auto& f : files) rig.fake.writeFile(f.path, f.bytes);
    }
    bool receivedAll(std::size_t connections) {
        return waitFor([&] {
            if (server.received().size() < connections)
                return false;
            for (std::size_t i = 0; i < connections; ++i) {
                if (server.received()[i] != kExpected[i])
                    return false;
            }
            return true;
        });
    }

    static inline const QByteArray kExpected[] = {
        "SAVE\xC6"
        "APREFSalice\r",
        "SAVE\xC6"
        "CPASSalice\rbob\r",
        "SAVE\xC6"
        "DELETE 1 \r",
        "SAVE\xC6"
        "DISABLEdave\r",
        "SAVE\xC6GROUPS\xC6GROUP\xC6Lab\r~END~\r",
        "SAVE\xC6MCPASS",
        "SAVE\xC6PFILEALICE\xB5"
        "5880\rBOB\xB5"
        "5880\r",
        "SAVE\xC6PROG 0 \r",
        "SAVE\xC6USERNAMSalice\rbob\r\nled by LF\r",
        "SAVE\xC6WELCOMEHello.\r",
    };
    LinkRig rig;
    ScriptedServer server;
    RefusingNth sockets;
    SaveSequence save;
    StatusLog statuses;
    std::vector<int> progress;
    QSignalSpy finished;
    QSignalSpy failed;
};

TEST(Save, TenFilesInOrderEachHeaderThenItsLinesEndedByCr) {
    Save s;
    s.save.start(s.server.address());
    ASSERT_TRUE(waitFor([&] { return s.finished.count() == 1; }));
    EXPECT_TRUE(s.receivedAll(10)) << s.server.received().size();
    EXPECT_EQ(s.server.received().size(), 10u);
    EXPECT_EQ(s.failed.count(), 0);

    QStringList expected;
    for (const auto& row : serverlink::saveRows())
        expected << row.connectingText << row.sendingText;
    EXPECT_EQ(s.statuses.texts, expected);
    EXPECT_EQ(expected[0], "Connecting to server...(aprefs)");
    EXPECT_EQ(expected[9], "Connected...Sending data...(groups)");
    ASSERT_FALSE(s.progress.empty());
    EXPECT_EQ(s.progress.back(), 100);
}

// The server stores a SAVE only when its sender ends the connection in order, so each file's
// connection is ended as soon as its data are handed over, not at the program's end; a failure
// later in the sequence leaves the files before it stored.
TEST(Save, EachFilesConnectionIsEndedOnceItsDataAreHandedOver) {
    Save s(4);  // DISABLE's connection is refused
    s.save.start(s.server.address());
    ASSERT_TRUE(waitFor([&] { return s.failed.count() == 1; }));
    ASSERT_TRUE(s.receivedAll(3));
    EXPECT_TRUE(
        waitFor([&] { return s.server.ended(0) && s.server.ended(1) && s.server.ended(2); }));
}

TEST(Save, AFailureStopsAtItsFileAndRetryCarriesOnFromIt) {
    Save s(4);  // DISABLE's connection is refused
    s.save.start(s.server.address());
    ASSERT_TRUE(waitFor([&] { return s.failed.count() == 1; }));
    EXPECT_EQ(s.failed.front().at(1).toString(), "disable.ini");
    EXPECT_EQ(s.finished.count(), 0);
    EXPECT_TRUE(s.receivedAll(3));

    s.save.retry();
    ASSERT_TRUE(waitFor([&] { return s.finished.count() == 1; }));
    EXPECT_TRUE(s.receivedAll(10));
}

// A local file that cannot be read is not sent as an empty one: nothing goes out for it.
TEST(Save, AnUnreadableLocalFileSendsNothingForIt) {
    Save s;
    ASSERT_EQ(std::remove((s.rig.fake.applicationDirectory() + "/data/delete.ini").c_str()), 0);
    s.save.start(s.server.address());
    ASSERT_TRUE(waitFor([&] { return s.failed.count() == 1; }));
    EXPECT_EQ(s.failed.front().at(1).toString(), "delete.ini");
    EXPECT_TRUE(s.receivedAll(2));
    QTest::qWait(50);
    ASSERT_EQ(s.server.received().size(), 3u);
    EXPECT_EQ(s.server.received()[2], "");
}

}  // namespace
}  // namespace hg::testing
