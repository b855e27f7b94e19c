// Transport: the network as hgkeeper's download sees it — one connection to the data server at a
// time, every wait bounded by a moment the caller names, and the one who asked for the download
// watched all the while, so that a keeper whose caller has gone stops at once. The keeper's own is
// PosixTransport; the fuzz target feeds scripted bytes, pauses, ends and resets through the same
// interface.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace hg::keeper {

class Transport {
public:
    using Clock = std::chrono::steady_clock;

    enum class Event {
        Done,        // connected, sent, or the pause is over
        Bytes,       // `bytes` arrived
        End,         // the server ended the connection in order
        Failed,      // `error` says why (a refused or reset connection, a name not found)
        Quiet,       // nothing happened before the moment named
        CallerGone,  // the one who asked went away: stop and change nothing
    };
    struct Result {
        Event event = Event::Done;
        std::string bytes;
        std::string error;
    };

    virtual ~Transport() = default;

    virtual Clock::time_point now() const = 0;
    // Closes what is open and connects to `host` (a name or an address), port 10000: Done,
    // Failed, Quiet (not connected by `until`) or CallerGone.
    virtual Result connect(const std::string& host, Clock::time_point until) = 0;
    // The whole of `bytes` on the open connection: Done, Failed, Quiet or CallerGone.
    virtual Result send(std::string_view bytes, Clock::time_point until) = 0;
    // What comes next on the open connection: Bytes, End, Failed, Quiet or CallerGone.
    virtual Result receive(Clock::time_point until) = 0;
    // Waits until `until` without a connection: Done or CallerGone.
    virtual Result pause(Clock::time_point until) = 0;
    // Closes the connection, if one is open.
    virtual void close() = 0;
};

}  // namespace hg::keeper
