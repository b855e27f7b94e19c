// RestrictionPlan: the registry writes that apply a group's record, as data.
//
// The plan resets the allowed-program list keys, resets the 30 policy values to 0, then writes what
// the record's option and program lines switch on, and ends the list with the suite's two programs
// (or removes the list when the record allows every program). Keeping it as a list of operations
// lets the order be checked before anything touches the registry store, and lets the whole plan be
// made as one transaction that either happens fully or not at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "accountstore/mdlRegistry.h"
#include "platform/core/RegistryHive.h"

namespace hg {

struct RegistryOperation {
    enum class Kind { CreateKey, SetValue, DeleteKey };
    Kind kind = Kind::SetValue;
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string key;
    std::string name;  // SetValue only
    std::string data;  // SetValue only: the text, decimal for type 4
    int type = 0;      // SetValue only: mdlRegistry::REG_SZ or REG_DWORD

    bool operator==(const RegistryOperation&) const = default;
};

// The operations for a group whose record holds `recordLines` (the lines between its header and its
// end marker; empty for a group without a record).
std::vector<RegistryOperation> restrictionPlan(const std::vector<std::string>& recordLines);

// Makes the operations in order as one registry transaction, with the end state of making them one
// by one through the registry module: a value for a key that does not exist is not written. A
// failure means the restrictions are not in place: the registry could not be read or written (and
// nothing was changed), or a value that switches a restriction on found no key to go into (the
// rest of the plan was made; a reset to 0 without its key is no failure, it leaves nothing on).
Status executePlan(RegistryHive& registry, const std::vector<RegistryOperation>& plan);

}  // namespace hg
