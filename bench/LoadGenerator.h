// LoadGenerator: the load of a site's lockers and consoles on a data server, for the benchmarks.
//
// The load generator (one thread, epoll) keeps up to 200 connections open at once against a server
// on a loopback address of its own, each connection one GET from one of several client addresses
// (127.77.x.y, bound before connecting), as the lockers and consoles of a site make them. It reads
// each reply until the server closes and checks its length.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "accountstore/WireText.h"
#include "bench/PlainPosix.h"
#include "platform/fake/core/Loopback.h"
#include "platform/fake/core/TempDirectory.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline constexpr int kConcurrency = 200;
inline constexpr int kRequests = 40000;

inline const std::vector<std::string> kConsoleNames = {
    "GROUPS.INI", "APREFS.INI", "CPASS.INI",    "DELETE.INI",  "DISABLE.INI", "MCPASS.INI",
    "PFILE.INI",  "PROG.INI",   "USERNAMS.INI", "WELCOME.INI", "LOCKER.TXT"};
inline const std::vector<std::string> kLockerNames = {
    "GROUPS.INI", "APREFS.INI", "CPASS.INI",  "DELETE.INI",   "DISABLE.INI", "MCPASS.INI",
    "PFILE.INI",  "PROG.INI",   "REPAIR.INI", "USERNAMS.INI", "WELCOME.INI"};

inline sockaddr_in addressOf(const std::string& address, unsigned short port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &in.sin_addr) != 1)
        fail("inet_pton " + address);
    return in;
}

// The client addresses: 127.77.0.1, 127.77.0.2, ...
inline std::vector<sockaddr_in> clients(int count) {
    std::vector<sockaddr_in> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(
            addressOf("127.77." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), 0));
    }
    return out;
}

// The sample installation's data files (from the directory `sample`) in a directory of their own,
// and what hgserver answers for each GET: the wire form, a lone LF for an empty or missing file.
class SampleData {
public:
    explicit SampleData(const std::string& sample) {
        for (const std::string& name : kConsoleNames) add(sample, name);
        add(sample, "REPAIR.INI");
    }
    const std::string& path() const { return directory_.path(); }
    const std::map<std::string, std::string>& replies() const { return replies_; }

private:
    void add(const std::string& sample, const std::string& getName) {
        std::string file = getName;
        std::transform(file.begin(), file.end(), file.begin(), [](char c) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        });
        const std::string from = sample + "/" + file;
        std::string reply = "\n";
        if (::access(from.c_str(), F_OK) == 0) {
            const std::string bytes = readFile(from);
            writeFile(directory_.path() + "/" + file, bytes, false);
            if (const std::string wire = hg::wire::wireFromDataFile(bytes); !wire.empty())
                reply = wire;
        }
        replies_["GET\xC6" + getName] = reply;
    }
    hg::fake::TempDirectory directory_;
    std::map<std::string, std::string> replies_;
};

// hgserver's processor time so far: the kernel's count of its time on a processor, in ns.
inline double processSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = 0;
    if (!(in >> nanoseconds))
        fail("read /proc/" + std::to_string(pid) + "/schedstat");
    return nanoseconds * 1e-9;
}

struct LoadResult {
    double seconds = 0;
    double cpuSeconds = 0;            // the server's
    std::vector<double> latenciesMs;  // sorted
    int errors = 0;

    double perSecond() const { return static_cast<double>(latenciesMs.size()) / seconds; }
    double cpuPerRequestUs() const {
        return cpuSeconds / static_cast<double>(latenciesMs.size() + errors) * 1e6;
    }
    double percentile(double p) const {
        if (latenciesMs.empty())
            return 0;
        const auto at =
            static_cast<std::size_t>(p / 100 * static_cast<double>(latenciesMs.size() - 1));
        return latenciesMs[at];
    }
};

struct Load {
    int requests = kRequests;
    double perSecond = 0;            // 0: flat out
    std::vector<sockaddr_in> from;   // connection k comes from from[k % size]
    std::vector<std::string> names;  // each connection walks this list, one GET per request
};

// `load` against the server at `address`; a reply of another length than expected, a refused or
// reset connection counts as an error. Connection k keeps its client address and walks the names
// in order. perSecond 0: each request starts as soon as its connection is free; otherwise request
// k is due at k / perSecond seconds and its latency counts from then.
inline LoadResult runLoad(const std::string& address,
                          const std::map<std::string, std::string>& replies, const Load& load,
                          const std::function<double()>& serverCpu) {
    struct Slot {
        int fd = -1;
        Clock::time_point start;
        std::size_t next = 0;  // the next name of its walk
        std::size_t name = 0;
        std::size_t expected = 0;
        std::size_t received = 0;
        bool sent = false;
    };
    const sockaddr_in server = addressOf(address, hg::fake::kServerPort);
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0)
        fail("epoll_create1");
    std::vector<Slot> pool(kConcurrency);
    for (std::size_t i = 0; i < pool.size(); ++i) pool[i].next = i % load.names.size();
    LoadResult result;
    result.latenciesMs.reserve(static_cast<std::size_t>(load.requests));
    int launched = 0;
    int finished = 0;
    std::vector<std::uint32_t> free;
    Clock::time_point begin;
    const auto due = [&](int request) {
        return begin + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(request / load.perSecond));
    };
    auto launch = [&](std::uint32_t index) {
        Slot& s = pool[index];
        s.fd = -1;
        if (launched == load.requests)
            return;
        if (load.perSecond > 0 && Clock::now() < due(launched)) {
            free.push_back(index);
            return;
        }
        s.start = load.perSecond > 0 ? due(launched) : Clock::now();
        s.name = s.next;
        s.next = (s.next + 1) % load.names.size();
        s.expected = replies.at("GET\xC6" + load.names[s.name]).size();
        s.received = 0;
        s.sent = false;
        ++launched;
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s.fd < 0)
            fail("socket");
        const int one = 1;
        const sockaddr_in& from = load.from[index % load.from.size()];
        if (::setsockopt(s.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one) != 0 ||
            ::bind(s.fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
            fail("bind");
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
    const double cpuBefore = serverCpu();
    begin = Clock::now();
    for (std::uint32_t i = 0; i < pool.size(); ++i) launch(i);
    std::vector<epoll_event> events(kConcurrency);
    char buffer[65536];
    Clock::time_point lastProgress = Clock::now();
    while (finished < load.requests) {
        // Requests that have come due take the free connections.
        while (!free.empty() && launched < load.requests && Clock::now() >= due(launched)) {
            const std::uint32_t index = free.back();
            free.pop_back();
            launch(index);
        }
        const int n = ::epoll_wait(epoll, events.data(), static_cast<int>(events.size()),
                                   load.perSecond > 0 ? 1 : 1000);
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
                const std::string request = "GET\xC6" + load.names[s.name];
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
                end(index, got == 0 && s.received == s.expected);
                break;
            }
        }
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    result.cpuSeconds = serverCpu() - cpuBefore;
    ::close(epoll);
    std::sort(result.latenciesMs.begin(), result.latenciesMs.end());
    return result;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline void checkErrors(const LoadResult& result, const char* who) {
    if (result.errors > 0) {
        std::fprintf(stderr, "%s: %d requests failed\n", who, result.errors);
        std::abort();
    }
}

}  // namespace bench
