// The data server under load and the locker's download from it, each against a plain baseline in
// the same run.
//
// BM_HgServerGet: a load generator of our own (one thread, epoll) with up to 200 connections at
// once against the real hgserver on a loopback address of its own. Each request is a connection of
// its own that sends one GET — the console's ten names and LOCKER.TXT in turn — reads the reply
// until the server closes and checks its length. Two loads: offered_per_s:0 starts a new request
// as soon as one ends (all 200 always busy: the most requests per second); offered_per_s:10000
// offers 10,000 requests per second on a fixed schedule, each request's latency counted from its
// scheduled start (so a server that falls behind is charged for the wait). The baseline is a
// minimal accept-read-reply-close loop in a thread of this program serving the same replies from
// memory, under the same load. Counters: requests per second and latency percentiles of both, and
// `ratio` = hgserver's time per request / the baseline's (offered_per_s:0) or hgserver's p99 / the
// baseline's (offered_per_s:10000).
//
// BM_LockerDownload: the locker's whole download (eleven files, each written through the account
// store's replace) from hgserver, of the sample installation and of one with 100,000 users. The
// baseline fetches the same eleven files over blocking sockets and writes each with plain POSIX
// calls (fsync included). `ratio` = download time / baseline time, both wall-clock.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "accountstore/PasswordDigest.h"
#include "accountstore/Text.h"
#include "accountstore/WireText.h"
#include "accountstore/mdlRegistry.h"
#include "bench/PlainPosix.h"
#include "platform/fake/core/Loopback.h"
#include "platform/fake/core/TempDirectory.h"
#include "platform/fake/qt/FakePlatform.h"
#include "serverlink/DownloadChain.h"
#include "serverlink/ServerSettings.h"
#include "tests/dataserver/HgServerProcess.h"

namespace {

using namespace bench;
using Clock = std::chrono::steady_clock;

constexpr int kConcurrency = 200;
constexpr int kRequests = 40000;
constexpr double kOfferedPerSecond = 10000;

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
    // What the server sends for each GET name: the wire form, a lone LF for an empty file,
    // nothing for a missing one.
    std::map<std::string, std::string> replies() const {
        std::map<std::string, std::string> out;
        for (const auto& [name, file] : kServed) {
            std::string reply;
            const std::string path = directory_.path() + "/" + file;
            if (::access(path.c_str(), F_OK) == 0) {
                reply = hg::wire::wireFromDataFile(readFile(path));
                if (reply.empty())
                    reply = "\n";
            }
            out["GET\xC6" + name] = reply;
        }
        return out;
    }

private:
    void write(const std::string& file, std::string_view bytes) {
        writeFile(directory_.path() + "/" + file, bytes, false);
    }
    hg::fake::TempDirectory directory_;
};

// The baseline server: accept, one read, the reply from memory, close — one connection at a time.
class PlainServer {
public:
    explicit PlainServer(std::map<std::string, std::string> replies)
        : replies_(std::move(replies)) {
        for (int attempt = 0; attempt < 20 && listener_ < 0; ++attempt) {
            address_ = hg::fake::randomLoopbackAddress();
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                fail("socket");
            const sockaddr_in in = addressOf(address_);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 &&
                ::listen(fd, SOMAXCONN) == 0) {
                listener_ = fd;
            } else {
                ::close(fd);
            }
        }
        if (listener_ < 0)
            fail("no loopback address free for the baseline server");
        thread_ = std::thread([this] { serve(); });
    }
    ~PlainServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    const std::string& address() const { return address_; }

private:
    void serve() {
        char request[64];
        while (!stopping_) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            const ssize_t n = ::recv(c, request, sizeof request, 0);
            if (n > 0) {
                const auto found = replies_.find(std::string(request, static_cast<std::size_t>(n)));
                if (found != replies_.end()) {
                    std::string_view left = found->second;
                    while (!left.empty()) {
                        const ssize_t sent = ::send(c, left.data(), left.size(), MSG_NOSIGNAL);
                        if (sent <= 0)
                            break;
                        left.remove_prefix(static_cast<std::size_t>(sent));
                    }
                }
            }
            ::close(c);
        }
    }

    std::map<std::string, std::string> replies_;
    std::string address_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

