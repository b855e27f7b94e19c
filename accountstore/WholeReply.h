// WholeReply: when a reply of the data server is whole, and the data file it becomes.
//
// The protocol has no length and no end marker, so a reply is whole only when the server has ended
// the connection in order after it: never after a pause, however long, and never after a reset.
// It must also end within bounds: a time after its last byte (counted from the moment the
// connection was made until the first byte), a time in all from the opening, and a size. A reply
// that breaks one of them is an error of its request and is dropped whole. A data file's reply must
// end with the CR that ends its last line, or be a single LF, the form in which the server sends an
// empty file; it becomes the data file by the CR rule of WireText, built in the reply's own buffer
// so that nothing larger than the bound is ever held.
//
// Plain bytes and times in, decisions out: the programs' connections (serverlink) and the keeper's
// own fetch decide by the same rules.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/Expected.h"

namespace hg::wire {

// The server's own limit for a SAVE; no data file the clients take is larger.
inline constexpr std::size_t kMaxReplyBytes = 64 * 1024 * 1024;
// How the server sends a file without lines.
inline constexpr std::string_view kEmptyFileReply = "\n";

struct ReplyBounds {
    // No byte for this long (from the connection's being made until the first byte) ends the reply
    // as an error.
    std::chrono::milliseconds afterLastByte{10'000};
    // The whole exchange, from the opening of the connection to the server's end.
    std::chrono::milliseconds inAll{30'000};
    // The most a reply, and the data file it becomes, may hold.
    std::size_t maxBytes = kMaxReplyBytes;
};

enum class ReplyForm {
    DataFile,  // a file's lines, each followed by CR (the reply to a GET)
    Answer,    // a short answer taken as received (the reply to KILL)
};

class ReplyCollector {
public:
    using Clock = std::chrono::steady_clock;

    ReplyCollector(ReplyForm form, const ReplyBounds& bounds, Clock::time_point opened);

    // The connection has been made (the request goes out now): from here on the reply must not
    // fall silent for longer than afterLastByte. Before, only the bound in all applies.
    void started(Clock::time_point now);
    // Adds bytes as they arrive. Once the reply (or the data file it would become) is larger than
    // the bound, an error: what was collected is dropped, and every later call fails the same way.
    Status add(std::string_view bytes, Clock::time_point now);
    // The moment by which the reply must have ended.
    Clock::time_point deadline() const;
    // An error naming the bound that is passed at `now`; success while the reply is within them.
    Status within(Clock::time_point now) const;
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }

    // The server has ended the connection in order after what was added: the data file's bytes
    // (every line ended by CR LF) or the answer as received; an error when the reply is not whole.
    // The collector holds nothing afterwards.
    Expected<std::string> finish();

private:
    Status tooLarge() const;

    ReplyForm form_;
    ReplyBounds bounds_;
    Clock::time_point opened_;
    Clock::time_point lastByte_;  // or the moment the connection was made
    bool started_ = false;
    std::string bytes_;
    std::size_t crs_ = 0;  // each CR becomes CR LF in the data file
    bool overflowed_ = false;
};

// A span of time as people read it: "10 seconds", "0.25 seconds".
std::string secondsText(std::chrono::milliseconds span);

}  // namespace hg::wire
