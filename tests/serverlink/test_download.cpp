// The download chain of both programs against a scripted server on loopback: the order and bytes
// of the requests, the files written, the status texts, the locker's close-without-data rule, the
// console's watchdog, which errors count, and what is taken as a whole reply — the faulty network
// and the hostile host (pauses, cuts, resets, drips, floods, garbage) never change a live file, and
// the received files become live together.
#include "serverlink/DownloadChain.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "accountstore/WireText.h"
#include "keeper/KeeperDownload.h"
#include "serverlink/ServerConnection.h"
#include "tests/serverlink/LinkRig.h"
#include "tests/serverlink/ScriptedServer.h"

namespace hg::testing {
namespace {

using serverlink::DownloadChain;
using serverlink::Program;

// Replies of a data server: every request answered by its file in one piece, then closed.
std::map<QByteArray, Answer> sampleAnswers() {
    return {
        {"GET\xC6GROUPS.INI", Answer::reply("alice\rbob\r")},
        {"GET\xC6"
         "APREFS.INI",
         Answer::reply("alice\r\nbob\r")},
        {"GET\xC6"
         "CPASS.INI",
         Answer::reply("\n")},
        {"GET\xC6"
         "DELETE.INI",
         Answer::reply("\r")},
        {"GET\xC6"
         "DISABLE.INI",
         Answer::reply("dave\r")},
        {"GET\xC6MCPASS.INI", Answer::reply("\xC6\xB5\xFF\r")},
        {"GET\xC6PFILE.INI",
         {Answer::Kind::Reply,
          {"ALICE\xB5"
           "58",
           "80\rBOB\xB5"
           "5880\r",
           "CAROL\xB5"
           "5880\r"}}},
        {"GET\xC6PROG.INI", Answer::reply(" 1 \r")},
        {"GET\xC6REPAIR.INI", Answer::reply("repair\r")},
        {"GET\xC6USERNAMS.INI", Answer::reply("alice\rbob\rcarol\r")},
        {"GET\xC6WELCOME.INI", Answer::reply("Hello.\r")},
    };
}

Script answering(std::map<QByteArray, Answer> answers) {
    return [answers](const QByteArray& request) {
        const auto found = answers.find(request);
        return found == answers.end() ? Answer::wait() : found->second;
    };
}

enum class Fetcher { Chain, Keeper };

struct Download {
    // Keeper: as on an installed system, hgkeeper (a copy in the application directory, run as the
    // state's owner) fetches and writes; the chain only shows its progress.
    explicit Download(Program program, Script script = answering(sampleAnswers()),
                      const wire::ReplyBounds& bounds = {}, Fetcher fetcher = Fetcher::Chain)
        : rig(bounds),
          server(std::move(script)),
          chain(program, rig.fake.platform().sockets, rig.fake.files(), rig.fake.registry(),
                rig.settings,
                fetcher == Fetcher::Keeper ? std::make_unique<keeper::KeeperDownload>(
                                                 rig.fake.applicationDirectory() + "/hgkeeper")
                                           : nullptr),
          statuses(chain),
          finished(&chain, &DownloadChain::finished),
          failed(&chain, &DownloadChain::failed) {
        rig.setServerIP(server.address());
        if (fetcher == Fetcher::Keeper) {
            std::filesystem::copy_file(HG_KEEPER_BINARY,
                                       rig.fake.applicationDirectory() + "/hgkeeper");
            mdlRegistry::setKeyValue(rig.fake.registry(), mdlRegistry::HKEY_LOCAL_MACHINE,
                                     serverlink::kSettingsKey, serverlink::kUseServer, "1",
                                     mdlRegistry::REG_SZ);
        }
    }
    std::vector<QByteArray> requestsOf(Program program) const {
        std::vector<QByteArray> requests;
        for (const auto& row : serverlink::downloadRows()) {
            if (program == Program::Locker || row.consoleStatus)
                requests.emplace_back(row.request.data(),
                                      static_cast<qsizetype>(row.request.size()));
        }
        return requests;
    }

