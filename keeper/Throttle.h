// Throttle: the wait hgkeeper puts before a password check, so that a password cannot be guessed
// through it at machine speed. After 3 failed checks of one name each further check of that name
// waits 1 s more than the one before, at most 30 s (LoginDelay's rule, the locker's and the console
// lock's too); a check that passes clears the count. The count
// lives in a file of the keeper's own (one line per name: the upper-cased name in hex, the
// failures, the time before which no check starts, in ms since 1970), so it holds across keeper
// runs.
//
// Checks of one name made at once are given turns one after the other: each takes its turn under
// the file's lock as if it were to fail, so running many keepers side by side gains nothing. A
// damaged file counts as empty; the file keeps at most the 4096 names checked last.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "accountstore/LoginDelay.h"
#include "platform/core/Expected.h"

namespace hg::keeper {

inline constexpr std::chrono::seconds kLongestWait{static_cast<int>(LoginDelay::kLongestWait)};

// The wait after this many failures in a row: none below 3, then failures - 2 seconds, at most 30.
std::chrono::milliseconds waitAfter(unsigned failures);

struct ThrottleEntry {
    unsigned failures = 0;
    std::int64_t notBefore = 0;  // ms since 1970
    bool operator==(const ThrottleEntry&) const = default;
};
// Keyed by the upper-cased name.
using ThrottleTable = std::map<std::string, ThrottleEntry>;

ThrottleTable parseThrottle(std::string_view bytes);
std::string formatThrottle(const ThrottleTable& table);

class Throttle {
public:
    using Now = std::function<std::int64_t()>;  // ms since 1970
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    // `path`: the throttle file (created 0600 when missing).
    Throttle(std::string path, Now now, Sleep sleep);
    // The real clock and sleep.
    explicit Throttle(std::string path);

    // Waits for this name's turn. An error when the file cannot be used: then no check may run.
    Status before(std::string_view name);
    // The outcome of the check that followed before().
    Status after(std::string_view name, bool passed);

private:
    template <class Change>
    Status update(Change&& change);

    std::string path_;
    Now now_;
    Sleep sleep_;
};

}  // namespace hg::keeper
