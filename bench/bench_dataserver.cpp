// The locker's download from the data server, against a plain baseline in the same run (hgserver's
// own benchmarks are in bench_hgserver.cpp).
//
// BM_LockerDownload: the locker's whole download from hgserver, of the sample installation and of
// one with 100,000 users, the eleven files written as a set (each beside its live copy, then all
// swapped in), in a data directory on disk (tmpfs:0, $TMPDIR) or on tmpfs (tmpfs:1, /dev/shm). The
// baseline fetches the same eleven files over blocking sockets and writes each with plain POSIX
// calls, one fsync per file and one directory fsync. `ratio` = download time / baseline time,
// both wall-clock.
//
// BM_LockerDownloadThroughKeeper: the same download on an installed system, where hgkeeper (a copy
// beside the fake platform's files, run as their owner) fetches and writes the set and the chain
// shows its notes, against the chain's own download in process, both in the same run and against
// the same server, on disk. `ratio` = through the keeper / in process.
//
// BM_NeverEndingReply: the locker's download against a server whose reply never ends. The counter
// peak_above_idle_MiB is the most the process held above its size before the download, until the
// reply was refused at its bound; the baseline is a plain client that keeps the same reply in a
// growing buffer up to the same bound. `ratio` = our peak / the baseline's peak.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accountstore/PasswordDigest.h"
#include "accountstore/Text.h"
#include "accountstore/WireText.h"
#include "accountstore/mdlRegistry.h"
#include "bench/PlainPosix.h"
#include "keeper/KeeperDownload.h"
#include "platform/fake/core/Loopback.h"
#include "platform/fake/core/TempDirectory.h"
#include "platform/fake/qt/FakePlatform.h"
#include "serverlink/DownloadChain.h"
#include "serverlink/ServerSettings.h"
#include "tests/dataserver/HgServerProcess.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

// The files hgserver serves, by their GET names, and where they lie in its data directory.
const std::vector<std::pair<std::string, std::string>> kServed = {
    {"GROUPS.INI", "groups.ini"},     {"APREFS.INI", "aprefs.ini"},   {"CPASS.INI", "cpass.ini"},
    {"DELETE.INI", "delete.ini"},     {"DISABLE.INI", "disable.ini"}, {"MCPASS.INI", "mcpass.ini"},
    {"PFILE.INI", "pfile.ini"},       {"PROG.INI", "prog.ini"},       {"REPAIR.INI", "repair.ini"},
    {"USERNAMS.INI", "usernams.ini"}, {"WELCOME.INI", "welcome.ini"}, {"LOCKER.TXT", "locker.txt"},
};

sockaddr_in addressOf(const std::string& address) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(hg::fake::kServerPort);
    if (::inet_pton(AF_INET, address.c_str(), &in.sin_addr) != 1)
        fail("inet_pton " + address);
    return in;
}

// A data directory of the size asked for: the sample installation's files, or an installation of
// `users` users (each in one of 100 groups, every tenth one told to change the password).
class DataDirectory {
public:
    explicit DataDirectory(int users) {
        if (users == 0) {
            for (const auto& [name, file] : kServed) {
                const std::string from = std::string(HG_SAMPLE_DATA) + "/" + file;
                if (::access(from.c_str(), F_OK) == 0)
                    write(file, readFile(from));
            }
            return;
        }
        std::string names, passwords, changes, groups;
        std::vector<std::string> members(100);
        for (int i = 0; i < users; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "user%06d", i);
            hg::text::appendLine(names, name);
            hg::text::appendLine(passwords, hg::entryLine(name, "secret"));
            if (i % 10 == 0)
                hg::text::appendLine(changes, name);
            hg::text::appendLine(members[static_cast<std::size_t>(i % 100)],
                                 std::string("USER\xC6") + name);
        }
        for (std::size_t g = 0; g < members.size(); ++g) {
            hg::text::appendLine(groups, "\xC6GROUP\xC6Group" + std::to_string(g));
            hg::text::appendLine(groups, "OPTION3\xC6HIDEALLDRIVES");
            groups += members[g];
            hg::text::appendLine(groups, "PROGRAM\xC6NOTEPAD.EXE");
            hg::text::appendLine(groups, "~END~");
        }
        write("usernams.ini", names);
        write("pfile.ini", passwords);
        write("cpass.ini", changes);
        write("mcpass.ini", "");
        write("disable.ini", "");
        write("groups.ini", groups);
        write("aprefs.ini", "user000000\r\n");
        write("welcome.ini", "Welcome.\r\n");
        write("delete.ini", " 1 \r\n");
        write("prog.ini", " 0 \r\n");
    }

    const std::string& path() const { return directory_.path(); }

private:
    void write(const std::string& file, std::string_view bytes) {
        writeFile(directory_.path() + "/" + file, bytes, false);
    }
    hg::fake::TempDirectory directory_;
};

