// hgserver run as a program on loopback: the protocol byte for byte, the administrator ranges,
// what makes a SAVE whole, --restore, the command line, and clients that cut, reset, go silent,
// drip and flood. Several 127.0.0.x source addresses stand for distinct client machines.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/core/Loopback.h"
#include "platform/fake/core/RunProgram.h"
#include "platform/fake/core/TempDirectory.h"
#include "tests/dataserver/HgServerProcess.h"

namespace {

using hg::fake::HgServerProcess;
using hg::fake::kServerPort;
using hg::fake::oneRequest;
using hg::fake::TempDirectory;
using hg::fake::TestClient;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Connections to any loopback address come from 127.0.0.1 unless a client binds another.
const std::string kClient = "127.0.0.1";

struct ServedCase {
    const char* getName;
    const char* file;  // in the data directory; nullptr: missing
    std::string disk;
    std::string reply;
};

const std::vector<ServedCase>& servedCases() {
    static const std::vector<ServedCase> cases = {
        {"GROUPS.INI", "groups.ini",
         "\xC6GROUP\xC6Lab\r\nUSER\xC6"
         "alice\r\n~END~\r\n",
         "\xC6GROUP\xC6Lab\rUSER\xC6"
         "alice\r~END~\r"},
        {"APREFS.INI", "APREFS.INI", "alice\r\n", "alice\r"},  // found in any letter case
        {"CPASS.INI", "cpass.ini", "alice\r\nbob", "alice\rbob\r"},
        {"DELETE.INI", "delete.ini", " 1 \r\n", " 1 \r"},
        {"DISABLE.INI", "disable.ini", "", "\n"},
        {"MCPASS.INI", "mcpass.ini", "a\nb\r\n", "a\nb\r"},
        {"PFILE.INI", "pfile.ini",
         "ALICE\xB5"
         "5880\r\nBOB\xB5"
         "5880\r\n",
         "ALICE\xB5"
         "5880\rBOB\xB5"
         "5880\r"},
        {"PROG.INI", "prog.ini", " 0 \r\n", " 0 \r"},
        {"REPAIR.INI", nullptr, "", "\n"},  // missing: answered as an empty file
        {"USERNAMS.INI", "usernams.ini", "alice\r\n\r\nbob\r\n", "alice\r\rbob\r"},
        {"WELCOME.INI", "welcome.ini", "Welcome.\r\n", "Welcome.\r"},
        {"LOCKER.TXT", "locker.txt", "03-09-2024   08:00:00   - x\r\n",
         "03-09-2024   08:00:00   - x\r"},
    };
    return cases;
}
const ServedCase& pfile = servedCases()[6];

// One request from the client machine `from`: sends, ends its side, returns the whole reply.
std::string requestFrom(const std::string& at, const std::string& from, std::string_view request) {
    TestClient client(at, kServerPort, from);
    if (!client.connected() || !client.send(request))
        return "(no connection)";
    client.shutdownWrite();
    return client.readToEnd();
}

// How many refusals of `client` the log accounts for: each line of its own counts one, each
// summary the number it gives.
int refusalsLogged(const std::string& log, const std::string& client) {
    int count = 0;
    const std::regex summary("refused " + std::regex_replace(client, std::regex("\\."), "\\.") +
                             " ([0-9]+) times? more");
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        const std::string line = log.substr(start, end - start);
        std::smatch m;
        if (line.find("refused " + client + ": ") != std::string::npos)
            ++count;
        else if (std::regex_search(line, m, summary))
            count += std::stoi(m[1]);
        start = end + 1;
    }
    return count;
}

class HgServer : public testing::Test {
protected:
    void fill() {
        for (const ServedCase& c : servedCases()) {
            if (c.file)
                data.writeFile(c.file, c.disk);
        }
    }
    std::unique_ptr<HgServerProcess> start(std::vector<std::string> extra = {}) {
        return std::make_unique<HgServerProcess>(HGSERVER_PATH, data.path(), std::move(extra));
    }
    hg::fake::ProgramOutcome run(const std::vector<std::string>& args) {
        return hg::fake::runProgram(scratch, HGSERVER_PATH, args);
    }
    TempDirectory data;
    TempDirectory scratch;
};

