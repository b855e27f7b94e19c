#include "platform/core/HiveStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/core/LinuxFiles.h"

namespace hg {
namespace {

constexpr std::string_view kDirectory = "\\registry";

std::string hivePath(RegistryRoot root) {
    return std::string(kDirectory) + "\\" + std::string(rootName(root)) + ".reg";
}

std::string fullKeyName(RegistryRoot root, std::string_view path) {
    std::string name(rootName(root));
    if (!path.empty()) {
        name += '\\';
        name += path;
    }
    return name;
}

IoError failure(IoError::Kind kind, std::string message) {
    return IoError{kind, std::move(message)};
}

IoError invalidPath(RegistryRoot root, std::string_view keyPath) {
    return failure(IoError::Kind::Failed,
                   "open key " + fullKeyName(root, keyPath) + ": invalid key path");
}

IoError missingKey(RegistryRoot root, std::string_view path) {
    return failure(IoError::Kind::NotFound,
                   "open key " + fullKeyName(root, path) + ": no such key");
}

bool breaksLine(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

HiveStore::HiveStore(const std::string& applicationDirectory, Fold fold, Report report)
    : ownFiles_(std::make_unique<LinuxFiles>(applicationDirectory, LinuxFiles::NewNames::AsGiven)),
      files_(*ownFiles_),
      fold_(fold),
      report_(std::move(report)) {}

HiveStore::HiveStore(Files& files, Fold fold, Report report)
    : files_(files), fold_(fold), report_(std::move(report)) {}

HiveStore::~HiveStore() = default;

void HiveStore::reportToStderr(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

Expected<hive::HiveFile> HiveStore::load(RegistryRoot root) const {
    const std::string path = hivePath(root);
    auto bytes = files_.readAll(path);
    if (!bytes) {
        if (bytes.error().kind != IoError::Kind::NotFound)
            return bytes.error();
        return hive::HiveFile{};
    }
    hive::HiveFile file = hive::parse(*bytes, rootName(root), fold_);
    if (file.unreadableLines > 0) {
        report_(files_.resolve(path) + ": " + std::to_string(file.unreadableLines) +
                (file.unreadableLines == 1 ? " line cannot be read and is kept as it is"
                                           : " lines cannot be read and are kept as they are") +
                " (the first is line " + std::to_string(file.firstUnreadableLine) + ")");
    }
    return file;
}

Expected<hive::HiveFile> HiveStore::loadWhole(RegistryRoot root) const {
    const std::string path = hivePath(root);
    Expected<std::string> bytes = files_.readAll(path);
    if (!bytes) {
        if (bytes.error().kind == IoError::Kind::NotFound) {
            return failure(IoError::Kind::NotFound,
                           "the registry store has no " + files_.resolve(path));
        }
        return failure(IoError::Kind::Failed,
                       "the registry store cannot be read: " + bytes.error().message);
    }
    hive::HiveFile file = hive::parse(*bytes, rootName(root), fold_);
    // A section that cannot be read counts as a line that cannot be read.
    if (file.unreadableLines > 0) {
        return failure(IoError::Kind::Failed,
                       "the registry store is damaged: " + files_.resolve(path) + " line " +
                           std::to_string(file.firstUnreadableLine) + " cannot be read");
    }
    return file;
}

std::optional<hive::HiveFile> HiveStore::read(RegistryRoot root) const {
    auto file = load(root);
    if (!file) {
        report_(file.error().message);
        return std::nullopt;
    }
    return std::move(*file);
}

Expected<bool> HiveStore::change(hive::HiveFile& file, const RegistryChange& change) const {
    const RegistryRoot root = change.root;
    const auto path = hive::normalizeKeyPath(change.keyPath);
    if (!path)
        return invalidPath(root, change.keyPath);
    switch (change.kind) {
        case RegistryChange::Kind::CreateKey:
            return hive::createKey(file, *path, fold_);
        case RegistryChange::Kind::SetValue: {
            const RegistryValue& value = change.value;
            const std::string what =
                "set value \"" + change.name + "\" of " + fullKeyName(root, *path);
            if (value.type == RegistryValue::Type::Other) {
                return failure(IoError::Kind::Failed,
                               what + ": only string and DWORD values are written");
            }
            if (breaksLine(change.name) ||
                (value.type == RegistryValue::Type::String && breaksLine(value.text))) {
                return failure(IoError::Kind::Failed, what + ": a line break cannot be stored");
            }
            hive::Key* key = hive::findKey(file, fold_(*path));
            if (key == nullptr && path->empty()) {  // the root exists without a section of its own
                file.keys.insert(file.keys.begin(), hive::Key{{}, fold_(""), false, {}, {}});
                key = &file.keys.front();
            }
            if (key == nullptr)
                return missingKey(root, *path);
            if (const hive::Entry* existing = hive::findValue(*key, change.name, fold_);
                existing != nullptr && existing->value == value) {
                return false;
            }
            hive::setValue(*key, change.name, value, fold_);
            return true;
        }
        case RegistryChange::Kind::DeleteKey:
            if (path->empty()) {
                return failure(IoError::Kind::Failed, "delete key " + fullKeyName(root, {}) +
                                                          ": a root cannot be deleted");
            }
            return hive::deleteKey(file, *path, fold_);
        case RegistryChange::Kind::DeleteValue: {
            hive::Key* key = hive::findKey(file, fold_(*path));
            if (key == nullptr) {
                if (path->empty())
                    return false;  // the root without a section has no values
                return missingKey(root, *path);
            }
            if (!hive::deleteValue(*key, change.name, fold_)) {
                return failure(IoError::Kind::NotFound, "delete value \"" + change.name + "\" of " +
                                                            fullKeyName(root, *path) +
                                                            ": no such value");
            }
            return true;
        }
    }
    return false;
}

bool HiveStore::changeAll(std::vector<Hive>& hives, const std::vector<RegistryChange>& changes,
                          ChangeOutcomes& outcomes) const {
    outcomes.clear();
    bool changedAny = false;
    for (const RegistryChange& c : changes) {
        Hive& hive = *std::find_if(hives.begin(), hives.end(),
                                   [&](const Hive& h) { return h.root == c.root; });
        auto changed = change(hive.file, c);
        if (!changed) {
            outcomes.push_back(changed.error());
            continue;
        }
        outcomes.push_back(success());
        hive.changed = hive.changed || *changed;
        changedAny = changedAny || *changed;
    }
    return changedAny;
}

Expected<ChangeOutcomes> HiveStore::apply(const std::vector<RegistryChange>& changes) {
    std::vector<Hive> hives;
    for (const RegistryChange& c : changes) {
        if (std::none_of(hives.begin(), hives.end(),
                         [&](const Hive& h) { return h.root == c.root; })) {
            hives.push_back({c.root, {}, false});
        }
    }
    ChangeOutcomes outcomes;

    const std::string directory = files_.resolve(kDirectory);
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
        // No directory, so no hive: changes that change nothing (or are refused) create nothing.
        if (!changeAll(hives, changes, outcomes))
            return outcomes;
        if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
            return ioError("mkdir", directory, errno);
        }
        for (Hive& hive : hives) hive = {hive.root, {}, false};
    }
    // registry\.lock, waited for with a bound; a FIFO or link there is an error, not a hang.
    Expected<WriterLock> lock = files_.lockWriters(kDirectory);
    if (!lock)
        return lock.error();

    for (Hive& hive : hives) {
        auto file = load(hive.root);
        if (!file)
            return file.error();  // never replace a hive that could not be read
        hive.file = std::move(*file);
    }
    if (changeAll(hives, changes, outcomes)) {
        if (auto stored = store(hives); !stored)
            return stored.error();
    }
    return outcomes;
}

Status HiveStore::store(const std::vector<Hive>& hives) {
    // Every changed hive is written whole beside its old copy before any copy is replaced, so a
    // full disk changes no hive.
    std::vector<std::string> written;
    const auto removeWritten = [&](std::size_t from) {
        for (std::size_t i = from; i < written.size(); ++i)
            (void)files_.remove(written[i] + ".tmp");
    };
    for (const Hive& hive : hives) {
        if (!hive.changed)
            continue;
        const std::string path = hivePath(hive.root);
        const std::string temporary = path + ".tmp";
        // A stale temporary file (or anything planted there) is removed, never written through.
        if (auto cleared = files_.remove(temporary);
            !cleared && cleared.error().kind != IoError::Kind::NotFound) {
            removeWritten(0);
            return cleared;
        }
        if (auto done =
                files_.createNew(temporary, hive::serialize(hive.file, rootName(hive.root)), true);
            !done) {
            (void)files_.remove(temporary);  // the hives are untouched; the first error is the one
            removeWritten(0);                // to tell
            return done;
        }
        written.push_back(path);
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (auto renamed = files_.rename(written[i] + ".tmp", written[i]); !renamed) {
            removeWritten(i);
            return renamed;
        }
    }
    return files_.syncDirectory(kDirectory);
}

Status HiveStore::single(RegistryChange change) {
    auto outcomes = apply({std::move(change)});
    if (!outcomes)
        return outcomes.error();
    return std::move(outcomes->front());
}

Status HiveStore::createKey(RegistryRoot root, std::string_view keyPath) {
    return single({RegistryChange::Kind::CreateKey, root, std::string(keyPath), {}, {}});
}

Status HiveStore::setValue(RegistryRoot root, std::string_view keyPath, std::string_view name,
                           const RegistryValue& value) {
    return single(
        {RegistryChange::Kind::SetValue, root, std::string(keyPath), std::string(name), value});
}

Status HiveStore::deleteKey(RegistryRoot root, std::string_view keyPath) {
    return single({RegistryChange::Kind::DeleteKey, root, std::string(keyPath), {}, {}});
}

Status HiveStore::deleteValue(RegistryRoot root, std::string_view keyPath, std::string_view name) {
    return single(
        {RegistryChange::Kind::DeleteValue, root, std::string(keyPath), std::string(name), {}});
}

bool HiveStore::keyExists(RegistryRoot root, std::string_view keyPath) const {
    const auto path = hive::normalizeKeyPath(keyPath);
    if (!path)
        return false;
    if (path->empty())
        return true;
    const auto file = read(root);
    return file && hive::findKey(*file, fold_(*path)) != nullptr;
}

std::optional<RegistryValue> HiveStore::value(RegistryRoot root, std::string_view keyPath,
                                              std::string_view name) const {
    const auto path = hive::normalizeKeyPath(keyPath);
    if (!path)
        return std::nullopt;
    const auto file = read(root);
    if (!file)
        return std::nullopt;
    const hive::Key* key = hive::findKey(*file, fold_(*path));
    if (key == nullptr)
        return std::nullopt;
    const hive::Entry* entry = hive::findValue(*key, name, fold_);
    if (entry == nullptr)
        return std::nullopt;
    return entry->value;
}

KeyValues HiveStore::values(RegistryRoot root, std::string_view keyPath) const {
    auto listing = list(root, keyPath);
    if (!listing)
        return std::nullopt;
    return std::move(listing->values);
}

Expected<std::vector<KeyValues>> HiveStore::readKeys(
    RegistryRoot root, std::span<const std::string_view> keyPaths) const {
    const Expected<hive::HiveFile> file = loadWhole(root);
    if (!file)
        return file.error();
    std::vector<KeyValues> keys;
    keys.reserve(keyPaths.size());
    for (std::string_view keyPath : keyPaths) {
        std::optional<Listing> listing = listIn(*file, keyPath);
        keys.push_back(listing ? KeyValues(std::move(listing->values)) : std::nullopt);
    }
    return keys;
}

std::optional<std::vector<std::string>> HiveStore::subKeys(RegistryRoot root,
                                                           std::string_view keyPath) const {
    auto listing = list(root, keyPath);
    if (!listing)
        return std::nullopt;
    return std::move(listing->subKeys);
}

std::optional<HiveStore::Listing> HiveStore::list(RegistryRoot root,
                                                  std::string_view keyPath) const {
    if (!hive::normalizeKeyPath(keyPath))
        return std::nullopt;
    const auto file = read(root);
    if (!file)
        return std::nullopt;
    return listIn(*file, keyPath);
}

std::optional<HiveStore::Listing> HiveStore::listIn(const hive::HiveFile& file,
                                                    std::string_view keyPath) const {
    const auto path = hive::normalizeKeyPath(keyPath);
    if (!path)
        return std::nullopt;
    const std::string folded = fold_(*path);
    Listing listing;
    const hive::Key* key = hive::findKey(file, folded);
    if (key == nullptr && !path->empty())
        return std::nullopt;  // the root exists without a section
    if (key != nullptr) {
        for (const hive::Entry& entry : key->entries) {
            if (entry.kind == hive::Entry::Kind::Value)
                listing.values.push_back({entry.name, entry.value});
        }
    }
    listing.subKeys = hive::subKeyNames(file, path->empty() ? std::string() : folded);
    return listing;
}

}  // namespace hg
