#include "sentry/logic/Outage.h"

namespace hg::sentry {
namespace {

constexpr double kSecondsPerDay = 86400;

}  // namespace

void Outage::note(double now) {
    double step = now - lastNoted_;
    if (step < 0)
        step += kSecondsPerDay;  // across midnight
    seconds_ += step;
    lastNoted_ = now;
}

void Outage::downloadStarted(double now) {
    if (failing_) {
        note(now);
        return;
    }
    startedAt_ = now;
}

void Outage::downloadFailed(double now) {
    if (!failing_) {
        failing_ = true;
        seconds_ = 0;
        lastNoted_ = startedAt_;
    }
    note(now);
}

void Outage::downloadCompleted() {
    failing_ = false;
    seconds_ = 0;
}

}  // namespace hg::sentry
