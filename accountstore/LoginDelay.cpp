#include "accountstore/LoginDelay.h"

#include <algorithm>
#include <cmath>

namespace hg {
namespace {

constexpr double kSecondsPerDay = 86400;

}  // namespace

double LoginDelay::waitAfter(int failuresInARow) {
    if (failuresInARow < kFreeFailures)
        return 0;
    return std::min<double>(failuresInARow - kFreeFailures + 1, kLongestWait);
}

void LoginDelay::failed(double now) {
    ++failures_;
    failedAt_ = now;
}

void LoginDelay::accepted() {
    failures_ = 0;
}

double LoginDelay::remaining(double now) const {
    double elapsed = now - failedAt_;
    if (elapsed < 0)
        elapsed += kSecondsPerDay;
    return std::max(0.0, waitAfter(failures_) - elapsed);
}

std::string LoginDelay::waitMessage(double remaining) {
    const int seconds = std::max(1, static_cast<int>(std::ceil(remaining)));
    return "Too many wrong passwords.  Please wait " + std::to_string(seconds) +
           (seconds == 1 ? " second." : " seconds.");
}

}  // namespace hg