TEST_F(HgServer, GetServesEveryFileAsItsLinesEachEndedByCr) {
    fill();
    auto server = start();
    // Last to first: in download order, WELCOME.INI after REPAIR.INI would add to the locker log.
    for (auto c = servedCases().rbegin(); c != servedCases().rend(); ++c) {
        SCOPED_TRACE(c->getName);
        EXPECT_EQ(oneRequest(server->address(), "GET\xC6" + std::string(c->getName)), c->reply);
    }
    // The request in pieces, and a client that keeps its side open: the server closes after the
    // reply.
    TestClient client(server->address());
    ASSERT_TRUE(client.connected());
    client.send("GE");
    std::this_thread::sleep_for(20ms);
    client.send("T\xC6PROG.");
    std::this_thread::sleep_for(20ms);
    client.send("INI");
    EXPECT_EQ(client.readToEnd(), " 0 \r");
    EXPECT_FALSE(client.timedOut());
}

// What a console sends at its exit comes back byte for byte, and lies on disk as a data file.
TEST_F(HgServer, SaveThenGetRoundTripsEveryName) {
    fill();
    auto server = start();
    const std::string names[] = {"APREFS", "CPASS", "DELETE", "DISABLE",  "GROUPS",
                                 "MCPASS", "PFILE", "PROG",   "USERNAMS", "WELCOME"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string lines = name + "\r\xC6\xB5\xFF\r\nled by LF\r\r" + "last\r";
        ASSERT_EQ(oneRequest(server->address(), "SAVE\xC6" + name + lines), "");
        std::string getName = name + ".INI";
        EXPECT_EQ(oneRequest(server->address(), "GET\xC6" + getName), lines);
        std::string lower = getName;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const std::string onDisk =
            data.exists(lower) ? data.readFile(lower) : data.readFile(getName);
        EXPECT_EQ(onDisk, name + "\r\n\xC6\xB5\xFF\r\n\nled by LF\r\n\r\nlast\r\n");
    }
    // An empty file is its header alone.
    ASSERT_EQ(oneRequest(server->address(), "SAVE\xC6WELCOME"), "");
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6WELCOME.INI"), "\n");
    EXPECT_EQ(data.readFile("welcome.ini"), "");
    EXPECT_EQ(server->stop(), 0);
    EXPECT_NE(server->log().find("PFILE.INI saved from " + kClient + " (27 bytes)"),
              std::string::npos)
        << server->log();
}

TEST_F(HgServer, SaveAndKillFromOutsideTheAdministratorRangesChangeNothing) {
    fill();
    auto server = start({"--admin-from", "192.0.2.0/24", "--admin-from", "2001:db8::/32"});
    TestClient save(server->address(), kServerPort, "127.0.0.2");
    ASSERT_TRUE(save.connected());
    save.send(
        "SAVE\xC6PFILE"
        "EVE\xB5"
        "1\r");
    EXPECT_TRUE(save.closedByServer());
    EXPECT_EQ(requestFrom(server->address(), "127.0.0.3", "KILL\xC6LOCKER.TXT"), "");  // no reply
    EXPECT_EQ(data.readFile("pfile.ini"), pfile.disk);
    EXPECT_EQ(data.readFile("locker.txt"), servedCases()[11].disk);
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6PFILE.INI"), pfile.reply);
    const std::string log = server->log();
    EXPECT_NE(log.find("refused 127.0.0.2: \"SAVE\\xC6PFILEEVE\\xB51\\x0D\" not"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("refused 127.0.0.3: \"KILL\\xC6LOCKER.TXT\" not"), std::string::npos) << log;
}

TEST_F(HgServer, KillEmptiesTheLockerLogWhichRecordsEachLockerDownload) {
    fill();
    auto server = start();
    // A locker's download: only a locker asks for REPAIR.INI; WELCOME.INI ends it.
    oneRequest(server->address(), "GET\xC6REPAIR.INI");
    oneRequest(server->address(), "GET\xC6WELCOME.INI");
    // A console's download (no REPAIR.INI) is not recorded.
    oneRequest(server->address(), "GET\xC6WELCOME.INI");
    const std::string log = data.readFile("locker.txt");
    const std::string recorded = "   - Data files sent to " + kClient + "\r\n";
    ASSERT_EQ(log.size(), servedCases()[11].disk.size() + 21 + recorded.size()) << log;
    EXPECT_EQ(log.substr(log.size() - recorded.size()), recorded);
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6LOCKER.TXT"),
              servedCases()[11].reply + log.substr(servedCases()[11].disk.size(), 21) +
                  "   - Data files sent to " + kClient + "\r");

    EXPECT_EQ(oneRequest(server->address(), "KILL\xC6LOCKER.TXT"), "1");
    EXPECT_EQ(data.readFile("locker.txt"), "");
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6LOCKER.TXT"), "\n");
}

