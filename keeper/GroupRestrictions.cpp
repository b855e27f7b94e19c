#include "keeper/GroupRestrictions.h"

#include "accountstore/GroupsFile.h"
#include "accountstore/RestrictionPlan.h"
#include "policybridge/DesktopPolicyValues.h"

namespace hg::keeper {

Status applyGroupRestrictions(Files& files, RegistryHive& registry, DesktopLockdown& lockdown,
                              std::string_view group) {
    const std::string name(group);
    Expected<std::vector<std::string>> record = findGroupRecord(files, group);
    if (!record && record.error().kind != IoError::Kind::NotFound) {
        return IoError{IoError::Kind::Failed, "the restrictions of group " + name +
                                                  " cannot be read: " + record.error().message};
    }
    const Status written =
        executePlan(registry, restrictionPlan(record ? *record : std::vector<std::string>()));
    if (!written) {
        return IoError{IoError::Kind::Failed,
                       "the restrictions of group " + name +
                           " could not be written: " + written.error().message};
    }
    // The desktops get what the registry now holds; without it the user would meet no restriction.
    if (const Status applied = applyDesktopLockdown(registry, lockdown); !applied) {
        return IoError{IoError::Kind::Failed,
                       "the desktop restrictions could not be applied: " + applied.error().message};
    }
    return success();
}

}  // namespace hg::keeper
