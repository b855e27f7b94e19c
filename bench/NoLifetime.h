// A locker's lifetime that does nothing: the benchmarks drive the locker's login without ever
// ending the process or arming its final work.
#pragma once

#include <functional>

#include "sentry/Lifetime.h"

namespace bench {

class NoLifetime : public hg::sentry::Lifetime {
public:
    void endNow() override {}
    void endWithoutFinalWork() override {}
    void stayResident() override {}
    void armFinalWork(std::function<void()>) override {}
    void runFinalWork() override {}
};

}  // namespace bench