// A SAVE left open is never taken for finished, however long the pause: only the client's
// orderly close stores it.
TEST_F(HgServer, ASaveLeftOpenIsStoredOnlyWhenItsClientEndsIt) {
    fill();
    auto server = start();
    TestClient save(server->address());
    ASSERT_TRUE(save.connected());
    save.send("SAVE\xC6PROG");
    save.send(" 1 \r");
    std::this_thread::sleep_for(2500ms);  // longer than the quiet interval that once stored it
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6PROG.INI"), " 0 \r");
    save.send("second\r");
    save.shutdownWrite();
    EXPECT_TRUE(save.closedByServer());
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6PROG.INI"), " 1 \rsecond\r");
    EXPECT_EQ(data.readFile("prog.old"), " 0 \r\n");
}

// However a SAVE is cut short, the stored file stays as it was.
TEST_F(HgServer, ASaveCutShortChangesNothing) {
    struct Cut {
        const char* name;
        std::function<void(TestClient&, HgServerProcess&)> cut;
        const char* logged;  // nullptr: the server cannot say
    };
    const Cut cuts[] = {
        {"reset by the client", [](TestClient& c, HgServerProcess&) { c.reset(); },
         "not stored: the connection failed (Connection reset by peer)"},
        {"silent past the idle bound",
         [](TestClient& c, HgServerProcess&) { EXPECT_TRUE(c.closedWithin(3s)); },
         "not stored: silent for 0.3 s"},
        {"last line cut, then closed in order",
         [](TestClient& c, HgServerProcess&) {
             c.send("HAL");
             c.shutdownWrite();
             EXPECT_TRUE(c.closedByServer());
         },
         "not stored: its last line has no CR, so it was cut short"},
        {"server ended", [](TestClient&, HgServerProcess& s) { EXPECT_EQ(s.stop(), 0); },
         "not stored: the server is ending"},
        {"server killed", [](TestClient&, HgServerProcess& s) { s.end(SIGKILL); }, nullptr},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        fill();
        auto server = start({"--idle-timeout", "0.3"});
        TestClient save(server->address());
        ASSERT_TRUE(save.connected());
        save.send(
            "SAVE\xC6PFILE"
            "EVE\xB5"
            "1\r");
        std::this_thread::sleep_for(100ms);
        cut.cut(save, *server);
        server->stop();
        EXPECT_EQ(data.readFile("pfile.ini"), pfile.disk);
        EXPECT_FALSE(data.exists("pfile.tmp"));
        if (cut.logged) {
            EXPECT_NE(server->log().find(cut.logged), std::string::npos) << server->log();
        }
        auto again = start();
        EXPECT_EQ(oneRequest(again->address(), "GET\xC6PFILE.INI"), pfile.reply);
    }
}

