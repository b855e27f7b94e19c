// Ending: how the console ends. The program's leaves the process at once; a test's records the call
// and returns, so the code after end() must return at once.
#pragma once

namespace hg::console {

class Ending {
public:
    virtual ~Ending() = default;
    virtual void end() = 0;
};

}  // namespace hg::console
