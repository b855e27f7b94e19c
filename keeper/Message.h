// Message: the one framing of hgkeeper's requests and replies — a netstring ("<length>:<bytes>,")
// whose bytes are a row of netstrings, the fields. Lengths are decimal without sign or leading
// zeros; nothing else stands between or around them. A parser that meets anything else says what
// and where, and the keeper answers such a request with a refusal and ends.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hg::keeper {

// The largest message: a data file of the largest size hgserver takes (64 MiB) with room for the
// fields around it.
inline constexpr std::size_t kMaxMessage = (64u << 20) + 4096;

struct Message {
    std::vector<std::string> fields;
    bool operator==(const Message&) const = default;
};

std::string encode(const Message& message);
// The same from views of the fields: a file's bytes are copied once, into the message.
std::string encodeFields(std::span<const std::string_view> fields);

struct Parsed {
    enum class State {
        Complete,  // `message` is whole; it took the first `length` bytes
        Partial,   // a prefix of a message that may still be whole: read more
        Bad,       // no message starts so: `problem` says why
    };
    State state = State::Partial;
    Message message;
    std::size_t length = 0;
    std::string problem;
};

// The message at the start of `bytes`.
Parsed parseMessage(std::string_view bytes);

// How many bytes the message starting `bytes` takes in all, once its length has come (a reader
// makes room for it at once); nothing before that or for what is no message.
std::optional<std::size_t> messageLength(std::string_view bytes);

// A reader's room: `buffer`'s first `filled` bytes hold what was read; it is made large enough for
// the rest of the message once its length has come, else for a chunk more. How many bytes to read
// into it after `filled`.
std::size_t makeRoom(std::string& buffer, std::size_t filled);

}  // namespace hg::keeper
