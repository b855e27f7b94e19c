// FakeDataServer: a data server for the keeper's download, in plain POSIX on a thread of its own
// (the keeper's fetch blocks, so the server cannot share its thread), on a loopback address of its
// own at port 10000. Each request ("GET\xC6NAME.INI") gets the answer the test scripted: a reply
// in pieces with a pause between them, then the orderly end, a reset, or silence; a drip or a
// flood that never ends; an end without data. It records every request, one per connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/UniqueFd.h"
#include "platform/fake/core/Loopback.h"

namespace hg::keeper::testing {

struct Answer {
    enum class Ending {
        Close,    // the orderly end after the pieces
        Reset,    // a reset after the pieces
        Hold,     // the connection kept open and silent after the pieces
        Endless,  // pieces[0] again and again, `gap` apart, until the client goes
    };
    std::vector<std::string> pieces;
    std::chrono::milliseconds gap{20};
    Ending ending = Ending::Close;

    static Answer reply(std::string bytes) { return {{std::move(bytes)}}; }
    static Answer none() { return {}; }  // the end without data
    static Answer paused(std::string first, std::chrono::milliseconds pause, std::string rest) {
        return {{std::move(first), std::move(rest)}, pause};
    }
    static Answer cutBy(Ending ending, std::string bytes) {
        return {{std::move(bytes)}, {}, ending};
    }
    static Answer endless(std::string unit, std::chrono::milliseconds gap) {
        return {{std::move(unit)}, gap, Ending::Endless};
    }
};

// The answers to each request in turn, the last one for every later time; a request without
// answers is held silent.
using Answers = std::map<std::string, std::vector<Answer>>;

class FakeDataServer {
public:
    explicit FakeDataServer(Answers answers) : answers_(std::move(answers)) {
        for (int attempt = 0; attempt < 20 && !listener_.valid(); ++attempt) {
            address_ = fake::randomLoopbackAddress();
            UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_port = htons(fake::kServerPort);
            ::inet_pton(AF_INET, address_.c_str(), &in.sin_addr);
            if (fd.valid() && ::bind(fd.get(), reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 &&
                ::listen(fd.get(), 16) == 0)
                listener_ = std::move(fd);
        }
        if (!listener_.valid()) {
            ADD_FAILURE() << "no loopback address free";
            std::abort();
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeDataServer() {
        stop_ = true;
        thread_.join();
    }

    const std::string& address() const { return address_; }
    std::vector<std::string> requests() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return requests_;
    }

private:
    // Waits for `events` on fd for at most `wait`; false once the test ends.
    bool await(int fd, short events, std::chrono::milliseconds wait, short& got) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (stop_)
                return false;
            pollfd p{fd, events, 0};
            if (::poll(&p, 1, 20) > 0) {
                got = p.revents;
                return true;
            }
            if (std::chrono::steady_clock::now() >= until) {
                got = 0;
                return true;
            }
        }
    }
    // True while the client keeps the connection open (what it sends more is dropped).
    bool clientThere(int fd) {
        char byte[256];
        const ssize_t n = ::recv(fd, byte, sizeof byte, MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
    void serve() {
        while (!stop_) {
            short got = 0;
            if (!await(listener_.get(), POLLIN, std::chrono::milliseconds(50), got))
                return;
            if (got == 0)
                continue;
            UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (connection.valid())
                answer(connection.get());
        }
    }
    void answer(int fd) {
        std::string request;
        while (request.size() < 64 && !request.ends_with(".INI")) {
            short got = 0;
            if (!await(fd, POLLIN, std::chrono::seconds(5), got) || got == 0)
                return;
            char chunk[64];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            request.append(chunk, static_cast<std::size_t>(n));
        }
        std::size_t asked = 0;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            asked =
                static_cast<std::size_t>(std::count(requests_.begin(), requests_.end(), request));
            requests_.push_back(request);
        }
        const auto found = answers_.find(request);
        const Answer a = found == answers_.end() || found->second.empty()
                             ? Answer{{}, {}, Answer::Ending::Hold}
                             : found->second[std::min(asked, found->second.size() - 1)];
        for (std::size_t i = 0; i < a.pieces.size() && a.ending != Answer::Ending::Endless; ++i) {
            if (i > 0 && !pause(fd, a.gap))
                return;
            if (::send(fd, a.pieces[i].data(), a.pieces[i].size(), MSG_NOSIGNAL) < 0)
                return;
        }
        switch (a.ending) {
            case Answer::Ending::Close:
                ::shutdown(fd, SHUT_WR);
                pause(fd, std::chrono::seconds(5));  // until the client closes its side
                return;
            case Answer::Ending::Reset: {
                const linger now{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
                return;  // the close sends the reset
            }
            case Answer::Ending::Hold:
                pause(fd, std::chrono::minutes(1));
                return;
            case Answer::Ending::Endless:
                for (;;) {
                    short got = 0;
                    // A drip waits its gap; a flood writes whenever the system takes more.
                    if (a.gap.count() > 0 ? !pause(fd, a.gap)
                                          : !await(fd, POLLOUT, std::chrono::seconds(1), got) ||
                                                (got & (POLLERR | POLLHUP)) != 0)
                        return;
                    if (::send(fd, a.pieces[0].data(), a.pieces[0].size(),
                               MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                        errno != EAGAIN && errno != EWOULDBLOCK)
                        return;
                }
        }
    }
    // Waits `span` while the client stays; false when it went (or the test ends).
    bool pause(int fd, std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            short got = 0;
            if (!await(fd, POLLIN, std::chrono::milliseconds(10), got))
                return false;
            if (got != 0 && !clientThere(fd))
                return false;
        }
        return true;
    }

    Answers answers_;
    std::string address_;
    UniqueFd listener_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace hg::keeper::testing
