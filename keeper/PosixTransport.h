// PosixTransport: hgkeeper's connection to the data server — a non-blocking TCP socket, every
// wait a poll(2) that also watches the descriptor the keeper answers on, so that a caller who has
// gone (its end closed: POLLHUP or POLLERR there) stops the download at once. A host name is
// looked up with getaddrinfo, which cannot be interrupted: a lookup that hangs holds the download
// past its bounds, which are checked again once it returns.
#pragma once

#include <optional>

#include "keeper/Transport.h"
#include "platform/core/UniqueFd.h"

namespace hg::keeper {

class PosixTransport final : public Transport {
public:
    // caller: the descriptor the replies go out on; -1 when nobody is to be watched.
    explicit PosixTransport(int caller);

    Clock::time_point now() const override;
    Result connect(const std::string& host, Clock::time_point until) override;
    Result send(std::string_view bytes, Clock::time_point until) override;
    Result receive(Clock::time_point until) override;
    Result pause(Clock::time_point until) override;
    void close() override;

private:
    enum class Wait { Ready, Quiet, CallerGone, Failed };
    // Waits until the socket reports one of `events` (none: only the caller and the time).
    Wait await(short events, Clock::time_point until, std::string& error) const;
    // The same for the socket's `events`: nothing once ready, else what the wait came to.
    std::optional<Result> awaitSocket(short events, Clock::time_point until) const;
    Result connectTo(const void* address, unsigned length, int family, Clock::time_point until);

    int caller_;
    UniqueFd socket_;
};

}  // namespace hg::keeper
