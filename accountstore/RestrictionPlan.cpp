#include "accountstore/RestrictionPlan.h"

#include "accountstore/GroupsFile.h"
#include "accountstore/RestrictionOptions.h"
#include "accountstore/Text.h"

namespace hg {
namespace {

constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;

RegistryOperation createKey(RegistryRoot root, std::string_view key) {
    return {RegistryOperation::Kind::CreateKey, root, std::string(key), {}, {}, 0};
}

RegistryOperation deleteKey(RegistryRoot root, std::string_view key) {
    return {RegistryOperation::Kind::DeleteKey, root, std::string(key), {}, {}, 0};
}

RegistryOperation setValue(RegistryRoot root, std::string_view key, std::string_view name,
                           std::string_view data, int type) {
    return {RegistryOperation::Kind::SetValue,
            root,
            std::string(key),
            std::string(name),
            std::string(data),
            type};
}

// A key as the writes of RestrictRun and of the list's values name it: with a final backslash.
std::string valuesKey(PolicyKey key) {
    return std::string(policyKeyPath(key)) + '\\';
}

RegistryOperation restrictRun(RegistryRoot root, std::string_view data) {
    return setValue(root, valuesKey(PolicyKey::Explorer), "RestrictRun", data,
                    mdlRegistry::REG_DWORD);
}

// " 1", " 2", ...: the list's value names carry a leading space.
std::string listValueName(int number) {
    return " " + std::to_string(number);
}

}  // namespace

std::vector<RegistryOperation> restrictionPlan(const std::vector<std::string>& recordLines) {
    const std::string_view runList = policyKeyPath(PolicyKey::RunList);
    const std::string runListValues = valuesKey(PolicyKey::RunList);
    std::vector<RegistryOperation> plan;
    plan.push_back(deleteKey(HKLM, runList));
    plan.push_back(createKey(HKLM, runList));
    plan.push_back(deleteKey(HKCU, runList));
    plan.push_back(createKey(HKCU, runList));

    for (const RestrictionOption* option : policyResetOrder()) {
        plan.push_back(setValue(HKCU, policyKeyPath(option->key), option->valueName, "0",
                                mdlRegistry::REG_DWORD));
    }

    int runCount = 0;
    bool allowAll = false;
    for (const std::string& line : recordLines) {
        if (const RestrictionOption* option = findOption(line)) {
            plan.push_back(setValue(HKCU, policyKeyPath(option->key), option->valueName,
                                    option->dataWhenOn, mdlRegistry::REG_DWORD));
        } else if (text::startsWithIgnoringCase(line, kProgramPrefix)) {
            if (text::equalIgnoringCase(line, kAllProgramsLine)) {
                allowAll = true;
                plan.push_back(restrictRun(HKLM, "0"));
                plan.push_back(restrictRun(HKCU, "0"));
            } else {
                const std::string name = listValueName(++runCount);
                const std::string entry = text::upperCase(std::string_view(line).substr(8));
                plan.push_back(restrictRun(HKLM, "1"));
                plan.push_back(setValue(HKLM, runListValues, name, entry, mdlRegistry::REG_SZ));
                plan.push_back(restrictRun(HKCU, "1"));
                plan.push_back(setValue(HKCU, runListValues, name, entry, mdlRegistry::REG_SZ));
            }
        }
    }

    if (allowAll) {
        plan.push_back(restrictRun(HKLM, "0"));
        plan.push_back(deleteKey(HKLM, runList));
        plan.push_back(restrictRun(HKCU, "0"));
        plan.push_back(deleteKey(HKCU, runList));
    } else {
        for (std::string_view program : {"HGSENTRY.EXE", "HGCONSOLE.EXE"}) {
            const std::string name = listValueName(++runCount);
            plan.push_back(setValue(HKLM, runListValues, name, program, mdlRegistry::REG_SZ));
            plan.push_back(setValue(HKCU, runListValues, name, program, mdlRegistry::REG_SZ));
        }
    }
    return plan;
}

Status executePlan(RegistryHive& registry, const std::vector<RegistryOperation>& plan) {
    std::vector<RegistryChange> changes;
    std::vector<const RegistryOperation*> origins;  // the operation each change comes from
    changes.reserve(plan.size());
    for (const RegistryOperation& op : plan) {
        switch (op.kind) {
            case RegistryOperation::Kind::CreateKey:
                changes.push_back({RegistryChange::Kind::CreateKey, op.root, op.key, {}, {}});
                break;
            case RegistryOperation::Kind::DeleteKey:
                changes.push_back({RegistryChange::Kind::DeleteKey, op.root, op.key, {}, {}});
                break;
            case RegistryOperation::Kind::SetValue: {
                auto change =
                    mdlRegistry::keyValueChange(op.root, op.key, op.name, op.data, op.type);
                if (!change)
                    continue;  // data the registry module would not write
                changes.push_back(std::move(*change));
                break;
            }
        }
        origins.push_back(&op);
    }
    const Expected<ChangeOutcomes> outcomes = registry.apply(changes);
    if (!outcomes)
        return outcomes.error();
    // A value that switches a restriction on (a non-zero flag, an entry of the list) and found no
    // key to go into is a restriction not applied: as much a failure as a write that failed. A
    // reset to 0 that found no key leaves nothing on.
    for (std::size_t i = 0; i < outcomes->size(); ++i) {
        const RegistryOperation& op = *origins[i];
        if ((*outcomes)[i] || op.kind != RegistryOperation::Kind::SetValue || op.data == "0")
            continue;
        return IoError{IoError::Kind::Failed, (*outcomes)[i].error().message + ", so " +
                                                  (op.name.empty() ? "@" : op.name) +
                                                  " is not applied"};
    }
    return success();
}

}  // namespace hg
