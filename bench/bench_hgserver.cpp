// The data server under load, against a plain server in the same run.
//
// The load generator is bench/LoadGenerator.h. The baseline is a
// minimal accept-read-reply-close loop in a process of its own, serving the same replies from
// memory under the same load, with no limits and no log.
//
// BM_HgServerLatency: 10,000 requests per second offered on a fixed schedule by 200 connections
// from 8 client addresses (25 each, under hgserver's per-address limit, which is on), each
// request's latency counted from its scheduled start (a server that falls behind is charged for
// the wait). `ratio` = hgserver's p99 / the baseline's; the goal is p99 <= 20 ms.
//
// BM_HgServerCpu: flat out, each connection starting as the last ends. Processor time per request
// (the kernel's count of each server process's time on a processor), hgserver's against the
// baseline's, in turns, five times. `ratio` = the median of hgserver / baseline. Two loads: the
// console's download (its ten files and LOCKER.TXT), and the lockers' (the eleven files in their
// order, each client address one locker, so every eleventh request adds a line to the locker log).
//
// BM_HgServerAfterDownloads: two hgservers, one after 60,000 locker downloads (each REPAIR.INI then
// WELCOME.INI from one address: a locker-log line), one "fresh" after as many requests that add no
// line (so both have closed as many connections); the lockers' load on each in turn, five times.
// `ratio` = the best requests per second after / the best fresh; `cpu_ratio` = the least processor
// time per request after / fresh.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/LoadGenerator.h"
#include "tests/dataserver/HgServerProcess.h"

namespace {

using namespace bench;

constexpr double kOfferedPerSecond = 10000;
constexpr int kDownloads = 60000;

// The baseline: accept, one read, the reply from memory, close, one connection at a time, in a
// process of its own as hgserver is (so both pay the same for being scheduled).
class PlainServer {
public:
    explicit PlainServer(const std::map<std::string, std::string>& replies) {
        for (int attempt = 0; attempt < 20 && listener_ < 0; ++attempt) {
            address_ = hg::fake::randomLoopbackAddress();
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                fail("socket");
            const sockaddr_in in = addressOf(address_, hg::fake::kServerPort);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0 &&
                ::listen(fd, SOMAXCONN) == 0) {
                listener_ = fd;
            } else {
                ::close(fd);
            }
        }
        if (listener_ < 0)
            fail("no loopback address free for the baseline server");
        pid_ = ::fork();
        if (pid_ < 0)
            fail("fork");
        if (pid_ == 0)
            serve(replies);
    }
    ~PlainServer() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(listener_);
    }
    const std::string& address() const { return address_; }
    pid_t pid() const { return pid_; }

