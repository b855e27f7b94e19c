/*
 * Keeps, for each name, a count of failed checks and the earliest moment the next check may start,
 * in a small text file. Each change is one read-modify-write made by update() under an exclusive
 * flock. update() locks the file, reads it, parses it, applies the change, trims the table to
 * kMostNames entries and writes it back. before() reserves a turn by counting the check as failed
 * in advance, then sleeps once the lock is gone. after() either clears the name or pushes its next
 * turn out.
 */
#include "keeper/Throttle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "accountstore/Text.h"
#include "platform/core/LinuxFiles.h"
#include "platform/core/UniqueFd.h"

namespace hg::keeper {
namespace {

constexpr std::size_t kMostNames = 4096;
constexpr std::size_t kLargestFile = 1 << 20;

// Two lower-case digits per byte, high nibble first: byte 0x4a gives "4a".
std::string hexOf(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Only lower-case digits are accepted, as hexOf writes them; 'A' gives -1, so a line with it is
// refused.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// An odd length or any non-digit fails the whole name.
bool fromHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

// With at most 18 digits the value stays below 10^18, so it cannot overflow int64. No sign is
// accepted, so a negative count or time is refused.
bool number(std::string_view text, std::int64_t& out) {
    if (text.empty() || text.size() > 18)
        return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// Wall-clock time can step back, which is why before() clamps the stored turn.
std::int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::chrono::milliseconds waitAfter(unsigned failures) {
    // The wait stops growing long before 1000 failures; the count passes as an int.
    const int counted = static_cast<int>(std::min(failures, 1000u));
    // The delay is scaled by 1000 and truncated, so 5 failures (3 s by the header's rule) gives
    // 3000 ms.
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(LoginDelay::waitAfter(counted) * 1000));
}

// Each line is "<hex name> <failures> <notBefore>", e.g. "ff 3 5000". Any bad line discards the
// whole table, so a damaged file restarts every name at zero.
ThrottleTable parseThrottle(std::string_view bytes) {
    ThrottleTable table;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        // A last line with no newline means the file was cut short.
        if (end == std::string_view::npos)
            return {};
        const std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        const std::size_t first = line.find(' ');
        // With no first space, second stays npos, and the check below refuses the line before any
        // substring is taken.
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(' ', first + 1);
        std::string name;
        std::int64_t failures = 0;
        std::int64_t notBefore = 0;
        // Counts above one million are refused, so the cast to unsigned cannot wrap; a repeated
        // name keeps its last line.
        if (second == std::string_view::npos || !fromHex(line.substr(0, first), name) ||
            !number(line.substr(first + 1, second - first - 1), failures) ||
            !number(line.substr(second + 1), notBefore) || failures > 1000000) {
            return {};
        }
        table[name] = {static_cast<unsigned>(failures), notBefore};
    }
    return table;
}

// One line per entry, in map key order, in the form parseThrottle reads.
std::string formatThrottle(const ThrottleTable& table) {
    std::string out;
    for (const auto& [name, entry] : table) {
        out += hexOf(name);
        out += ' ';
        out += std::to_string(entry.failures);
        out += ' ';
        out += std::to_string(entry.notBefore);
        out += '\n';
    }
    return out;
}

Throttle::Throttle(std::string path, Now now, Sleep sleep)
    : path_(std::move(path)), now_(std::move(now)), sleep_(std::move(sleep)) {}

// Uses the wall clock in milliseconds and a real thread sleep.
Throttle::Throttle(std::string path)
    : Throttle(std::move(path), systemNow,
               [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }) {}

template <class Change>
Status Throttle::update(Change&& change) {
    // O_NOFOLLOW refuses a symbolic link at the path; a missing file is created empty with mode
    // 0600.
    UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return ioError("open", path_, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return ioError("fstat", path_, errno);
    // Only a regular file of at most 1 MiB is used; anything else fails the call unread.
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kLargestFile)
        return IoError{IoError::Kind::Failed, path_ + ": not the throttle file"};
    // The lock is held until the descriptor is closed, so concurrent keepers apply their changes
    // one after another.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return ioError("flock", path_, errno);
    }
    // The buffer is sized to the largest accepted file, and pread fills it from offset 0 until end
    // of file.
    std::string bytes(kLargestFile, '\0');
    std::size_t filled = 0;
    for (;;) {
        const ssize_t n = ::pread(fd.get(), bytes.data() + filled, bytes.size() - filled,
                                  static_cast<off_t>(filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ioError("read", path_, errno);
        }
        filled += static_cast<std::size_t>(n);
        if (n == 0 || filled == bytes.size())
            break;
    }
    bytes.resize(filled);
    ThrottleTable table = parseThrottle(bytes);
    change(table);
    // Pairs sort by notBefore, then by name, and are erased from the front; with 4098 names the
    // first two in that order go.
    if (table.size() > kMostNames) {
        // The names whose turn came longest ago go first.
        std::vector<std::pair<std::int64_t, std::string>> order;
        for (const auto& [name, entry] : table) order.emplace_back(entry.notBefore, name);
        std::sort(order.begin(), order.end());
        for (std::size_t i = 0; table.size() > kMostNames; ++i) table.erase(order[i].second);
    }
    // Writing from offset 0 and then truncating to the new length leaves no stale tail when the
    // table shrank.
    const std::string fresh = formatThrottle(table);
    std::size_t written = 0;
    while (written < fresh.size()) {
        const ssize_t n = ::pwrite(fd.get(), fresh.data() + written, fresh.size() - written,
                                   static_cast<off_t>(written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ioError("write", path_, errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd.get(), static_cast<off_t>(fresh.size())) != 0)
        return ioError("ftruncate", path_, errno);
    // Closing also releases the flock.
    if (const int err = fd.close(); err != 0)
        return ioError("close", path_, err);
    return success();
}

// Upper-casing makes case variants of a name share one count.
Status Throttle::before(std::string_view name) {
    const std::string key = text::upperCase(name);
    std::int64_t turn = 0;
    const Status taken = update([&](ThrottleTable& table) {
        const std::int64_t now = now_();
        ThrottleEntry& entry = table[key];
        // A clock set back never makes a turn wait longer than the longest wait.
        turn = std::clamp(entry.notBefore, now, now + std::int64_t{kLongestWait.count() * 1000});
        ++entry.failures;
        // E.g. with 4 failures stored and a past notBefore: turn = now, failures becomes 5, and
        // notBefore = now + 3000.
        entry.notBefore = turn + waitAfter(entry.failures).count();
    });
    // On a file error there is no wait; the error is returned so the check does not run.
    if (!taken)
        return taken;
    // The time is read again because waiting for the lock may have taken a while.
    const std::int64_t now = now_();
    if (turn > now)
        sleep_(std::chrono::milliseconds{turn - now});
    return success();
}

// A pass removes the entry and so resets its count. A failure keeps the count that before()
// already raised.
Status Throttle::after(std::string_view name, bool passed) {
    const std::string key = text::upperCase(name);
    return update([&](ThrottleTable& table) {
        if (passed) {
            table.erase(key);
            return;
        }
        // The next check waits from the end of this one, not from its start.
        ThrottleEntry& entry = table[key];
        entry.notBefore = std::max(entry.notBefore, now_() + waitAfter(entry.failures).count());
    });
}

}  // namespace hg::keeper