    LinkRig rig;
    ScriptedServer server;
    DownloadChain chain;
    StatusLog statuses;
    QSignalSpy finished;
    QSignalSpy failed;
};

TEST(LockerDownload, ElevenRequestsInOrderEachFileByTheCrRule) {
    Download d(Program::Locker);
    d.rig.fake.writeFile("\\data\\groups.ini", "old\r\n");
    ASSERT_TRUE(d.chain.start());
    ASSERT_TRUE(waitFor([&] { return d.finished.count() == 1; }));
    EXPECT_EQ(d.failed.count(), 0);
    EXPECT_EQ(d.server.received(), d.requestsOf(Program::Locker));

    const struct {
        const char* path;
        std::string bytes;
    } written[] = {
        {"\\data\\groups.ini", "alice\r\nbob\r\n"},
        {"\\data\\aprefs.ini", "alice\r\n\nbob\r\n"},  // the LF begins the second line
        {"\\data\\cpass.ini", ""},                     // a single LF: the empty file
        {"\\data\\delete.ini", "\r\n"},                // one empty line
        {"\\data\\disable.ini", "dave\r\n"},
        {"\\data\\mcpass.ini", "\xC6\xB5\xFF\r\n"},
        {"\\data\\pfile.ini",
         "ALICE\xB5"
         "5880\r\nBOB\xB5"
         "5880\r\nCAROL\xB5"
         "5880\r\n"},
        {"\\data\\prog.ini", " 1 \r\n"},
        {"\\data\\repair.ini", "repair\r\n"},
        {"\\data\\usernams.ini", "alice\r\nbob\r\ncarol\r\n"},
        {"\\data\\welcome.ini", "Hello.\r\n"},
    };
    for (const auto& w : written) EXPECT_EQ(d.rig.file(w.path), w.bytes) << w.path;

    const QString connecting = serverlink::connectingText(d.server.address());
    QStringList expected;
    for (int row = 0; row < 11; ++row) expected << connecting << "Connected.  Waiting for data....";
    EXPECT_EQ(d.statuses.texts, expected);
}

// A server that closes without data: the locker keeps its file and goes on without announcing the
// next connection; after WELCOME.INI there is nothing more to wait for.
TEST(LockerDownload, ClosedWithoutDataKeepsTheLocalFileAndGoesOn) {
    std::map<QByteArray, Answer> answers = sampleAnswers();
    answers
        ["GET\xC6"
         "DISABLE.INI"] = Answer::close();
    answers["GET\xC6WELCOME.INI"] = Answer::close();
    Download d(Program::Locker, answering(answers));
    d.rig.fake.writeFile("\\data\\disable.ini", "kept\r\n");
    d.rig.fake.writeFile("\\data\\welcome.ini", "Old welcome.\r\n");
    ASSERT_TRUE(d.chain.start());
    ASSERT_TRUE(waitFor([&] { return d.finished.count() == 1; }));
    EXPECT_EQ(d.server.received(), d.requestsOf(Program::Locker));
    EXPECT_EQ(d.rig.file("\\data\\disable.ini"), "kept\r\n");
    EXPECT_EQ(d.rig.file("\\data\\mcpass.ini"), "\xC6\xB5\xFF\r\n");
    EXPECT_EQ(d.rig.file("\\data\\welcome.ini"), "Old welcome.\r\n");

    const QStringList& s = d.statuses.texts;
    const auto completed = s.indexOf("Transfer of data completed.");
    ASSERT_GE(completed, 0);
    EXPECT_EQ(s.mid(completed - 1, 3),
              (QStringList{"Connected.  Waiting for data....", "Transfer of data completed.",
                           "Connected.  Waiting for data...."}));
    EXPECT_EQ(s.back(), "Transfer of data completed.");
}

TEST(LockerDownload, MissingServerAddressStartsNothingAndErrorsAreNotCounted) {
    Download d(Program::Locker);
    mdlRegistry::deleteKey(d.rig.fake.registry(), mdlRegistry::HKEY_LOCAL_MACHINE,
                           serverlink::kSettingsKey);
    EXPECT_FALSE(d.chain.start());
    EXPECT_EQ(d.server.connections(), 0);

    d.rig.setServerIP(d.server.address());
    d.server.stopListening();
    ASSERT_TRUE(d.chain.start());
    ASSERT_TRUE(waitFor([&] { return d.failed.count() == 1; }));
    EXPECT_FALSE(d.failed.front().at(0).toString().isEmpty());
    EXPECT_FALSE(d.failed.front().at(1).toBool());
}

TEST(ConsoleDownload, TenRequestsWithoutRepairAndTheirStatusTexts) {
    Download d(Program::Console);
    ASSERT_TRUE(d.chain.start());
    ASSERT_TRUE(waitFor([&] { return d.finished.count() == 1; }));
    EXPECT_EQ(d.server.received(), d.requestsOf(Program::Console));
    EXPECT_EQ(d.server.received().size(), 10u);
    EXPECT_FALSE(d.rig.fake.readFile("\\data\\repair.ini").has_value());
    EXPECT_EQ(d.rig.file("\\data\\pfile.ini"),
              "ALICE\xB5"
              "5880\r\nBOB\xB5"
              "5880\r\nCAROL\xB5"
              "5880\r\n");

    // The label keeps its text until the first connection is made.
    const QString connecting = serverlink::connectingText(d.server.address());
    QStringList expected;
    for (const auto& row : serverlink::downloadRows()) {
        if (!row.consoleStatus)
            continue;
        if (!expected.isEmpty())
            expected << connecting;
        expected << row.consoleStatus << "Getting Data...";
    }
    EXPECT_EQ(d.statuses.texts, expected);
}

// A request that has had no data by the watchdog's tick is asked again on a fresh connection, at
// every tick; one that is receiving data is left alone.
TEST(ConsoleDownload, WatchdogRepeatsAnUnansweredRequestOnly) {
    std::map<QByteArray, Answer> answers = sampleAnswers();
    answers["GET\xC6GROUPS.INI"] = Answer::wait();
    answers["GET\xC6PFILE.INI"] =
        Answer::paused("ALICE\xB5", std::chrono::milliseconds(300), "5880\r");
    Download d(Program::Console, answering(answers));
    ASSERT_TRUE(d.chain.start());
    const QString groupsWaiting = "Connected.  Waiting for data....(groups)";
    ASSERT_TRUE(
        waitFor([&] { return d.server.connections() == 1 && !d.server.received()[0].isEmpty(); }));
    ASSERT_EQ(d.statuses.last(), groupsWaiting);

    d.chain.watchdogTick(groupsWaiting);
    ASSERT_TRUE(
        waitFor([&] { return d.server.connections() == 2 && !d.server.received()[1].isEmpty(); }));
    d.chain.watchdogTick(groupsWaiting);
    ASSERT_TRUE(
        waitFor([&] { return d.server.connections() == 3 && !d.server.received()[2].isEmpty(); }));
    EXPECT_EQ(d.server.received()[2], "GET\xC6GROUPS.INI");

    // Now answered: the chain goes on; PFILE.INI's reply pauses after its first piece, and while it
    // is arriving the label says "Getting Data...", which a tick leaves alone.
    answers["GET\xC6GROUPS.INI"] = Answer::reply("alice\r");
    d.server.setScript(answering(answers));
    d.chain.watchdogTick(groupsWaiting);
    ASSERT_TRUE(waitFor([&] {
        return d.statuses.texts.size() >= 2 && d.statuses.texts[d.statuses.texts.size() - 2] ==
                                                   "Connected.  Waiting for data....(pfile)";
    }));
    d.chain.watchdogTick("Getting Data...");
    ASSERT_TRUE(waitFor([&] { return d.finished.count() == 1; }));
    EXPECT_EQ(d.rig.file("\\data\\pfile.ini"),
              "ALICE\xB5"
              "5880\r\n");
    std::vector<QByteArray> expected = d.requestsOf(Program::Console);
    expected.insert(expected.begin(), 3, "GET\xC6GROUPS.INI");
    EXPECT_EQ(d.server.received(), expected);
}

// Errors on the first two connections count; an error on CPASS.INI does not.
TEST(ConsoleDownload, OnlyTheFirstTwoConnectionsCountTheirErrors) {
    {
        Download d(Program::Console);
        d.server.stopListening();
        ASSERT_TRUE(d.chain.start());
        ASSERT_TRUE(waitFor([&] { return d.failed.count() == 1; }));
        EXPECT_TRUE(d.failed.front().at(1).toBool());
    }
    {
        ScriptedServer* server = nullptr;
        Download d(Program::Console, [&](const QByteArray& request) {
            if (request ==
                "GET\xC6"
                "APREFS.INI") {
                server->stopListening();  // CPASS.INI finds nobody
                return Answer::reply("alice\r");
            }
            return answering(sampleAnswers())(request);
        });
        server = &d.server;
        ASSERT_TRUE(d.chain.start());
        ASSERT_TRUE(waitFor([&] { return d.failed.count() == 1; }));
        EXPECT_FALSE(d.failed.front().at(1).toBool());
        EXPECT_EQ(d.server.received().size(), 2u);
        EXPECT_EQ(d.statuses.last(), serverlink::connectingText(d.server.address()));
    }
}

// serverIP naming several replicas: each row tries them in order, so a replica that stops taking
// connections part-way is passed over from the next row on; one error only when none answers.
TEST(LockerDownload, SeveralAddressesAreTriedInOrderForEachRow) {
    ScriptedServer second(answering(sampleAnswers()));
    ScriptedServer* first = nullptr;
    Download d(Program::Locker, [&](const QByteArray& request) {
        if (request == "GET\xC6PFILE.INI")
            first->stopListening();  // its machine goes down after this reply
        return answering(sampleAnswers())(request);
    });
    first = &d.server;
    const std::string nobody = fake::randomLoopbackAddress();  // nothing listens there
    d.rig.setServerIP(nobody + ", " + d.server.address() + "," + second.address());
    ASSERT_TRUE(d.chain.start());
    ASSERT_TRUE(waitFor([&] { return d.finished.count() == 1; }));
    EXPECT_EQ(d.failed.count(), 0);
    const std::vector<QByteArray> all = d.requestsOf(Program::Locker);
    EXPECT_EQ(d.server.received(), std::vector<QByteArray>(all.begin(), all.begin() + 7));
    EXPECT_EQ(second.received(), std::vector<QByteArray>(all.begin() + 7, all.end()));
    EXPECT_EQ(d.rig.file("\\data\\welcome.ini"), "Hello.\r\n");

    d.server.stopListening();
    second.stopListening();
    ASSERT_TRUE(d.chain.start());
    ASSERT_TRUE(waitFor([&] { return d.failed.count() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(d.failed.count(), 1);
}

// A replica whose machine is off does not answer a connect at all: with another address to try,
// the connect is given up after the failover bound. (A listening socket whose queue is full drops
// every further connect, as a host that is off does.)
TEST(ServerConnection, AConnectThatHangsIsGivenUpForTheNextAddress) {
    const std::string silent = fake::randomLoopbackAddress();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(fake::kServerPort);
    ASSERT_EQ(::inet_pton(AF_INET, silent.c_str(), &in.sin_addr), 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&in), sizeof in), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&in), sizeof in);
    }

