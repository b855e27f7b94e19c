/*
 * Reads the policy keys of both registry roots, one hive read per root, and turns them into one
 * PolicySettings. RootKeys keeps one root's key values, indexed by PolicyKey, and answers two
 * questions: a DWORD value by name, and the allowed-program list when RestrictRun puts it in
 * force. readDesktopPolicy takes the option values from the current user only and merges the two
 * roots' lists. applyDesktopLockdown hands the result to the lockdown, or returns the read error.
 */
#include "policybridge/DesktopPolicyValues.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "accountstore/RestrictionOptions.h"
#include "accountstore/Text.h"

namespace hg {
namespace {

// The policy keys of one root, from one read of its hive.
class RootKeys {
public:
    static Expected<RootKeys, std::string> read(const RegistryHive& registry, RegistryRoot root) {
        std::vector<std::string_view> paths;
        for (const PolicyKeyRow& row : policyKeys()) paths.push_back(row.path);
        Expected<std::vector<KeyValues>> keys = registry.readKeys(root, paths);
        if (!keys)
            return keys.error().message;
        return RootKeys(std::move(*keys));
    }

    // Names match case-blind because both sides are upper-cased, so "restrictrun" finds
    // "RestrictRun". A value of another type counts as absent.
    std::optional<std::uint32_t> dword(PolicyKey key, std::string_view name) const {
        const KeyValues& values = of(key);
        if (!values)
            return std::nullopt;
        const std::string folded = text::upperCase(name);
        const auto value = std::find_if(
            values->begin(), values->end(),
            [&](const NamedRegistryValue& v) { return text::upperCase(v.name) == folded; });
        if (value == values->end() || value->value.type != RegistryValue::Type::Dword)
            return std::nullopt;
        return value->value.dword;
    }

    // The root's list when it is in force there.
    std::optional<std::vector<std::string>> listInForce() const {
        // RestrictRun missing, not a DWORD, or zero all leave the list out of force.
        if (dword(PolicyKey::Explorer, "RestrictRun").value_or(0) == 0)
            return std::nullopt;
        const KeyValues& list = of(PolicyKey::RunList);
        if (!list)
            return std::nullopt;
        std::vector<std::string> programs;
        for (const NamedRegistryValue& entry : *list) {
            // Only the data of string entries is kept, never their names. A list key with no
            // usable entries still gives an empty list in force.
            if (entry.value.type == RegistryValue::Type::String && !entry.value.text.empty())
                programs.push_back(entry.value.text);
        }
        return programs;
    }

private:
    explicit RootKeys(std::vector<KeyValues> keys) : keys_(std::move(keys)) {}
    // Valid only because readKeys returns one entry per path, in the order given.
    const KeyValues& of(PolicyKey key) const { return keys_[static_cast<std::size_t>(key)]; }

    std::vector<KeyValues> keys_;  // in the order of policyKeys(), which is that of PolicyKey
};

bool listed(const std::vector<std::string>& list, const std::string& program) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& other) {
        return policy::programKey(other) == policy::programKey(program);
    });
}

}  // namespace

Expected<policy::PolicySettings, std::string> readDesktopPolicy(const RegistryHive& registry) {
    const auto user = RootKeys::read(registry, RegistryRoot::CurrentUser);
    if (!user)
        return user.error();
    const auto machine = RootKeys::read(registry, RegistryRoot::LocalMachine);
    if (!machine)
        return machine.error();

    policy::PolicySettings settings;
    for (const RestrictionOption* option : policyResetOrder()) {
        // A value that is absent or not a DWORD is written as 0, so every option in
        // policyResetOrder gets an entry.
        const std::uint32_t data = user->dword(option->key, option->valueName).value_or(0);
        settings.values.emplace_back(std::string(option->valueName), data);
    }

    const auto userList = user->listInForce();
    const auto machineList = machine->listInForce();
    // Example: user list {a, b} and machine list {b, c} give {b}, in the user list's order.
    if (userList && machineList) {
        settings.restrictRun = true;
        for (const std::string& program : *userList) {
            if (listed(*machineList, program))
                settings.allowedPrograms.push_back(program);
        }
    } else if (userList || machineList) {
        settings.restrictRun = true;
        settings.allowedPrograms = userList ? *userList : *machineList;
    }
    return settings;
}

Status applyDesktopLockdown(const RegistryHive& registry, DesktopLockdown& lockdown) {
    const auto settings = readDesktopPolicy(registry);
    // The read's own message is kept, with "; nothing applied" added.
    if (!settings)
        return IoError{IoError::Kind::Failed, settings.error() + "; nothing applied"};
    return lockdown.apply(*settings);
}

}  // namespace hg