// The baseline's download: each file over a blocking connection, its lines written with plain
// calls, fsync included.
void plainDownload(const std::string& address, const std::string& dataDirectory) {
    const sockaddr_in server = addressOf(address);
    std::string reply;
    char buffer[65536];
    for (const auto& [name, file] : kServed) {
        if (name == "LOCKER.TXT")
            continue;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
            fail("connect");
        const std::string request = "GET\xC6" + name;
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()))
            fail("send");
        reply.clear();
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0)
                fail("recv");
            if (got == 0)
                break;
            reply.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        if (!reply.empty())
            writeFile(dataDirectory + "/" + file, hg::wire::dataFileFromWire(reply), true);
    }
    syncDirectory(dataDirectory);
}

// The fake platform's registry names `address` as the data server.
void pointAt(hg::fake::FakePlatform& fake, const std::string& address) {
    hg::mdlRegistry::createKey(fake.registry(), hg::mdlRegistry::HKEY_LOCAL_MACHINE,
                               hg::serverlink::kSettingsKey);
    hg::mdlRegistry::setKeyValue(fake.registry(), hg::mdlRegistry::HKEY_LOCAL_MACHINE,
                                 hg::serverlink::kSettingsKey, hg::serverlink::kServerIP, address,
                                 hg::mdlRegistry::REG_SZ);
}

// Temporary directories made while one lives are made under `directory`.
class TemporaryDirectoriesIn {
public:
    explicit TemporaryDirectoriesIn(const char* directory) {
        if (const char* before = std::getenv("TMPDIR"))
            before_ = before;
        if (directory != nullptr)
            ::setenv("TMPDIR", directory, 1);
    }
    ~TemporaryDirectoriesIn() {
        if (before_)
            ::setenv("TMPDIR", before_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> before_;
};

// Runs the chain's download to its end; false when it failed or took more than a minute.
bool runDownload(hg::serverlink::DownloadChain& chain) {
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&chain, &hg::serverlink::DownloadChain::finished, &loop, &QEventLoop::quit);
    QObject::connect(&chain, &hg::serverlink::DownloadChain::failed, &loop, [&] {
        failed = true;
        loop.quit();
    });
    if (!chain.start())
        return false;
    QTimer::singleShot(std::chrono::seconds(60), &loop, [&] {
        failed = true;
        loop.quit();
    });
    loop.exec();
    return !failed;
}

void BM_LockerDownload(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    DataDirectory data(users);
    hg::fake::HgServerProcess server(HGSERVER_PATH, data.path());
    const TemporaryDirectoriesIn where(state.range(1) != 0 ? "/dev/shm" : nullptr);
    hg::fake::FakePlatform fake(hg::text::upperCase);
    hg::fake::TempDirectory plainDirectory;
    pointAt(fake, server.address());
    hg::serverlink::ServerSettings settings;
    hg::serverlink::DownloadChain chain(hg::serverlink::Program::Locker, fake.platform().sockets,
                                        fake.files(), fake.registry(), settings);
    double mine = 0, base = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (!runDownload(chain))
            fail("the download failed");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        plainDownload(server.address(), plainDirectory.path());
        const double baseSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        mine += seconds;
        base += baseSeconds;
    }
    if (fake.readFile("\\data\\pfile.ini") != readFile(data.path() + "/pfile.ini"))
        fail("the downloaded pfile.ini differs from the server's");
    const double iterations = static_cast<double>(state.iterations());
    state.counters["baseline_ms"] = base / iterations * 1000;
    state.counters["ratio"] = mine / base;
}
BENCHMARK(BM_LockerDownload)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->ArgNames({"users", "tmpfs"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_LockerDownloadThroughKeeper(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    DataDirectory data(users);
    hg::fake::HgServerProcess server(HGSERVER_PATH, data.path());
    hg::fake::FakePlatform installed(hg::text::upperCase);
    hg::fake::FakePlatform embedded(hg::text::upperCase);
    pointAt(installed, server.address());
    pointAt(embedded, server.address());
    hg::mdlRegistry::setKeyValue(installed.registry(), hg::mdlRegistry::HKEY_LOCAL_MACHINE,
                                 hg::serverlink::kSettingsKey, hg::serverlink::kUseServer, "1",
                                 hg::mdlRegistry::REG_SZ);
    const std::string keeper = installed.applicationDirectory() + "/hgkeeper";
    std::error_code copied;
    std::filesystem::copy_file(HG_KEEPER_BINARY, keeper, copied);
    if (copied)
        fail("hgkeeper cannot be copied: " + copied.message());
    hg::serverlink::ServerSettings keeperSettings;
    hg::serverlink::ServerSettings ownSettings;
    hg::serverlink::DownloadChain throughKeeper(
        hg::serverlink::Program::Locker, installed.platform().sockets, installed.files(),
        installed.registry(), keeperSettings, std::make_unique<hg::keeper::KeeperDownload>(keeper));
    hg::serverlink::DownloadChain own(hg::serverlink::Program::Locker, embedded.platform().sockets,
                                      embedded.files(), embedded.registry(), ownSettings);
    double mine = 0, base = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (!runDownload(throughKeeper))
            fail("the download through the keeper failed");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        if (!runDownload(own))
            fail("the download in process failed");
        const double baseSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        mine += seconds;
        base += baseSeconds;
    }
    if (installed.readFile("\\data\\pfile.ini") != readFile(data.path() + "/pfile.ini"))
        fail("the keeper's pfile.ini differs from the server's");
    const double iterations = static_cast<double>(state.iterations());
    state.counters["in_process_ms"] = base / iterations * 1000;
    state.counters["ratio"] = mine / base;
}
BENCHMARK(BM_LockerDownloadThroughKeeper)
    ->Arg(0)
    ->Arg(100000)
    ->ArgName("users")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// A server whose reply to every request never ends: lines of a password file, again and again,
// until the client goes.
class EndlessServer {
public:
    EndlessServer() : address_(hg::fake::randomLoopbackAddress()) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        const sockaddr_in in = addressOf(address_);
        if (listener_ < 0 ||
            ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(listener_, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0 ||
            ::listen(listener_, 16) != 0)
            fail("listen " + address_);
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessServer() {
        ::shutdown(listener_, SHUT_RDWR);  // ends the accept
        thread_.join();
        ::close(listener_);
    }
    const std::string& address() const { return address_; }

private:
    void serve() {
        std::string lines;
        while (lines.size() < 65536)
            lines +=
                "ZED\xB5"
                "5880\r";
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            char request[64];
            if (::recv(client, request, sizeof request, 0) > 0) {
                while (::send(client, lines.data(), lines.size(), MSG_NOSIGNAL) > 0) {
                }
            }
            ::close(client);
        }
    }

    std::string address_;
    int listener_ = -1;
    std::thread thread_;
};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const std::string& field) {
    // /proc files tell no size, so read until the end rather than with readFile.
    std::string status;
    std::FILE* file = std::fopen("/proc/self/status", "re");
    if (file == nullptr)
        fail("open /proc/self/status");
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        status.append(buffer, got);
    if (std::ferror(file) != 0 || std::fclose(file) != 0)
        fail("read /proc/self/status");
    const std::size_t at = status.find(field + ":");
    if (at == std::string::npos)
        fail("no " + field + " in /proc/self/status");
    return std::strtol(status.c_str() + at + field.size() + 1, nullptr, 10);
}

