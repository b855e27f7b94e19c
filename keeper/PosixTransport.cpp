/*
 * Implements Transport over a non-blocking TCP socket. Each operation tries its system call first
 * and, when it would block, waits through await(). That poll also watches the caller's descriptor
 * for a hangup and ends at the deadline. awaitSocket turns a wait that did not reach readiness
 * into the Result the operation returns, so send, receive and connectTo return early on Quiet,
 * CallerGone or Failed. connect looks the host up and tries its addresses until one connects, time
 * runs out or the caller goes. It closes the socket unless the result is Done.
 */
#include "keeper/PosixTransport.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>

#include "accountstore/EditionSettings.h"

namespace hg::keeper {
namespace {

Transport::Result failed(std::string error) {
    return {Transport::Event::Failed, {}, std::move(error)};
}

Transport::Result of(Transport::Event event) {
    return {event, {}, {}};
}

std::string systemError(int error) {
    return std::strerror(error);
}

// The milliseconds until `until`, rounded up so that a wait never ends before it.
int millisecondsUntil(Transport::Clock::time_point until) {
    // Rounds up, so with 1.2 ms left poll is given 2. A past deadline becomes 0 and poll returns
    // at once; a huge one is clamped to INT_MAX.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Transport::Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

}  // namespace

PosixTransport::PosixTransport(int caller) : caller_(caller) {}

Transport::Clock::time_point PosixTransport::now() const {
    return Clock::now();
}

PosixTransport::Wait PosixTransport::await(short events, Clock::time_point until,
                                           std::string& error) const {
    for (;;) {
        // The caller is polled with no events: poll still reports POLLHUP and POLLERR on it, and
        // it ignores a negative descriptor such as -1.
        pollfd watched[2] = {{caller_, 0, 0}, {socket_.get(), events, 0}};
        // With no socket events asked for, or no socket, only the caller is polled.
        const nfds_t count = events != 0 && socket_.valid() ? 2 : 1;
        const int ready = ::poll(watched, count, millisecondsUntil(until));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            error = "poll: " + systemError(errno);
            return Wait::Failed;
        }
        // A gone caller wins over socket readiness reported in the same poll.
        if ((watched[0].revents & (POLLHUP | POLLERR)) != 0)
            return Wait::CallerGone;
        if (count == 2 && watched[1].revents != 0)
            return Wait::Ready;
        // A wakeup that is neither, before the deadline, polls again.
        if (ready == 0 || Clock::now() >= until)
            return Wait::Quiet;
    }
}

std::optional<Transport::Result> PosixTransport::awaitSocket(short events,
                                                             Clock::time_point until) const {
    std::string error;
    switch (await(events, until, error)) {
        case Wait::Quiet:
            return of(Event::Quiet);
        case Wait::CallerGone:
            return of(Event::CallerGone);
        case Wait::Failed:
            return failed(error);
        case Wait::Ready:
            break;
    }
    return std::nullopt;
}

Transport::Result PosixTransport::connectTo(const void* address, unsigned length, int family,
                                            Clock::time_point until) {
    // Replaces any socket from an earlier address.
    socket_ = UniqueFd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket_.valid())
        return failed("socket: " + systemError(errno));
    if (::connect(socket_.get(), static_cast<const sockaddr*>(address), length) == 0)
        return of(Event::Done);
    // EINTR is treated like EINPROGRESS: the connection goes on in the background and is waited
    // for.
    if (errno != EINPROGRESS && errno != EINTR)
        return failed(systemError(errno));
    if (std::optional<Result> notReady = awaitSocket(POLLOUT, until))
        return *notReady;
    int problem = 0;
    socklen_t size = sizeof problem;
    // SO_ERROR holds the outcome of the non-blocking connect once the socket is writable.
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &problem, &size) != 0)
        return failed("getsockopt: " + systemError(errno));
    if (problem != 0)
        return failed(systemError(problem));
    return of(Event::Done);
}

Transport::Result PosixTransport::connect(const std::string& host, Clock::time_point until) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(wire::kServerPort);
    const int looked = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    // With EAI_SYSTEM the reason is in errno rather than in the returned code.
    if (looked != 0)
        return failed(looked == EAI_SYSTEM ? systemError(errno) : ::gai_strerror(looked));
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
    // Returned as is when the lookup gives no addresses.
    Result last = failed("Host not found");
    // Each address the name stands for, in the order given, while time is left.
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        last = connectTo(a->ai_addr, a->ai_addrlen, a->ai_family, until);
        // Only Failed moves on to the next address. Quiet means the deadline has passed, so no
        // address is left to try in time.
        if (last.event == Event::Done || last.event == Event::CallerGone ||
            last.event == Event::Quiet)
            break;
    }
    if (last.event != Event::Done)
        close();
    return last;
}

Transport::Result PosixTransport::send(std::string_view bytes, Clock::time_point until) {
    while (!bytes.empty()) {
        // A partial write is not an error: the loop sends the remainder.
        const ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return failed(systemError(errno));
        if (std::optional<Result> notReady = awaitSocket(POLLOUT, until))
            return *notReady;
    }
    return of(Event::Done);
}

Transport::Result PosixTransport::receive(Clock::time_point until) {
    for (;;) {
        char chunk[65536];
        // Each Bytes result carries what one recv returned, up to 64 KiB.
        const ssize_t n = ::recv(socket_.get(), chunk, sizeof chunk, 0);
        if (n > 0)
            return {Event::Bytes, std::string(chunk, static_cast<std::size_t>(n)), {}};
        if (n == 0)
            return of(Event::End);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return failed(systemError(errno));
        if (std::optional<Result> notReady = awaitSocket(POLLIN, until))
            return *notReady;
    }
}

Transport::Result PosixTransport::pause(Clock::time_point until) {
    std::string error;
    for (;;) {
        // Waiting with no socket events only ever ends in Quiet, CallerGone or Failed, so this
        // sleeps until the deadline but stops at once if the caller goes.
        switch (await(0, until, error)) {
            case Wait::CallerGone:
                return of(Event::CallerGone);
            case Wait::Failed:
                return failed(error);
            case Wait::Quiet:
            case Wait::Ready:
                // Returns Done only once the deadline has passed, so an early wakeup waits again.
                if (Clock::now() >= until)
                    return of(Event::Done);
        }
    }
}

void PosixTransport::close() {
    // Nothing was written that a failed close could lose: the request went out, or the
    // connection is given up.
    (void)socket_.close();
}

}  // namespace hg::keeper
