// hgserver replicas on a real three-member etcd cluster, all on loopback, every process started
// here and ended by its pid: a SAVE through one replica is served by the other within a second; the
// etcd leader killed during a stream of SAVEs loses no acknowledged SAVE and no GET sees a mixed
// file; a replica killed leaves the other serving; etcd gone leaves both serving their last copy
// and refusing writes, and etcd back lets them catch up; --restore, --import and --export.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/core/Loopback.h"
#include "platform/fake/core/RunProgram.h"
#include "platform/fake/core/TempDirectory.h"
#include "tests/dataserver/EtcdCluster.h"
#include "tests/dataserver/HgServerProcess.h"

namespace {

using namespace std::chrono_literals;
using hg::fake::EtcdCluster;
using hg::fake::HgServerProcess;
using hg::fake::oneRequest;
using hg::fake::TempDirectory;
using hg::fake::TestClient;

// Quick to notice a lost etcd, so the tests stay short.
const std::vector<std::string> kQuick = {"--etcd-timeout", "1", "--etcd-check", "0.3"};

std::string get(const HgServerProcess& server, const std::string& name) {
    return oneRequest(server.address(), "GET\xC6" + name);
}

// Sends a SAVE and ends it in order; true when the server took the whole of it (a replica that
// refuses closes the connection at once, before the data).
bool save(const HgServerProcess& server, const std::string& saveName, const std::string& wire) {
    TestClient client(server.address());
    if (!client.connected() || !client.send("SAVE\xC6" + saveName) || !client.send(wire))
        return false;
    client.shutdownWrite();
    client.readToEnd();
    return !client.timedOut();
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds bound = 10s) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class Replicas : public testing::Test {
protected:
    void SetUp() override {
        if (EtcdCluster::program().empty())
            GTEST_SKIP() << EtcdCluster::kMissing;
        cluster_ = std::make_unique<EtcdCluster>();
        store_ = HgServerProcess::Store{cluster_->storeAddress("site")};
    }
    std::unique_ptr<HgServerProcess> replica(std::vector<std::string> extra = kQuick) {
        return std::make_unique<HgServerProcess>(HGSERVER_PATH, store_, extra);
    }
    hg::fake::ProgramOutcome hgserver(std::vector<std::string> args) {
        args.insert(args.end(), {"--store", store_.address});
        return hg::fake::runProgram(scratch_, HGSERVER_PATH, args);
    }

    std::unique_ptr<EtcdCluster> cluster_;
    HgServerProcess::Store store_;
    TempDirectory scratch_;
};

TEST_F(Replicas, ASaveThroughOneReplicaIsServedByTheOtherWithinASecond) {
    auto a = replica();
    auto b = replica();
    EXPECT_EQ(get(*b, "PFILE.INI"), "\n") << "an empty data set answers every GET as empty";

    ASSERT_TRUE(save(*a, "PFILE",
                     "ALICE\xB5"
                     "5880\r"));
    ASSERT_TRUE(
        eventually([&] { return a->log().find("PFILE.INI saved from") != std::string::npos; }));
    const auto saved = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] {
        return get(*b, "PFILE.INI") ==
               "ALICE\xB5"
               "5880\r";
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - saved, 1s);
    EXPECT_EQ(get(*a, "PFILE.INI"),
              "ALICE\xB5"
              "5880\r");

    // A second version, then --restore from outside puts the first one back on both.
    ASSERT_TRUE(save(*b, "PFILE",
                     "BOB\xB5"
                     "5880\r"));
    ASSERT_TRUE(eventually([&] {
        return get(*a, "PFILE.INI") ==
               "BOB\xB5"
               "5880\r";
    }));
    const auto restored = hgserver({"--restore", "pfile.ini"});
    EXPECT_EQ(restored.status, 0) << restored.err;
    ASSERT_TRUE(eventually([&] {
        return get(*a, "PFILE.INI") ==
                   "ALICE\xB5"
                   "5880\r" &&
               get(*b, "PFILE.INI") ==
                   "ALICE\xB5"
                   "5880\r";
    }));

    // Locker downloads through either replica reach one log; a KILL through one empties both.
    for (const HgServerProcess* r : {a.get(), b.get()}) {
        get(*r, "REPAIR.INI");
        get(*r, "WELCOME.INI");
    }
    const auto downloads = [&](const HgServerProcess& r) {
        return count(get(r, "LOCKER.TXT"), "Data files sent to");
    };
    ASSERT_TRUE(eventually([&] { return downloads(*a) == 2 && downloads(*b) == 2; }));
    EXPECT_EQ(oneRequest(b->address(), "KILL\xC6LOCKER.TXT"), "1");
    EXPECT_EQ(get(*b, "LOCKER.TXT"), "\n") << "answered once the KILL is stored";
    ASSERT_TRUE(eventually([&] { return get(*a, "LOCKER.TXT") == "\n"; }));
}

