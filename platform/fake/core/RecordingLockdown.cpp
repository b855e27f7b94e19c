#include "platform/fake/core/RecordingLockdown.h"

namespace hg::fake {

Status RecordingLockdown::apply(const policy::PolicySettings& settings) {
    calls_.push_back({Call::Kind::Apply, settings});
    return outcome();
}

Status RecordingLockdown::clear() {
    calls_.push_back({Call::Kind::Clear, {}});
    return outcome();
}

Status RecordingLockdown::outcome() const {
    if (failure_)
        return IoError{IoError::Kind::Failed, *failure_};
    return success();
}

}  // namespace hg::fake
