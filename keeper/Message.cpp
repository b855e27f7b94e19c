/*
 * Writes and reads the two-level netstring framing. encodeFields sizes each field first, so that
 * the outer length can be written ahead of the fields and the string reserved once. parseMessage
 * reads the outer netstring, bounded by kMaxMessage, with readNetstring, then reads fields from
 * its content until the content is used up. messageLength and makeRoom serve a reader that grows
 * its buffer: once the outer length and its colon have arrived, the buffer is made large enough
 * for the whole frame at once.
 */
#include "keeper/Message.h"

namespace hg::keeper {
namespace {

// Nine digits reach 999,999,999, above kMaxMessage's 67,112,960 bytes, and stop a length before it
// can overflow size_t.
constexpr std::size_t kMaxDigits = 9;  // enough for kMaxMessage

void appendNetstring(std::string& out, std::string_view bytes) {
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
    out += ',';
}

// For example 0 and 9 give 1, and 10 gives 2.
std::size_t digitsOf(std::size_t n) {
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

std::size_t netstringSize(std::size_t content) {
    // For example "5:hello," gives 1 + 1 + 5 + 1 = 8.
    return digitsOf(content) + 1 + content + 1;
}

// One netstring at the start of `bytes`: its content and how many bytes it took, or why not.
struct Netstring {
    Parsed::State state = Parsed::State::Partial;
    std::string_view content;
    std::size_t length = 0;
    std::string problem;
};

Netstring readNetstring(std::string_view bytes, std::size_t limit) {
    Netstring out;
    std::size_t digits = 0;
    std::size_t size = 0;
    while (digits < bytes.size() && bytes[digits] >= '0' && bytes[digits] <= '9') {
        if (digits == kMaxDigits) {
            out.state = Parsed::State::Bad;
            out.problem = "a length of more than " + std::to_string(kMaxDigits) + " digits";
            return out;
        }
        size = size * 10 + static_cast<std::size_t>(bytes[digits] - '0');
        ++digits;
    }
    // Only digits so far, or no bytes at all: this reports Partial.
    if (digits == bytes.size())
        return out;  // the length may go on
    if (digits == 0) {
        out.state = Parsed::State::Bad;
        out.problem = "a field that does not start with its length";
        return out;
    }
    // "0:," is allowed; "01:" is not.
    if (bytes[0] == '0' && digits > 1) {
        out.state = Parsed::State::Bad;
        out.problem = "a length with a leading zero";
        return out;
    }
    if (bytes[digits] != ':') {
        out.state = Parsed::State::Bad;
        out.problem = "a length not followed by ':'";
        return out;
    }
    // The length is checked before its content arrives, so an oversized field is refused without
    // waiting for it.
    if (size > limit) {
        out.state = Parsed::State::Bad;
        out.problem = "a field of " + std::to_string(size) + " bytes, more than " +
                      std::to_string(limit) + " allowed";
        return out;
    }
    const std::size_t start = digits + 1;
    if (bytes.size() < start + size + 1)
        return out;
    if (bytes[start + size] != ',') {
        out.state = Parsed::State::Bad;
        out.problem = "a field not ended by ','";
        return out;
    }
    out.state = Parsed::State::Complete;
    out.content = bytes.substr(start, size);
    // For "5:hello," start is 2 and length is 8.
    out.length = start + size + 1;
    return out;
}

}  // namespace

std::string encode(const Message& message) {
    std::vector<std::string_view> fields(message.fields.begin(), message.fields.end());
    return encodeFields(fields);
}

// For fields {"GET","x"}, inner is 6 + 4 = 10 and the result is "10:3:GET,1:x,,",
// netstringSize(10) = 14 bytes, which matches the reservation exactly.
std::string encodeFields(std::span<const std::string_view> fields) {
    std::size_t inner = 0;
    for (std::string_view field : fields) inner += netstringSize(field.size());
    std::string out;
    out.reserve(netstringSize(inner));
    out += std::to_string(inner);
    out += ':';
    for (std::string_view field : fields) appendNetstring(out, field);
    out += ',';
    return out;
}

std::optional<std::size_t> messageLength(std::string_view bytes) {
    std::size_t digits = 0;
    std::size_t size = 0;
    // Unlike readNetstring, this stops at nine digits instead of failing, and it does not check
    // for leading zeros. parseMessage still judges the frame.
    while (digits < bytes.size() && digits < kMaxDigits && bytes[digits] >= '0' &&
           bytes[digits] <= '9') {
        size = size * 10 + static_cast<std::size_t>(bytes[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits == bytes.size() || bytes[digits] != ':' || size > kMaxMessage)
        return std::nullopt;
    // For example "10:3:GE" gives 2 + 1 + 10 + 1 = 14.
    return digits + 1 + size + 1;
}

Parsed parseMessage(std::string_view bytes) {
    Parsed parsed;
    const Netstring outer = readNetstring(bytes, kMaxMessage);
    if (outer.state != Parsed::State::Complete) {
        parsed.state = outer.state;
        parsed.problem = outer.problem;
        return parsed;
    }
    std::string_view rest = outer.content;
    while (!rest.empty()) {
        // The limit is what remains of the content, so a field claiming more than that is Bad at
        // once rather than Partial.
        const Netstring field = readNetstring(rest, rest.size());
        if (field.state != Parsed::State::Complete) {
            // Inside a whole frame nothing is still to come: a field cut short is a bad one.
            parsed.state = Parsed::State::Bad;
            parsed.message = {};
            parsed.problem = field.state == Parsed::State::Bad
                                 ? field.problem
                                 : std::string("a field cut short inside its message");
            return parsed;
        }
        parsed.message.fields.emplace_back(field.content);
        rest.remove_prefix(field.length);
    }
    parsed.state = Parsed::State::Complete;
    // Empty content yields Complete with no fields. Callers refuse that separately.
    parsed.length = outer.length;
    return parsed;
}

std::size_t makeRoom(std::string& buffer, std::size_t filled) {
    constexpr std::size_t kChunk = 65536;
    const std::optional<std::size_t> whole =
        messageLength(std::string_view(buffer).substr(0, filled));
    // For example, with filled 3 holding "10:", whole is 14 and room is 11. Before the length is
    // known, or once filled has reached it, room is a 64 KiB chunk. The buffer is never shrunk.
    const std::size_t room = whole && *whole > filled ? *whole - filled : kChunk;
    if (buffer.size() < filled + room)
        buffer.resize(filled + room);
    return room;
}

}  // namespace hg::keeper