// How far the process's resident size rises above what it is now while `work` runs, in MiB.
template <class Work>
double peakAboveNow(Work&& work) {
    const long idle = statusKiB("VmRSS");
    writeFile("/proc/self/clear_refs", "5", false);  // the peak starts again from now
    work();
    return static_cast<double>(statusKiB("VmHWM") - idle) / 1024;
}

// The baseline: the same request on a blocking socket, the reply kept in a growing buffer until it
// reaches the bound.
void plainBoundedReply(const std::string& address, std::size_t bound) {
    const sockaddr_in server = addressOf(address);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
        fail("connect");
    const std::string request = "GET\xC6GROUPS.INI";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        fail("send");
    std::string reply;
    char buffer[65536];
    while (reply.size() <= bound) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            fail("recv");
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    benchmark::DoNotOptimize(reply.data());
    ::close(fd);
}

void BM_NeverEndingReply(benchmark::State& state) {
    EndlessServer server;
    hg::fake::FakePlatform fake(hg::text::upperCase);
    pointAt(fake, server.address());
    hg::serverlink::ServerSettings settings;
    hg::serverlink::DownloadChain chain(hg::serverlink::Program::Locker, fake.platform().sockets,
                                        fake.files(), fake.registry(), settings);
    QEventLoop loop;
    QString refusal;
    QObject::connect(&chain, &hg::serverlink::DownloadChain::finished, &loop, &QEventLoop::quit);
    QObject::connect(&chain, &hg::serverlink::DownloadChain::failed, &loop,
                     [&](const QString& description) {
                         refusal = description;
                         loop.quit();
                     });
    double mine = 0, base = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        mine = std::max(mine, peakAboveNow([&] {
                            if (!chain.start())
                                fail("no server address");
                            loop.exec();
                        }));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (refusal != "The server's reply is larger than 64 MiB")
            fail("the download ended otherwise: " + refusal.toStdString());
        base = std::max(base, peakAboveNow([&] {
                            plainBoundedReply(server.address(), settings.replyBounds.maxBytes);
                        }));
    }
    state.counters["peak_above_idle_MiB"] = mine;
    state.counters["baseline_MiB"] = base;
    state.counters["ratio"] = mine / base;
}
BENCHMARK(BM_NeverEndingReply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
