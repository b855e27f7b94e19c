// RecordingLockdown: a DesktopLockdown that records what it was asked to do, and fails on demand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/policy/DesktopLockdown.h"

namespace hg::fake {

class RecordingLockdown final : public DesktopLockdown {
public:
    struct Call {
        enum class Kind { Apply, Clear };
        Kind kind;
        policy::PolicySettings settings;  // Apply only
    };

    Status apply(const policy::PolicySettings& settings) override;
    Status clear() override;

    // Every later call fails with this message (none: they succeed again).
    void failWith(std::optional<std::string> message) { failure_ = std::move(message); }
    const std::vector<Call>& calls() const { return calls_; }

private:
    Status outcome() const;

    std::vector<Call> calls_;
    std::optional<std::string> failure_;
};

}  // namespace hg::fake