struct LoadResult {
    double seconds = 0;
    std::vector<double> latenciesMs;  // sorted
    int errors = 0;

    double perSecond() const { return static_cast<double>(latenciesMs.size()) / seconds; }
    double percentile(double p) const {
        if (latenciesMs.empty())
            return 0;
        const auto at =
            static_cast<std::size_t>(p / 100 * static_cast<double>(latenciesMs.size() - 1));
        return latenciesMs[at];
    }
};

// kRequests requests, at most kConcurrency connections at a time, each a fresh connection with one
// GET; a reply of another length than expected, a refused or reset connection counts as an error.
// perSecond 0: each request starts as soon as a connection is free; otherwise request k is due at
// k / perSecond seconds and its latency counts from then.
LoadResult runLoad(const std::string& address, const std::map<std::string, std::string>& replies,
                   const std::vector<std::string>& names, double perSecond) {
    struct Slot {
        int fd = -1;
        Clock::time_point start;
        std::size_t name = 0;
        std::size_t received = 0;
        bool sent = false;
    };
    const sockaddr_in server = addressOf(address);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0)
        fail("epoll_create1");
    std::vector<Slot> pool(kConcurrency);
    LoadResult result;
    result.latenciesMs.reserve(kRequests);
    int launched = 0;
    int finished = 0;
    std::vector<std::uint32_t> free;
    Clock::time_point begin;
    const auto due = [&](int request) {
        return begin + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(request / perSecond));
    };
    auto launch = [&](std::uint32_t index) {
        Slot& s = pool[index];
        s = Slot{};
        if (launched == kRequests)
            return;
        if (perSecond > 0 && Clock::now() < due(launched)) {
            free.push_back(index);
            return;
        }
        s.start = perSecond > 0 ? due(launched) : Clock::now();
        s.name = static_cast<std::size_t>(launched) % names.size();
        ++launched;
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s.fd < 0)
            fail("socket");
        if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 &&
            errno != EINPROGRESS)
            fail("connect");
        epoll_event event{};
        event.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
        event.data.u32 = index;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, s.fd, &event) != 0)
            fail("epoll_ctl");
    };
    auto end = [&](std::uint32_t index, bool ok) {
        Slot& s = pool[index];
        if (::close(s.fd) != 0)
            fail("close");
        ++finished;
        if (ok)
            result.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - s.start).count());
        else
            ++result.errors;
        launch(index);
    };
    begin = Clock::now();
    for (std::uint32_t i = 0; i < pool.size(); ++i) launch(i);
    std::vector<epoll_event> events(kConcurrency);
    char buffer[65536];
    Clock::time_point lastProgress = Clock::now();
    while (finished < kRequests) {
        // Requests that have come due take the free connections.
        while (!free.empty() && launched < kRequests && Clock::now() >= due(launched)) {
            const std::uint32_t index = free.back();
            free.pop_back();
            launch(index);
        }
        const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                                   perSecond > 0 ? 1 : 1000);
        if (n < 0 && errno != EINTR)
            fail("epoll_wait");
        if (n > 0)
            lastProgress = Clock::now();
        else if (Clock::now() - lastProgress > std::chrono::seconds(10))
            fail("the server stopped answering");
        for (int e = 0; e < n; ++e) {
            const std::uint32_t index = events[static_cast<std::size_t>(e)].data.u32;
            Slot& s = pool[index];
            if (!s.sent) {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
                    end(index, false);
                    continue;
                }
                const std::string request = "GET\xC6" + names[s.name];
                if (::send(s.fd, request.data(), request.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(request.size())) {
                    end(index, false);
                    continue;
                }
                s.sent = true;
                epoll_event event{};
                event.events = EPOLLIN | EPOLLRDHUP;
                event.data.u32 = index;
                if (::epoll_ctl(epoll, EPOLL_CTL_MOD, s.fd, &event) != 0)
                    fail("epoll_ctl");
            }
            for (;;) {
                const ssize_t got = ::recv(s.fd, buffer, sizeof buffer, 0);
                if (got > 0) {
                    s.received += static_cast<std::size_t>(got);
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                end(index, got == 0 && s.received == replies.at("GET\xC6" + names[s.name]).size());
                break;
            }
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    ::close(epoll);
    std::sort(result.latenciesMs.begin(), result.latenciesMs.end());
    return result;
}

void BM_HgServerGet(benchmark::State& state) {
    const double perSecond = static_cast<double>(state.range(0));
    DataDirectory data(0);
    const std::map<std::string, std::string> replies = data.replies();
    const std::vector<std::string> names = {
        "GROUPS.INI", "APREFS.INI", "CPASS.INI",    "DELETE.INI",  "DISABLE.INI", "MCPASS.INI",
        "PFILE.INI",  "PROG.INI",   "USERNAMS.INI", "WELCOME.INI", "LOCKER.TXT"};
    hg::fake::HgServerProcess server(HGSERVER_PATH, data.path());
    PlainServer plain(replies);
    LoadResult mine, base;
    for (auto _ : state) {
        mine = runLoad(server.address(), replies, names, perSecond);
        base = runLoad(plain.address(), replies, names, perSecond);
        state.SetIterationTime(mine.seconds);
    }
    state.counters["requests_per_s"] = mine.perSecond();
    state.counters["p50_ms"] = mine.percentile(50);
    state.counters["p90_ms"] = mine.percentile(90);
    state.counters["p99_ms"] = mine.percentile(99);
    state.counters["errors"] = mine.errors;
    state.counters["baseline_requests_per_s"] = base.perSecond();
    state.counters["baseline_p99_ms"] = base.percentile(99);
    state.counters["baseline_errors"] = base.errors;
    state.counters["ratio"] = perSecond > 0 ? mine.percentile(99) / base.percentile(99)
                                            : base.perSecond() / mine.perSecond();
}
BENCHMARK(BM_HgServerGet)
    ->ArgName("offered_per_s")
    ->Arg(0)
    ->Arg(static_cast<std::int64_t>(kOfferedPerSecond))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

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
}