private:
    [[noreturn]] void serve(const std::map<std::string, std::string>& replies) {
        char request[64];
        for (;;) {
            const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            const ssize_t n = ::recv(c, request, sizeof request, 0);
            if (n > 0) {
                const auto found = replies.find(std::string(request, static_cast<std::size_t>(n)));
                if (found != replies.end()) {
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

    std::string address_;
    int listener_ = -1;
    pid_t pid_ = -1;
};

struct Servers {
    SampleData data{HG_SAMPLE_DATA};
    hg::fake::HgServerProcess hgserver{HGSERVER_PATH, data.path()};
    PlainServer plain{data.replies()};

    LoadResult mine(const Load& load) { return on(hgserver.address(), hgserver.pid(), load); }
    LoadResult base(const Load& load) { return on(plain.address(), plain.pid(), load); }
    LoadResult on(const std::string& address, pid_t pid, const Load& load) {
        return runLoad(address, data.replies(), load, [pid] { return processSeconds(pid); });
    }
};

void BM_HgServerLatency(benchmark::State& state) {
    Servers servers;
    const Load load{kRequests, kOfferedPerSecond, clients(8), kConsoleNames};
    LoadResult mine, base;
    for (auto _ : state) {
        mine = servers.mine(load);
        base = servers.base(load);
        state.SetIterationTime(mine.seconds);
    }
    checkErrors(mine, "hgserver");
    checkErrors(base, "baseline");
    state.counters["requests_per_s"] = mine.perSecond();
    state.counters["p50_ms"] = mine.percentile(50);
    state.counters["p99_ms"] = mine.percentile(99);
    state.counters["baseline_p99_ms"] = base.percentile(99);
    state.counters["ratio"] = mine.percentile(99) / base.percentile(99);
}
BENCHMARK(BM_HgServerLatency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_HgServerCpu(benchmark::State& state) {
    const bool lockers = state.range(0) == 1;
    Servers servers;
    // A locker is one client address; consoles come from a few.
    const Load load{kRequests, 0, clients(lockers ? kConcurrency : 8),
                    lockers ? kLockerNames : kConsoleNames};
    std::vector<double> mine, base, ratios;
    double perSecond = 0;
    for (auto _ : state) {
        const LoadResult m = servers.mine(load);
        const LoadResult b = servers.base(load);
        checkErrors(m, "hgserver");
        checkErrors(b, "baseline");
        state.SetIterationTime(m.seconds);
        mine.push_back(m.cpuPerRequestUs());
        base.push_back(b.cpuPerRequestUs());
        ratios.push_back(mine.back() / base.back());
        perSecond += m.perSecond();
    }
    // Medians: on a shared machine a burst of other work can spoil one turn of either server.
    state.counters["cpu_per_request_us"] = median(mine);
    state.counters["baseline_cpu_per_request_us"] = median(base);
    state.counters["requests_per_s"] = perSecond / static_cast<double>(state.iterations());
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_HgServerCpu)
    ->ArgName("lockers")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_HgServerAfterDownloads(benchmark::State& state) {
    const Load lockers{kRequests, 0, clients(kConcurrency), kLockerNames};
    const Load downloads{2 * kDownloads, 0, clients(kConcurrency), {"REPAIR.INI", "WELCOME.INI"}};
    const Load consoles{2 * kDownloads, 0, clients(kConcurrency), {"PROG.INI", "WELCOME.INI"}};
    for (auto _ : state) {
        Servers fresh;
        Servers pumped;
        // The same number of connections for both, so that the kernel's memory of closed ones
        // weighs the same; only the pumped server's adds a locker-log line per pair.
        checkErrors(fresh.mine(consoles), "consoles");
        checkErrors(pumped.mine(downloads), "downloads");
        // In turns, so that both meet the same moments of a shared machine; the best of each.
        double freshPerSecond = 0, afterPerSecond = 0;
        double freshCpu = 1e9, afterCpu = 1e9, seconds = 0;
        for (int round = 0; round < 5; ++round) {
            const LoadResult f = fresh.mine(lockers);
            const LoadResult a = pumped.mine(lockers);
            checkErrors(f, "fresh");
            checkErrors(a, "after");
            freshPerSecond = std::max(freshPerSecond, f.perSecond());
            afterPerSecond = std::max(afterPerSecond, a.perSecond());
            freshCpu = std::min(freshCpu, f.cpuPerRequestUs());
            afterCpu = std::min(afterCpu, a.cpuPerRequestUs());
            seconds += a.seconds;
        }
        state.SetIterationTime(seconds);
        const std::string log = readFile(pumped.data.path() + "/locker.txt");
        state.counters["locker_lines"] =
            static_cast<double>(std::count(log.begin(), log.end(), '\n'));
        state.counters["fresh_requests_per_s"] = freshPerSecond;
        state.counters["after_requests_per_s"] = afterPerSecond;
        state.counters["ratio"] = afterPerSecond / freshPerSecond;
        state.counters["cpu_ratio"] = afterCpu / freshCpu;
    }
}
BENCHMARK(BM_HgServerAfterDownloads)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
