// LoginDelay: the wait between failed attempts at a password, one rule wherever passwords are
// tried (the locker's login dialog, the console lock).
//
// A digest accepts every password with the same sum of character codes, so unlimited quick guesses
// find any password soon. The first three failed attempts in a row cost nothing; after the n-th
// one (n >= 3) the next attempt is checked only n - 2 seconds later, at most 30 seconds.
// An accepted attempt starts the count again. Times are the clock's seconds since midnight; a wait
// that runs across midnight ends when it would have.
#pragma once

#include <string>

namespace hg {

class LoginDelay {
public:
    static constexpr int kFreeFailures = 3;
    static constexpr double kLongestWait = 30;

    // The wait after the n-th failed attempt in a row.
    static double waitAfter(int failuresInARow);

    void failed(double now);
    void accepted();

    int failuresInARow() const { return failures_; }
    // Seconds until the next attempt may be checked; 0 when it may be now.
    double remaining(double now) const;
    // What a dialog tells the user while a wait runs: the seconds left, rounded up.
    static std::string waitMessage(double remaining);

private:
    int failures_ = 0;
    double failedAt_ = 0;
};

}  // namespace hg