void BM_LockerDownload(benchmark::State& state) {
    const int users = static_cast<int>(state.range(0));
    DataDirectory data(users);
    hg::fake::HgServerProcess server(HGSERVER_PATH, data.path());
    hg::fake::FakePlatform fake(hg::text::upperCase);
    hg::fake::TempDirectory plainDirectory;
    hg::mdlRegistry::createKey(fake.registry(), hg::mdlRegistry::HKEY_LOCAL_MACHINE,
                               hg::serverlink::kSettingsKey);
    hg::mdlRegistry::setKeyValue(fake.registry(), hg::mdlRegistry::HKEY_LOCAL_MACHINE,
                                 hg::serverlink::kSettingsKey, hg::serverlink::kServerIP,
                                 server.address(), hg::mdlRegistry::REG_SZ);
    hg::serverlink::ServerSettings settings;
    hg::serverlink::DownloadChain chain(hg::serverlink::Program::Locker, fake.platform().sockets,
                                        fake.files(), fake.registry(), settings);
    QEventLoop loop;
    bool failed = false;
    QObject::connect(&chain, &hg::serverlink::DownloadChain::finished, &loop, &QEventLoop::quit);
    QObject::connect(&chain, &hg::serverlink::DownloadChain::failed, &loop, [&] {
        failed = true;
        loop.quit();
    });
    double mine = 0, base = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        if (!chain.start())
            fail("no server address");
        QTimer::singleShot(std::chrono::seconds(60), &loop, [&] {
            failed = true;
            loop.quit();
        });
        loop.exec();
        if (failed)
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
    ->Arg(0)
    ->Arg(100000)
    ->ArgName("users")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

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