    LinkRig rig;
    ScriptedServer live(answering(sampleAnswers()));
    serverlink::ServerConnection connection(rig.fake.platform().sockets, "wskTest", std::nullopt);
    QSignalSpy connected(&connection, &serverlink::ServerConnection::connected);
    QSignalSpy failed(&connection, &serverlink::ServerConnection::failed);
    const auto before = std::chrono::steady_clock::now();
    connection.connectTo(silent + "," + live.address());
    ASSERT_TRUE(waitFor([&] { return connected.count() == 1 || failed.count() > 0; }));
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(connected.count(), 1);
    // The bound's timer is a coarse one (it may fire some 5 % early): what matters is that the
    // silent address was waited on, not refused.
    EXPECT_GE(took, serverlink::kFailoverConnectBound / 2);
    EXPECT_LT(took, serverlink::kFailoverConnectBound + std::chrono::seconds(1));
    connection.close();
    for (int fd : fillers) ::close(fd);
    ::close(listener);
}

// Bounds short enough for a test: 0.5 s without a byte, 1.5 s in all, 1 MiB.
const wire::ReplyBounds kQuick{std::chrono::milliseconds(500), std::chrono::milliseconds(1500),
                               1024 * 1024};

// The eleven files as they were before the download, and whether anything staged is left over.
struct LiveSet {
    explicit LiveSet(LinkRig& rig) : rig(rig) {
        for (const auto& row : serverlink::downloadRows()) {
            const std::string path(row.path);
            rig.fake.writeFile(path, "old " + path + "\r\n");
        }
    }
    bool unchanged() const {
        for (const auto& row : serverlink::downloadRows()) {
            const std::string path(row.path);
            if (rig.file(path) != "old " + path + "\r\n")
                return false;
        }
        return true;
    }
    bool leftovers() const {
        for (const auto& row : serverlink::downloadRows()) {
            const std::string path(row.path);
            if (rig.fake.readFile(path.substr(0, path.size() - 4) + ".new"))
                return true;
        }
        return rig.fake.readFile("\\data\\newset.lst").has_value();
    }
    LinkRig& rig;
};

// PFILE.INI, row 7, answered as a faulty network or a hostile host would: a reply counts only
// when the server ends it in order after its last CR, within the bounds; anything else is an
// error of the row, and rows 1 to 6, already received, do not become live either.
TEST(Download, ARowIsWholeOnlyWhenTheServerEndsItInOrderWithinTheBounds) {
    QByteArray garbage;
    for (int i = 0; i < 4000; ++i)
        garbage += static_cast<char>(i * 37 % 256 == 13 ? 0 : i * 37 % 256);
    QByteArray lines;
    while (lines.size() < 64 * 1024)
        lines +=
            "ZED\xB5"
            "5880\r";
    const struct {
        const char* name;
        Answer answer;
        const char* error;  // part of the failure's description; nullptr: the download succeeds
    } cases[] = {
        {"a pause shorter than the bound",
         Answer::paused("ALICE\xB5", std::chrono::milliseconds(50), "5880\r"), nullptr},
        {"a pause longer than the bound",
         Answer::paused("AL", std::chrono::milliseconds(1200),
                        "ICE\xB5"
                        "5880\r"),
         "The server sent nothing for 0.5 seconds"},
        {"silence", Answer::wait(), "The server sent nothing for 0.5 seconds"},
        {"closed after half a line",
         Answer::reply("ALICE\xB5"
                       "5880\rBO"),
         "The server's reply ended inside a line"},
        {"a reset after whole lines",
         Answer::reset("ALICE\xB5"
                       "5880\r"),
         "reset"},
        {"garbage", Answer::reply(garbage), "The server's reply ended inside a line"},
        {"a never-ending drip", Answer::drip("x", std::chrono::milliseconds(100)),
         "The server's reply did not end within 1.5 seconds"},
        {"a never-ending flood", Answer::flood(lines), "The server's reply is larger than 1 MiB"},
        {"larger than the bound, then closed", Answer::reply(QByteArray(3 * 1024 * 1024, '\r')),
         "The server's reply is larger than 1 MiB"},
    };
    for (Program program : {Program::Locker, Program::Console}) {
        for (const auto& c : cases) {
            const std::string name =
                std::string(program == Program::Locker ? "locker, " : "console, ") + c.name;
            std::map<QByteArray, Answer> answers = sampleAnswers();
            answers["GET\xC6PFILE.INI"] = c.answer;
            Download d(program, answering(answers), kQuick);
            LiveSet live(d.rig);
            ASSERT_TRUE(d.chain.start()) << name;
            ASSERT_TRUE(waitFor([&] { return d.finished.count() + d.failed.count() > 0; })) << name;
            if (c.error == nullptr) {
                EXPECT_EQ(d.finished.count(), 1) << name;
                EXPECT_EQ(d.rig.file("\\data\\pfile.ini"),
                          "ALICE\xB5"
                          "5880\r\n")
                    << name;
                EXPECT_EQ(d.rig.file("\\data\\groups.ini"), "alice\r\nbob\r\n") << name;
                EXPECT_FALSE(live.leftovers()) << name;
                continue;
            }
            ASSERT_EQ(d.failed.count(), 1) << name;
            const QString description = d.failed.front().at(0).toString();
            EXPECT_TRUE(description.contains(QString::fromLatin1(c.error), Qt::CaseInsensitive))
                << name << ": " << description.toStdString();
            EXPECT_FALSE(d.failed.front().at(1).toBool()) << name << ": row 7 does not count";
            EXPECT_EQ(d.finished.count(), 0) << name;
            EXPECT_TRUE(live.unchanged()) << name << ": rows 1 to 6 became live";
            EXPECT_FALSE(live.leftovers()) << name;
            // Nothing more of that request is asked for or taken.
            EXPECT_EQ(d.server.received().back(), "GET\xC6PFILE.INI") << name;
        }
    }
}

// Rows 1 to 10 have arrived whole when WELCOME.INI is asked for, yet none of them is live; all
// become live at once when the last reply is whole.
TEST(Download, TheReceivedFilesBecomeLiveTogether) {
    const LiveSet* live = nullptr;
    bool unchangedAtTheLastRow = false;
    Download d(Program::Locker, [&](const QByteArray& request) {
        if (request == "GET\xC6WELCOME.INI")
            unchangedAtTheLastRow = live->unchanged();
        return answering(sampleAnswers())(request);
    });
    const LiveSet set(d.rig);
    live = &set;
    ASSERT_TRUE(d.chain.start());
    ASSERT_TRUE(waitFor([&] { return d.finished.count() == 1; }));
    EXPECT_TRUE(unchangedAtTheLastRow);
    EXPECT_EQ(d.rig.file("\\data\\groups.ini"), "alice\r\nbob\r\n");
    EXPECT_EQ(d.rig.file("\\data\\welcome.ini"), "Hello.\r\n");
    EXPECT_FALSE(set.leftovers());
}

// The bound of a reply's size holds at its real value: a reply of 100 MB is refused part-way
// and nothing of it is written.
TEST(Download, AHundredMegabyteReplyIsRefused) {
    std::map<QByteArray, Answer> answers = sampleAnswers();
    answers["GET\xC6GROUPS.INI"] = Answer::reply(QByteArray(100'000'000, '\r'));
    Download d(Program::Locker, answering(answers));
    LiveSet live(d.rig);
    ASSERT_TRUE(d.chain.start());
    ASSERT_TRUE(waitFor([&] { return d.failed.count() == 1; }));
    EXPECT_EQ(d.failed.front().at(0).toString(), "The server's reply is larger than 64 MiB");
    EXPECT_TRUE(live.unchanged());
    EXPECT_FALSE(live.leftovers());
}

// On an installed system hgkeeper fetches and writes: the chain shows the very status texts its
// own connections give, for either program, and the files are the same bytes — a row closed
// without data included (the locker goes on; the console asks it again at its watchdog's tick).
TEST(Download, ThroughTheKeeperTheTextsAndFilesAreTheChainsOwn) {
    for (Program program : {Program::Locker, Program::Console}) {
        int asked = 0;
        const auto script = [&asked, program](const QByteArray& request) {
            if (request == "GET\xC6MCPASS.INI" && (program == Program::Locker || asked++ == 0))
                return Answer::close();
            return answering(sampleAnswers())(request);
        };
        QStringList texts[2];
        std::map<std::string, std::string> files[2];
        for (Fetcher fetcher : {Fetcher::Chain, Fetcher::Keeper}) {
            asked = 0;
            Download d(program, script, {}, fetcher);
            LiveSet live(d.rig);
            ASSERT_TRUE(d.chain.start());
            // The console's own chain asks the closed row again at its window's watchdog tick.
            QTimer watchdog;
            QObject::connect(&watchdog, &QTimer::timeout,
                             [&] { d.chain.watchdogTick(d.statuses.last()); });
            watchdog.start(wire::kConsoleWatchdog);
            ASSERT_TRUE(waitFor([&] { return d.finished.count() + d.failed.count() > 0; }));
            ASSERT_EQ(d.finished.count(), 1) << d.failed.front().at(0).toString().toStdString();
            // A row asked again shows its text again; when the watchdog's tick meets it is the
            // timer's business, so a text repeated counts once.
            for (QString text : d.statuses.texts) {
                text.replace(QString::fromStdString(d.server.address()), "SERVER");
                QStringList& seen = texts[fetcher == Fetcher::Keeper];
                if (seen.isEmpty() || seen.back() != text)
                    seen << text;
            }
            for (const auto& row : serverlink::downloadRows())
                files[fetcher == Fetcher::Keeper][std::string(row.path)] =
                    d.rig.file(std::string(row.path));
            EXPECT_FALSE(live.leftovers());
        }
        EXPECT_EQ(texts[1].join('\n').toStdString(), texts[0].join('\n').toStdString());
        EXPECT_EQ(files[1], files[0]);
    }
}

// Through the keeper an error is its row's, as with the chain's own connections: the console
// counts the first two rows' errors, and the live set stays as it was.
TEST(Download, ThroughTheKeeperAnErrorIsItsRows) {
    {
        Download d(Program::Console, answering(sampleAnswers()), {}, Fetcher::Keeper);
        d.server.stopListening();
        ASSERT_TRUE(d.chain.start());
        ASSERT_TRUE(waitFor([&] { return d.failed.count() == 1; }));
        EXPECT_EQ(d.failed.front().at(0).toString(), "Connection refused");
        EXPECT_TRUE(d.failed.front().at(1).toBool());
    }
    std::map<QByteArray, Answer> answers = sampleAnswers();
    answers["GET\xC6PFILE.INI"] = Answer::reply(
        "ALICE\xB5"
        "5880\rBO");
    for (Program program : {Program::Locker, Program::Console}) {
        Download d(program, answering(answers), {}, Fetcher::Keeper);
        LiveSet live(d.rig);
        ASSERT_TRUE(d.chain.start());
        ASSERT_TRUE(waitFor([&] { return d.failed.count() == 1; }));
        EXPECT_EQ(d.failed.front().at(0).toString(), "The server's reply ended inside a line");
        EXPECT_FALSE(d.failed.front().at(1).toBool());
        EXPECT_TRUE(live.unchanged());
        EXPECT_FALSE(live.leftovers());
    }
}

// A keeper that cannot be started is the download's error, and nothing runs.
TEST(Download, AMissingKeeperIsAnError) {
    LinkRig rig;
    rig.setServerIP("127.0.0.1");
    DownloadChain chain(
        Program::Locker, rig.fake.platform().sockets, rig.fake.files(), rig.fake.registry(),
        rig.settings,
        std::make_unique<keeper::KeeperDownload>(rig.fake.applicationDirectory() + "/hgkeeper"));
    QSignalSpy failed(&chain, &DownloadChain::failed);
    ASSERT_TRUE(chain.start());
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    EXPECT_TRUE(failed.front().at(0).toString().contains("hgkeeper"));
}

}  // namespace
}  // namespace hg::testing