// SAVE k stores the lines 1..k after a padding large enough to travel in two chunks; whatever a
// GET returns must be such a file, whole.
TEST_F(Replicas, LosingTheEtcdLeaderDuringSavesLosesNoAcknowledgedSaveAndNoGetSeesAMixedFile) {
    auto a = replica();
    auto b = replica();
    std::string padding;
    while (padding.size() < (1200u << 10))
        padding += "USER" + std::to_string(padding.size()) + "\r";
    const auto version = [&](int k) {
        std::string wire = padding;
        for (int i = 1; i <= k; ++i) wire += "save " + std::to_string(i) + "\r";
        return wire;
    };
    // Which version a reply is, or -1 when it is none (a mixed or cut file).
    const auto versionOf = [&](const std::string& reply) {
        if (reply == "\n")
            return 0;
        if (reply.compare(0, padding.size(), padding) != 0)
            return -1;
        int k = 0;
        for (std::size_t at = padding.size(); at < reply.size();) {
            const std::size_t end = reply.find('\r', at);
            if (end == std::string::npos ||
                reply.substr(at, end - at) != "save " + std::to_string(k + 1))
                return -1;
            ++k;
            at = end + 1;
        }
        return k;
    };

    std::atomic<int> mixed{0}, gets{0};
    // Reads from both replicas until the SAVEs are over (however the test ends).
    std::jthread reader([&](std::stop_token reading) {
        while (!reading.stop_requested()) {
            for (const HgServerProcess* r : {a.get(), b.get()}) {
                if (versionOf(get(*r, "PFILE.INI")) < 0)
                    ++mixed;
                ++gets;
            }
        }
    });

    const int saves = 15;
    int acknowledged = 0;  // the last SAVE logged as saved
    for (int k = 1; k <= saves; ++k) {
        if (k == saves / 3) {
            const auto leader = cluster_->leader();
            ASSERT_TRUE(leader.has_value());
            cluster_->kill(*leader);
        }
        const std::string tag = "PFILE.INI saved from";
        const std::size_t savedBefore = count(a->log(), tag);
        const std::size_t before = savedBefore + count(a->log(), "SAVE PFILE from");
        ASSERT_TRUE(save(*a, "PFILE", version(k))) << "SAVE " << k << "\n" << a->log();
        // Each SAVE ends (stored or not) before the next begins.
        ASSERT_TRUE(eventually(
            [&] { return count(a->log(), tag) + count(a->log(), "SAVE PFILE from") > before; },
            30s))
            << a->log();
        if (count(a->log(), tag) > savedBefore)
            acknowledged = k;
    }
    reader.request_stop();
    reader.join();
    EXPECT_EQ(mixed, 0) << "of " << gets << " GETs";
    EXPECT_GT(acknowledged, saves / 3) << "SAVEs were stored again after the election\n"
                                       << a->log();
    // Every acknowledged SAVE survives: what both replicas serve holds at least its lines.
    ASSERT_TRUE(eventually([&] {
        return versionOf(get(*a, "PFILE.INI")) >= acknowledged &&
               versionOf(get(*b, "PFILE.INI")) == versionOf(get(*a, "PFILE.INI"));
    })) << a->log();
}

TEST_F(Replicas, WithOneReplicaKilledTheOtherServesOn) {
    auto a = replica();
    auto b = replica();
    ASSERT_TRUE(save(*a, "WELCOME", "Hello.\r"));
    ASSERT_TRUE(eventually([&] { return get(*b, "WELCOME.INI") == "Hello.\r"; }));
    EXPECT_EQ(a->end(SIGKILL), -1);
    EXPECT_EQ(get(*b, "WELCOME.INI"), "Hello.\r");
    ASSERT_TRUE(save(*b, "WELCOME", "Still here.\r"));
    ASSERT_TRUE(eventually([&] { return get(*b, "WELCOME.INI") == "Still here.\r"; }));
    // A new replica in A's place reads what B stored.
    auto c = replica();
    EXPECT_EQ(get(*c, "WELCOME.INI"), "Still here.\r");
}

// The replica's service manager, played by a datagram socket: what it is told.
class NotifySocket {
public:
    NotifySocket() : path_(dir_ / "notify") {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "cannot bind " << path_;
    }
    ~NotifySocket() { ::close(fd_); }
    const std::string& path() const { return path_; }
    // Everything told so far, one message a line.
    std::string told() {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            told_ += std::string(buffer, static_cast<std::size_t>(n)) + "\n";
        return told_;
    }

private:
    TempDirectory dir_;
    std::string path_;
    int fd_ = -1;
    std::string told_;
};

