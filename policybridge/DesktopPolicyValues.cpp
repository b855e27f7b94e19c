#include "policybridge/DesktopPolicyValues.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "accountstore/RestrictionOptions.h"
#include "accountstore/Text.h"
#include "platform/core/HiveFile.h"

namespace hg {
namespace {

constexpr std::string_view kExplorer =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr std::string_view kRunList =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\RestrictRun";

Expected<hive::HiveFile, std::string> readHive(const Files& files, RegistryRoot root) {
    const std::string relative = "\\registry\\" + std::string(rootName(root)) + ".reg";
    Expected<std::string> bytes = files.readAll(relative);
    if (!bytes) {
        if (bytes.error().kind == IoError::Kind::NotFound)
            return "the registry store has no " + files.resolve(relative);
        return "the registry store cannot be read: " + bytes.error().message;
    }
    hive::HiveFile parsed = hive::parse(*bytes, rootName(root), text::upperCase);
    const bool ignoredSection = std::any_of(parsed.keys.begin(), parsed.keys.end(),
                                            [](const hive::Key& key) { return key.ignored; });
    if (parsed.unreadableLines > 0 || ignoredSection) {
        std::string message = "the registry store is damaged: " + files.resolve(relative);
        if (parsed.firstUnreadableLine > 0)
            message += " line " + std::to_string(parsed.firstUnreadableLine);
        return message + " cannot be read";
    }
    return parsed;
}

const hive::Key* keyOf(const hive::HiveFile& hive, std::string_view path) {
    return hive::findKey(hive, text::upperCase(path));
}

std::optional<std::uint32_t> dwordOf(const hive::Key* key, std::string_view name) {
    if (key == nullptr)
        return std::nullopt;
    const hive::Entry* entry = hive::findValue(*key, name, text::upperCase);
    if (entry == nullptr || entry->value.type != RegistryValue::Type::Dword)
        return std::nullopt;
    return entry->value.dword;
}

// The root's list when it is in force there.
std::optional<std::vector<std::string>> listInForce(const hive::HiveFile& hive) {
    if (dwordOf(keyOf(hive, kExplorer), "RestrictRun").value_or(0) == 0)
        return std::nullopt;
    const hive::Key* list = keyOf(hive, kRunList);
    if (list == nullptr)
        return std::nullopt;
    std::vector<std::string> programs;
    for (const hive::Entry& entry : list->entries) {
        if (entry.kind == hive::Entry::Kind::Value &&
            entry.value.type == RegistryValue::Type::String && !entry.value.text.empty())
            programs.push_back(entry.value.text);
    }
    return programs;
}

bool listed(const std::vector<std::string>& list, const std::string& program) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& other) {
        return policy::programKey(other) == policy::programKey(program);
    });
}

}  // namespace

Expected<policy::PolicySettings, std::string> readDesktopPolicy(const Files& files) {
    auto user = readHive(files, RegistryRoot::CurrentUser);
    if (!user)
        return user.error();
    auto machine = readHive(files, RegistryRoot::LocalMachine);
    if (!machine)
        return machine.error();

    policy::PolicySettings settings;
    for (const RestrictionOption* option : policyResetOrder()) {
        const std::uint32_t data =
            dwordOf(keyOf(*user, policyKeyPath(option->key)), option->valueName).value_or(0);
        settings.values.emplace_back(std::string(option->valueName), data);
    }

    const auto userList = listInForce(*user);
    const auto machineList = listInForce(*machine);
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

Status applyDesktopLockdown(const Files& files, DesktopLockdown& lockdown) {
    const auto settings = readDesktopPolicy(files);
    if (!settings)
        return IoError{IoError::Kind::Failed, settings.error() + "; nothing applied"};
    return lockdown.apply(*settings);
}

}  // namespace hg