// A console killed mid-SAVE ends its connection in order, like one that has finished: the server
// cannot tell, stores what came, and keeps the version before as pfile.old for --restore.
TEST_F(HgServer, AClientKilledMidSaveIsUndoneByRestore) {
    fill();
    auto server = start();
    const pid_t console = ::fork();
    ASSERT_GE(console, 0);
    if (console == 0) {
        TestClient save(server->address());
        save.send(
            "SAVE\xC6PFILE"
            "EVE\xB5"
            "1\r");
        ::pause();
        ::_exit(0);
    }
    std::this_thread::sleep_for(300ms);
    ::kill(console, SIGKILL);
    ::waitpid(console, nullptr, 0);
    std::string served;
    for (int i = 0; i < 100 && served !=
                                   "EVE\xB5"
                                   "1\r";
         ++i) {
        std::this_thread::sleep_for(20ms);
        served = oneRequest(server->address(), "GET\xC6PFILE.INI");
    }
    ASSERT_EQ(served,
              "EVE\xB5"
              "1\r");
    EXPECT_NE(server->log().find("PFILE.INI saved from " + kClient + " (6 bytes)"),
              std::string::npos);

    // Not under a live server: it would serve and later save over what was put back.
    const auto refused = run({"--restore", "pfile.ini", "--data", data.path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("stop it before --restore"), std::string::npos) << refused.err;

    server->stop();
    const auto restored = run({"--restore", "PFILE.INI", "--data", data.path()});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(data.readFile("pfile.ini"), pfile.disk);
    EXPECT_EQ(data.readFile("pfile.old"),
              "EVE\xB5"
              "1\r\n");
    auto again = start();
    EXPECT_EQ(oneRequest(again->address(), "GET\xC6PFILE.INI"), pfile.reply);
}

// Run by root, --restore writes as the data directory's owner, so the server can go on writing.
TEST_F(HgServer, RestoreByRootKeepsTheDirectoryOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the data directory another owner";
    const uid_t owner = 40000 + static_cast<uid_t>(::getpid() % 20000);
    data.writeFile("pfile.ini", "NEW\r\n");
    data.writeFile("pfile.old", "OLD\r\n");
    ASSERT_EQ(::chown(data.path().c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod(data.path().c_str(), 0755), 0);
    const auto restored = run({"--restore", "pfile", "--data", data.path()});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(data.readFile("pfile.ini"), "OLD\r\n");
    struct stat st {};
    ASSERT_EQ(::stat((data / "pfile.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
}

// One client machine holding connections by the hundred takes no service from the others, and
// its refusals cost the log a few lines.
TEST_F(HgServer, OneClientCannotTakeTheServerFromOthers) {
    fill();
    auto server = start({"--refusal-interval", "0.3"});
    const std::string& at = server->address();
    std::vector<std::unique_ptr<TestClient>> flood;
    // Each sends the beginning of a request, so the server holds it while it waits for the rest.
    for (int i = 0; i < 300; ++i) {
        flood.push_back(std::make_unique<TestClient>(at, kServerPort, "127.0.0.2"));
        ASSERT_TRUE(flood.back()->connected());
        flood.back()->send("G");
    }
    std::this_thread::sleep_for(300ms);
    int closed = 0;
    for (auto& client : flood) closed += client->closedWithin(10ms) ? 1 : 0;
    EXPECT_EQ(closed, 300 - 64);  // the default limit per client
    for (int i = 0; i < 20; ++i) {
        const std::string from = "127.0.0." + std::to_string(3 + i % 4);
        EXPECT_EQ(requestFrom(at, from, "GET\xC6PFILE.INI"), pfile.reply) << from;
    }
    EXPECT_EQ(requestFrom(at, "127.0.0.2", "GET\xC6PFILE.INI"), "");
    flood.clear();
    // The server sees the flood's ends a moment after they are made; until then it still refuses.
    int refusedMeanwhile = 0;
    for (int tries = 0;
         tries < 100 && requestFrom(at, "127.0.0.2", "GET\xC6PFILE.INI") != pfile.reply; ++tries) {
        ++refusedMeanwhile;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(refusedMeanwhile, 100) << "the client is still refused once its connections are gone";

    server->stop();
    const std::string log = server->log();
    EXPECT_EQ(refusalsLogged(log, "127.0.0.2"), 300 - 64 + 1 + refusedMeanwhile) << log;
    std::size_t lines = 0;
    for (std::size_t p = log.find("127.0.0.2"); p != std::string::npos;
         p = log.find("127.0.0.2", p + 1)) {
        ++lines;
    }
    EXPECT_LE(lines, 6u) << log;
}

// A client that sends one byte at a time is closed at the bound all the same.
TEST_F(HgServer, ADripIsClosedAtTheBound) {
    const struct {
        const char* name;
        std::string first;
        std::string drip;  // sent one byte every 100 ms
        std::chrono::milliseconds earliest, latest;
    } drips[] = {
        {"a request", "G", "ET\xC6USERNAMS.IN", 900ms, 1800ms},
        {"SAVE data", "SAVE\xC6PROG", std::string(40, 'x'), 900ms, 1800ms},
        {"after a reply", "GET\xC6PROG.INI", std::string(40, 'x'), 0ms, 500ms},
    };
    fill();
    auto server = start({"--request-timeout", "1", "--transfer-timeout", "1"});
    for (const auto& d : drips) {
        SCOPED_TRACE(d.name);
        TestClient client(server->address());
        ASSERT_TRUE(client.connected());
        const auto begun = SteadyClock::now();
        client.send(d.first);
        bool closed = false;
        for (char byte : d.drip) {
            if (client.closedWithin(100ms)) {
                closed = true;
                break;
            }
            client.send(std::string(1, byte));
        }
        closed = closed || client.closedWithin(1s);
        const auto took = SteadyClock::now() - begun;
        EXPECT_TRUE(closed);
        EXPECT_GE(took, d.earliest);
        EXPECT_LE(took, d.latest);
    }
    EXPECT_EQ(data.readFile("prog.ini"), " 0 \r\n");
    server->stop();
    EXPECT_NE(server->log().find("no whole request within 1 s"), std::string::npos);
    EXPECT_NE(server->log().find("SAVE PROG from " + kClient + " not stored: not ended within 1 s"),
              std::string::npos)
        << server->log();
}

// Unfinished saves together hold at most --max-save-total bytes: the one that would pass it is
// discarded, the others go on.
TEST_F(HgServer, ConcurrentSavesAreBoundedInTotal) {
    fill();
    auto server = start({"--max-save", "80000", "--max-save-total", "100000"});
    std::string lines;
    while (lines.size() < 60000) lines += "USER" + std::to_string(lines.size()) + "\r";
    TestClient first(server->address());
    TestClient second(server->address());
    ASSERT_TRUE(first.connected() && second.connected());
    first.send("SAVE\xC6USERNAMS" + lines);
    std::this_thread::sleep_for(200ms);
    second.send("SAVE\xC6PFILE" + lines);
    EXPECT_TRUE(second.closedWithin(2s));
    first.shutdownWrite();
    EXPECT_TRUE(first.closedByServer());
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6USERNAMS.INI"), lines);
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6PFILE.INI"), pfile.reply);
    EXPECT_NE(server->log().find("SAVE PFILE from " + kClient +
                                 " not stored: the unfinished saves would hold over 100000 bytes"),
              std::string::npos)
        << server->log();
}

TEST_F(HgServer, HostileClientsDoNotStopItOrHurtOthers) {
    fill();
    auto server = start({"--request-timeout", "0.5", "--max-save", "1000"});
    const std::string& at = server->address();

    // Connections that never send, while others are served.
    std::vector<std::unique_ptr<TestClient>> silent;
    for (int i = 0; i < 60; ++i)
        silent.push_back(std::make_unique<TestClient>(at, kServerPort, "127.0.0.4"));
    EXPECT_EQ(oneRequest(at, "GET\xC6PROG.INI"), " 0 \r");

    struct Hostile {
        const char* name;
        const char* from;
        std::string bytes;
        const char* logged;
    };
    const Hostile hostile[] = {
        {"garbage", "127.0.0.5", std::string("\x16\x03\x01\x02\x00", 5),
         "refused 127.0.0.5: unknown request \"\\x16"},
        {"http", "127.0.0.6", "GET / HTTP/1.1\r\n\r\n",
         "refused 127.0.0.6: unknown request \"GET /"},
        {"oversized save", "127.0.0.7", "SAVE\xC6PFILE" + std::string(1500, 'x'),
         "SAVE PFILE from 127.0.0.7 not stored: over 1000"},
    };
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.name);
        TestClient client(at, kServerPort, h.from);
        ASSERT_TRUE(client.connected());
        client.send(h.bytes);
        EXPECT_TRUE(client.closedByServer());
        std::this_thread::sleep_for(10ms);
        EXPECT_NE(server->log().find(h.logged), std::string::npos) << server->log();
    }
    // The silent ones are closed at the request bound.
    for (auto& client : silent) EXPECT_TRUE(client->closedByServer());
    EXPECT_EQ(data.readFile("pfile.ini"), pfile.disk);
    EXPECT_EQ(oneRequest(at, "GET\xC6PFILE.INI"), pfile.reply);
    EXPECT_TRUE(server->running());
    EXPECT_EQ(server->stop(), 0);
    const std::string log = server->log();
    EXPECT_EQ(refusalsLogged(log, "127.0.0.4"), 60) << log;
    EXPECT_NE(log.find("refused 127.0.0.4: no whole request within 0.5 s"), std::string::npos);
    EXPECT_NE(log.find("ending on"), std::string::npos);
}

TEST_F(HgServer, CommandLineFollowsTheConventions) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* out;  // found in stdout ("" when stdout must be empty)
        const char* err;  // found in stderr ("" when stderr must be empty)
    } cases[] = {
        {"help", {"--help"}, 0, "Usage: hgserver", ""},
        {"version", {"--version"}, 0, "hgserver ", ""},
        {"unknown option", {"--data", "/tmp", "--bogus"}, 2, "", "Usage: hgserver"},
        {"no data directory", {"--port", "10000"}, 2, "", "--data is required"},
        {"port zero", {"--data", "/tmp", "--port", "0"}, 2, "", "Usage: hgserver"},
        {"bad range", {"--data", "/tmp", "--admin-from", "10.0.0.0/33"}, 2, "", "CIDR range"},
        {"restore of no such file",
         {"--data", "/tmp", "--restore", "nosuch.ini"},
         2,
         "",
         "none of the server's files"},
        {"data not a directory", {"--data", "/nonexistent/dir"}, 1, "", "is not a directory"},
        {"store not an etcd address", {"--store", "http://h:2379"}, 2, "", "etcd://"},
        {"store and data at once",
         {"--store", "etcd://h:2379", "--data", "/tmp"},
         2,
         "",
         "Usage: hgserver"},
        {"import without a store", {"--import", "/tmp"}, 2, "", "--store"},
        {"import and export at once",
         {"--store", "etcd://h:2379", "--import", "/tmp", "--export", "/tmp"},
         2,
         "",
         "one at a time"},
        {"export into no directory",
         {"--store", "etcd://h:2379", "--export", "/nonexistent/dir"},
         1,
         "",
         "is not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = run(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        if (*c.out) {
            EXPECT_NE(outcome.out.find(c.out), std::string::npos) << outcome.out;
        } else {
            EXPECT_EQ(outcome.out, "");
        }
        if (*c.err) {
            EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
        } else {
            EXPECT_EQ(outcome.err, "");
        }
    }
}

}  // namespace
