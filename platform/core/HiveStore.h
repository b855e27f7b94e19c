// HiveStore: the registry kept as two REGEDIT4 hive files, registry\HKEY_LOCAL_MACHINE.reg and
// registry\HKEY_CURRENT_USER.reg of the application directory (code page 1252, CR LF).
//
// Every key is a section of its own, every key on the way to it too; string values are
// "name"="data" with \\ and \" escaped, the default value is @, DWORD values are dword: and eight
// lower-case hex digits. Values of other types (hex:, hex(n):, with their continuation lines) are
// kept as read and read back as Type::Other. Key paths and value names compare by the fold function
// given to the store and keep the spelling they were first given. Each call reads the hive afresh.
// A writer (one change or a transaction of many) holds the writers' lock of registry (an flock on
// registry\.lock, waited for with a bound) while it reads the hives it changes, changes them in
// memory, creates each registry\<root>.reg.tmp afresh (a stale one removed first), fsyncs it,
// renames them over the hives and fsyncs the directory; a write that fails on the way before the
// renames leaves every hive as it was. A hive that is not a regular file is an error, never a hang.
// A missing hive is empty; a missing registry directory is created by the first write that changes
// something. A line that cannot be read is kept where it stands, ignored, and reported once per
// read. readKeys alone is strict: there a missing or damaged hive is the error it reads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Files.h"
#include "platform/core/HiveFile.h"
#include "platform/core/RegistryHive.h"

namespace hg {

class HiveStore : public RegistryHive {
public:
    // Folds a key path or value name for comparison (upper-casing in the suite's code page).
    using Fold = std::string (*)(std::string_view);
    // Where reports of damaged hives go.
    using Report = std::function<void(std::string_view message)>;

    // The store of an application directory, on files of its own (hive names keep their spelling).
    HiveStore(const std::string& applicationDirectory, Fold fold, Report report = reportToStderr);
    // The store on the given files; their resolution must keep the spelling of new names (for
    // LinuxFiles: NewNames::AsGiven), so the hives are named as above.
    HiveStore(Files& files, Fold fold, Report report = reportToStderr);
    ~HiveStore() override;

    Status createKey(RegistryRoot root, std::string_view keyPath) override;
    Status setValue(RegistryRoot root, std::string_view keyPath, std::string_view name,
                    const RegistryValue& value) override;
    Status deleteKey(RegistryRoot root, std::string_view keyPath) override;
    Status deleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name) override;
    Expected<ChangeOutcomes> apply(const std::vector<RegistryChange>& changes) override;

    bool keyExists(RegistryRoot root, std::string_view keyPath) const override;
    std::optional<RegistryValue> value(RegistryRoot root, std::string_view keyPath,
                                       std::string_view name) const override;
    KeyValues values(RegistryRoot root, std::string_view keyPath) const override;
    Expected<std::vector<KeyValues>> readKeys(
        RegistryRoot root, std::span<const std::string_view> keyPaths) const override;
    // The names of the key's direct sub-keys in file order; no value when the key is missing.
    std::optional<std::vector<std::string>> subKeys(RegistryRoot root,
                                                    std::string_view keyPath) const;
    // The key's values and sub-key names from one read of the hive; no value when the key is
    // missing.
    struct Listing {
        std::vector<NamedRegistryValue> values;
        std::vector<std::string> subKeys;
    };
    std::optional<Listing> list(RegistryRoot root, std::string_view keyPath) const;

    static void reportToStderr(std::string_view message);

private:
    // A hive a transaction reads and changes.
    struct Hive {
        RegistryRoot root;
        hive::HiveFile file;
        bool changed = false;
    };
    // One change on a hive in memory: whether it changed anything, or why it is refused.
    Expected<bool> change(hive::HiveFile& file, const RegistryChange& change) const;
    // Makes the changes on the hives (one per root they name), noting each change's outcome;
    // whether any hive changed.
    bool changeAll(std::vector<Hive>& hives, const std::vector<RegistryChange>& changes,
                   ChangeOutcomes& outcomes) const;
    // Replaces the changed hives durably (under the lock).
    Status store(const std::vector<Hive>& hives);
    Status single(RegistryChange change);
    // The hive as it is now; no value when it cannot be read.
    std::optional<hive::HiveFile> read(RegistryRoot root) const;
    Expected<hive::HiveFile> load(RegistryRoot root) const;
    // The hive as it is now, read whole: missing, unreadable or damaged is an error (readKeys).
    Expected<hive::HiveFile> loadWhole(RegistryRoot root) const;
    // The key's listing in a hive as read; no value when the key is missing.
    std::optional<Listing> listIn(const hive::HiveFile& file, std::string_view keyPath) const;

    std::unique_ptr<Files> ownFiles_;
    Files& files_;
    Fold fold_;
    Report report_;
};

}  // namespace hg
