// DesktopPolicyValues: the policy values of the registry store, gathered for the desktop bridge.
//
// Reads HKEY_CURRENT_USER's policy values (those of the option table) and, in both roots,
// RestrictRun and the allowed-program list: the keys of the policy keys' table, each hive read once
// through the registry store (RegistryHive::readKeys). The list is in force when a root has
// RestrictRun non-zero and its list key exists; when both roots are so, a program must be on both
// lists. A hive that is missing, cannot be read, or holds lines or sections that cannot be read
// makes the whole read fail with a message: the desktops are then left as they are, never opened
// up on a guess.
#pragma once

#include <string>

#include "platform/core/Expected.h"
#include "platform/core/RegistryHive.h"
#include "platform/policy/DesktopLockdown.h"
#include "platform/policy/DesktopPolicy.h"

namespace hg {

Expected<policy::PolicySettings, std::string> readDesktopPolicy(const RegistryHive& registry);

// Puts what the registry store holds now into the desktops' lockdown. A store that cannot be read
// applies nothing and is a failure, like a lockdown that cannot be written.
Status applyDesktopLockdown(const RegistryHive& registry, DesktopLockdown& lockdown);

}  // namespace hg
