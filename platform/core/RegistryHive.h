// RegistryHive: the two registry roots kept as hive files, keys and typed values.
//
// Key paths are relative to a root, compare without regard to case (by the fold function given to
// the store) and keep the spelling they were created with; a trailing backslash names the same key.
// Value data of type String are code page 1252 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Expected.h"

namespace hg {

enum class RegistryRoot { CurrentUser, LocalMachine };

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE": the name of the root in key names and hive files.
constexpr std::string_view rootName(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

struct RegistryValue {
    enum class Type { String, Dword, Other };
    Type type = Type::String;
    std::string text;  // String: the data; Other: the data as it stands in the hive file
    std::uint32_t dword = 0;

    static RegistryValue string(std::string s) { return {Type::String, std::move(s), 0}; }
    static RegistryValue number(std::uint32_t d) { return {Type::Dword, {}, d}; }
    bool operator==(const RegistryValue&) const = default;
};

struct NamedRegistryValue {
    std::string name;  // "" is the key's default value
    RegistryValue value;
};

// One change of a transaction: what createKey, setValue, deleteKey or deleteValue below would do.
struct RegistryChange {
    enum class Kind { CreateKey, SetValue, DeleteKey, DeleteValue };
    Kind kind = Kind::SetValue;
    RegistryRoot root = RegistryRoot::CurrentUser;
    std::string keyPath;
    std::string name;     // SetValue, DeleteValue
    RegistryValue value;  // SetValue

    bool operator==(const RegistryChange&) const = default;
};

// Each change's own outcome, in the order given.
using ChangeOutcomes = std::vector<Status>;

// A key's values in file order; no value when the key is missing.
using KeyValues = std::optional<std::vector<NamedRegistryValue>>;

class RegistryHive {
public:
    virtual ~RegistryHive() = default;

    // Creates the key and every missing key above it; an existing key is left as it is.
    virtual Status createKey(RegistryRoot root, std::string_view keyPath) = 0;
    // Writes one value into an existing key; a missing key is an error and nothing is created.
    virtual Status setValue(RegistryRoot root, std::string_view keyPath, std::string_view name,
                            const RegistryValue& value) = 0;
    // Deletes the key with its values and sub-keys; a missing key is no error.
    virtual Status deleteKey(RegistryRoot root, std::string_view keyPath) = 0;
    // Deletes one value; NotFound when the key or the value is missing.
    virtual Status deleteValue(RegistryRoot root, std::string_view keyPath,
                               std::string_view name) = 0;
    // Makes the changes in order as one transaction: each change is made or refused exactly as
    // the single operation above would be after the ones before it, and a refused change (a missing
    // key, an invalid path) changes nothing and stops nothing. A hive that cannot be read or
    // written changes nothing and its error is the outcome: every hive touched is written whole
    // before any replaces its old copy.
    virtual Expected<ChangeOutcomes> apply(const std::vector<RegistryChange>& changes) = 0;

    virtual bool keyExists(RegistryRoot root, std::string_view keyPath) const = 0;
    virtual std::optional<RegistryValue> value(RegistryRoot root, std::string_view keyPath,
                                               std::string_view name) const = 0;
    // The key's values in file order; no value when the key is missing.
    virtual KeyValues values(RegistryRoot root, std::string_view keyPath) const = 0;
    // The values of several keys of one root from one read of its hive, in the order of
    // `keyPaths`, for a reader that acts on the whole of what it finds (the desktops' lockdown).
    // Unlike the calls above it takes nothing for granted: a hive that is missing, cannot be read,
    // or holds a line or a section that cannot be read is an error saying which ("the registry
    // store has no ...", "... cannot be read: ...", "... is damaged: ... line N cannot be read").
    virtual Expected<std::vector<KeyValues>> readKeys(
        RegistryRoot root, std::span<const std::string_view> keyPaths) const = 0;
};

}  // namespace hg
