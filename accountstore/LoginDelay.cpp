#include "accountstore/LoginDelay.h"

#include <algorithm>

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

}  // namespace hg
