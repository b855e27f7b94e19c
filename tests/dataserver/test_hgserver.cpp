// hgserver run as a program on loopback: the protocol byte for byte, the administrator ranges, and
// clients that misbehave.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/core/Loopback.h"
#include "platform/fake/core/TempDirectory.h"
#include "tests/dataserver/HgServerProcess.h"

namespace {

using hg::fake::HgServerProcess;
using hg::fake::oneRequest;
using hg::fake::TempDirectory;
using hg::fake::TestClient;

// Connections to any loopback address come from 127.0.0.1.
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
        {"REPAIR.INI", nullptr, "", ""},
        {"USERNAMS.INI", "usernams.ini", "alice\r\n\r\nbob\r\n", "alice\r\rbob\r"},
        {"WELCOME.INI", "welcome.ini", "Welcome.\r\n", "Welcome.\r"},
        {"LOCKER.TXT", "locker.txt", "03-09-2024   08:00:00   - x\r\n",
         "03-09-2024   08:00:00   - x\r"},
    };
    return cases;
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
    TempDirectory data;
};

TEST_F(HgServer, GetServesEveryFileAsItsLinesEachEndedByCr) {
    fill();
    auto server = start();
    // Last to first: in download order, WELCOME.INI after REPAIR.INI would add to the locker log.
    for (auto c = servedCases().rbegin(); c != servedCases().rend(); ++c) {
        SCOPED_TRACE(c->getName);
        EXPECT_EQ(oneRequest(server->address(), "GET\xC6" + std::string(c->getName)), c->reply);
    }
    // The request in pieces, and a client that keeps its side open until the reply has come.
    TestClient client(server->address());
    ASSERT_TRUE(client.connected());
    client.send("GE");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client.send("T\xC6PROG.");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
}

TEST_F(HgServer, SaveAndKillFromOutsideTheAdministratorRangesChangeNothing) {
    fill();
    auto server = start({"--admin-from", "192.0.2.0/24", "--admin-from", "2001:db8::/32"});
    TestClient save(server->address());
    ASSERT_TRUE(save.connected());
    save.send(
        "SAVE\xC6PFILE"
        "EVE\xB5"
        "1\r");
    EXPECT_TRUE(save.closedByServer());
    EXPECT_EQ(oneRequest(server->address(), "KILL\xC6LOCKER.TXT"), "");  // no reply at all
    EXPECT_EQ(data.readFile("pfile.ini"), servedCases()[6].disk);
    EXPECT_EQ(data.readFile("locker.txt"), servedCases()[11].disk);
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6PFILE.INI"), servedCases()[6].reply);
    const std::string log = server->log();
    EXPECT_NE(log.find("refused " + kClient + ": \"SAVE\\xC6PFILEEVE\\xB51\\x0D\" not"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("refused " + kClient + ": \"KILL\\xC6LOCKER.TXT\" not"), std::string::npos)
        << log;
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

    EXPECT_EQ(oneRequest(server->address(), "KILL\xC6LOCKER.TXT"), "1");
    EXPECT_EQ(data.readFile("locker.txt"), "");
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6LOCKER.TXT"), "\n");
}

// A client that stops sending without closing has finished after the quiet interval; what it
// sends later saves the whole again.
TEST_F(HgServer, SaveIsStoredAfterAQuietIntervalOnAConnectionLeftOpen) {
    fill();
    auto server = start({"--save-quiet", "0.2"});
    TestClient save(server->address());
    ASSERT_TRUE(save.connected());
    save.send("SAVE\xC6PROG");
    save.send(" 1 \r");
    std::string got;
    for (int i = 0; i < 200 && got != " 1 \r"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = oneRequest(server->address(), "GET\xC6PROG.INI");
    }
    EXPECT_EQ(got, " 1 \r");
    save.send("second\r");
    save.shutdownWrite();
    EXPECT_TRUE(save.closedByServer());
    EXPECT_EQ(oneRequest(server->address(), "GET\xC6PROG.INI"), " 1 \rsecond\r");
}

TEST_F(HgServer, HostileClientsDoNotStopItOrHurtOthers) {
    fill();
    auto server = start({"--idle-timeout", "0.5", "--max-save", "1000", "--save-quiet", "30"});
    const std::string& at = server->address();

    // Many connections that never send while others are served.
    std::vector<std::unique_ptr<TestClient>> silent;
    for (int i = 0; i < 300; ++i) silent.push_back(std::make_unique<TestClient>(at));
    EXPECT_EQ(oneRequest(at, "GET\xC6PROG.INI"), " 0 \r");

    struct Hostile {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    const Hostile hostile[] = {
        {"garbage", std::string("\x16\x03\x01\x02\x00", 5), "unknown request \"\\x16"},
        {"http", "GET / HTTP/1.1\r\n\r\n", "unknown request \"GET /"},
        {"oversized save", "SAVE\xC6PFILE" + std::string(1500, 'x'), "PFILE over 1000 bytes"},
    };
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.name);
        TestClient client(at);
        ASSERT_TRUE(client.connected());
        client.send(h.bytes);
        EXPECT_TRUE(client.closedByServer());
        EXPECT_NE(server->log().find(h.logged), std::string::npos) << server->log();
    }
    // A SAVE ended by a reset is discarded.
    {
        TestClient client(at);
        client.send(
            "SAVE\xC6PFILE"
            "EVE\xB5"
            "1\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        client.reset();
    }
    // The silent ones are closed by the idle timeout, one refusal line each.
    for (auto& client : silent) EXPECT_TRUE(client->closedByServer());
    EXPECT_EQ(data.readFile("pfile.ini"), servedCases()[6].disk);
    EXPECT_EQ(oneRequest(at, "GET\xC6PFILE.INI"), servedCases()[6].reply);
    EXPECT_TRUE(server->running());
    const std::string log = server->log();
    std::size_t idle = 0;
    for (std::size_t p = log.find("no request within"); p != std::string::npos;
         p = log.find("no request within", p + 1)) {
        ++idle;
    }
    EXPECT_EQ(idle, 300u);
    EXPECT_EQ(server->stop(), 0);
    EXPECT_NE(server->log().find("ending on"), std::string::npos);
}

}  // namespace