TEST_F(Replicas, WithEtcdGoneBothServeTheirLastCopyAndRefuseWritesThenCatchUp) {
    NotifySocket manager;
    ::setenv("NOTIFY_SOCKET", manager.path().c_str(), 1);
    auto a = replica();
    ::unsetenv("NOTIFY_SOCKET");
    auto b = replica();
    ASSERT_TRUE(eventually([&] { return manager.told().find("READY=1") != std::string::npos; }));
    ASSERT_TRUE(save(*a, "GROUPS", "\xC6GROUP\xC6Lab\r~END~\r"));
    ASSERT_TRUE(eventually([&] { return get(*b, "GROUPS.INI") == "\xC6GROUP\xC6Lab\r~END~\r"; }));

    for (std::size_t i = 0; i < cluster_->size(); ++i) cluster_->stop(i);
    const std::string lastCopy = "serving the last copy";
    ASSERT_TRUE(eventually([&] {
        return a->log().find(lastCopy) != std::string::npos &&
               b->log().find(lastCopy) != std::string::npos;
    })) << a->log();
    EXPECT_NE(manager.told().find("STATUS=" + lastCopy), std::string::npos) << manager.told();
    for (const HgServerProcess* r : {a.get(), b.get()})
        EXPECT_EQ(get(*r, "GROUPS.INI"), "\xC6GROUP\xC6Lab\r~END~\r");
    // A SAVE is refused before its data, a KILL answered "0"; nothing changes.
    TestClient refused(b->address());
    ASSERT_TRUE(refused.send("SAVE\xC6GROUPS"));
    EXPECT_TRUE(refused.closedByServer());
    EXPECT_NE(b->log().find("SAVE GROUPS from 127.0.0.1 refused"), std::string::npos) << b->log();
    EXPECT_EQ(oneRequest(a->address(), "KILL\xC6LOCKER.TXT"), "0");
    get(*a, "REPAIR.INI");
    get(*a, "WELCOME.INI");  // a locker's download: its log line waits for etcd

    for (std::size_t i = 0; i < cluster_->size(); ++i) cluster_->restart(i);
    ASSERT_TRUE(eventually(
        [&] {
            return count(a->log(), "answers again") > 0 && count(b->log(), "answers again") > 0;
        },
        30s))
        << b->log();
    EXPECT_NE(manager.told().find("STATUS=serving; the shared store answers"), std::string::npos);
    ASSERT_TRUE(eventually([&] { return count(get(*b, "LOCKER.TXT"), "Data files sent") == 1; }));
    ASSERT_TRUE(save(*b, "GROUPS", "\xC6GROUP\xC6Staff\r~END~\r"));
    ASSERT_TRUE(eventually([&] { return get(*a, "GROUPS.INI") == "\xC6GROUP\xC6Staff\r~END~\r"; }));
}

// Every file, each one's previous version and the locker log — odd bytes, a last line without
// CR LF, an empty file — go to etcd and come back byte for byte.
TEST_F(Replicas, ImportThenExportGivesBackEveryByte) {
    TempDirectory site;
    const std::map<std::string, std::string> files = {
        {"groups.ini",
         "\xC6GROUP\xC6Lab\r\nUSER\xC6"
         "alice\r\n~END~\r\n"},
        {"groups.old", "\xC6GROUP\xC6Old\r\n~END~\r\n"},
        {"pfile.ini",
         "ALICE\xB5"
         "5880\r\nBOB\xB5"
         "5880"},
        {"pfile.old",
         "ALICE\xB5"
         "5880\r\n"},
        {"usernams.ini", "alice\r\n\r\nbob\r\n"},
        {"disable.ini", ""},
        {"welcome.ini", "Caf\xE9 \x80\xFF\r\n"},
        {"locker.txt", "03-09-2024   08:00:00   - x\r\n03-09-2024   08:00:01   - y\r\nopen"},
    };
    for (const auto& [name, bytes] : files) site.writeFile(name, bytes);

    const auto imported = hgserver({"--import", site.path()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("6 files and 2 previous versions imported"), std::string::npos)
        << imported.out;
    const auto again = hgserver({"--import", site.path()});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    const auto forced = hgserver({"--import", site.path(), "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;

    auto r = replica();
    EXPECT_EQ(get(*r, "PFILE.INI"),
              "ALICE\xB5"
              "5880\rBOB\xB5"
              "5880\r");

    TempDirectory back;
    const auto exported = hgserver({"--export", back.path()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(back.exists(name)) << name;
        EXPECT_EQ(back.readFile(name), bytes) << name;
    }
    EXPECT_FALSE(back.exists("cpass.ini")) << "a file the site did not have stays absent";
    const auto refused = hgserver({"--export", back.path()});
    EXPECT_EQ(refused.status, 1) << "a directory with data files is not overwritten";
    // The previous versions came along: a restore brings the imported .old back.
    ASSERT_EQ(hgserver({"--restore", "GROUPS"}).status, 0);
    ASSERT_TRUE(eventually([&] { return get(*r, "GROUPS.INI") == "\xC6GROUP\xC6Old\r~END~\r"; }));
}

}  // namespace
