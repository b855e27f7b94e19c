#include "keeper/KeeperFiles.h"

#include "accountstore/AccountStore.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/Text.h"
#include "keeper/Keeper.h"

namespace hg::keeper {

namespace {

// How a change refused as changed reads in its error's message: its first words.
constexpr std::string_view kChangedMark = "changed since read: ";

}  // namespace

bool changedSinceRead(const IoError& error) {
    return error.message.starts_with(kChangedMark);
}

std::optional<IoError> errorOf(const Message& reply) {
    const std::string& status = reply.fields.front();
    if (status == kOk)
        return std::nullopt;
    const std::string why = reply.fields.size() > 1 ? reply.fields[1] : status;
    if (status == kMissing)
        return IoError{IoError::Kind::NotFound, why};
    if (status == kChanged)
        return IoError{IoError::Kind::Failed, std::string(kChangedMark) + why};
    return IoError{IoError::Kind::Failed, "hgkeeper: " + why};
}

KeeperFiles::KeeperFiles(KeeperLink& link, std::string applicationDirectory)
    : link_(link), own_(std::move(applicationDirectory)) {}

void KeeperFiles::setCredentials(std::string name, std::string password) {
    name_ = std::move(name);
    password_ = std::move(password);
}

std::string KeeperFiles::resolve(std::string_view relativePath) const {
    return own_.resolve(relativePath);
}

bool KeeperFiles::exists(std::string_view relativePath) const {
    return own_.exists(relativePath);
}

std::string_view KeeperFiles::fileOfTemporary(std::string_view path) {
    for (const DataFileEntry& entry : dataFiles()) {
        if (text::equalIgnoringCase(temporaryPathOf(entry.path), path))
            return entry.path;
    }
    return {};
}

std::string_view KeeperFiles::fileOfPrevious(std::string_view path) {
    for (const DataFileEntry& entry : dataFiles()) {
        if (text::equalIgnoringCase(previousPathOf(entry.path), path))
            return entry.path;
    }
    return {};
}

std::string KeeperFiles::versionRead(std::string_view path) const {
    const auto found = versions_.find(path);
    return found == versions_.end() ? std::string() : found->second;
}

Expected<std::string> KeeperFiles::readAll(std::string_view relativePath) const {
    const std::string_view path = storePath(relativePath);
    if (path.empty())
        return own_.readAll(relativePath);
    Expected<Message> reply = link_.ask(Verb::Read, {name_, password_, path});
    if (!reply)
        return reply.error();
    if (std::optional<IoError> error = errorOf(*reply))
        return *error;
    if (reply->fields.size() != 3)
        return IoError{IoError::Kind::Failed, "hgkeeper: a READ reply without its bytes"};
    versions_[std::string(path)] = reply->fields[1];
    return std::move(reply->fields[2]);
}

Status KeeperFiles::change(Verb verb, std::string_view path, std::string_view version,
                           std::string_view bytes) {
    Expected<Message> reply = link_.ask(verb, {name_, password_, path, version, bytes});
    if (!reply)
        return reply.error();
    if (std::optional<IoError> error = errorOf(*reply))
        return *error;
    if (reply->fields.size() > 1 && !reply->fields[1].empty())
        versions_[std::string(path)] = reply->fields[1];
    else
        versions_.erase(std::string(path));
    return success();
}

Status KeeperFiles::writeAll(std::string_view relativePath, std::string_view bytes, bool sync) {
    if (const std::string_view path = storePath(relativePath); !path.empty())
        return change(Verb::Replace, path, "", bytes);
    if (!fileOfTemporary(relativePath).empty()) {
        staged_[std::string(fileOfTemporary(relativePath))] = std::string(bytes);
        return success();
    }
    return own_.writeAll(relativePath, bytes, sync);
}

Status KeeperFiles::createNew(std::string_view relativePath, std::string_view bytes, bool sync) {
    if (!fileOfTemporary(relativePath).empty())
        return writeAll(relativePath, bytes, sync);
    if (!storePath(relativePath).empty())
        return IoError{IoError::Kind::Failed,
                       std::string(relativePath) + ": hgkeeper replaces it, never makes it anew"};
    return own_.createNew(relativePath, bytes, sync);
}

Status KeeperFiles::append(std::string_view relativePath, std::string_view bytes) {
    const std::string_view path = storePath(relativePath);
    if (path.empty())
        return own_.append(relativePath, bytes);
    // A log line goes at the end of whatever the log holds: lines of others in between are no
    // conflict.
    const bool log = text::startsWithIgnoringCase(path, kLogsDirectory);
    return change(Verb::Append, path, log ? std::string() : versionRead(path), bytes);
}

Status KeeperFiles::remove(std::string_view relativePath) {
    if (const std::string_view file = fileOfTemporary(relativePath); !file.empty()) {
        if (staged_.erase(std::string(file)) == 0)
            return IoError{IoError::Kind::NotFound, std::string(relativePath) + ": none held"};
        return success();
    }
    if (!fileOfPrevious(relativePath).empty())
        return success();  // the keeper keeps the previous copy itself
    if (!storePath(relativePath).empty())
        return IoError{IoError::Kind::Failed,
                       std::string(relativePath) + ": hgkeeper removes no file of the store"};
    return own_.remove(relativePath);
}

Status KeeperFiles::rename(std::string_view fromRelative, std::string_view toRelative) {
    const std::string_view file = fileOfTemporary(fromRelative);
    const std::string_view path = storePath(toRelative);
    if (file.empty() && path.empty())
        return own_.rename(fromRelative, toRelative);
    const auto held = staged_.find(file);
    if (file.empty() || file != path || held == staged_.end()) {
        return IoError{IoError::Kind::Failed, std::string(fromRelative) + " to " +
                                                  std::string(toRelative) +
                                                  ": not a copy held for that file"};
    }
    const std::string bytes = std::move(held->second);
    staged_.erase(held);
    return change(Verb::Replace, path, versionRead(path), bytes);
}

Status KeeperFiles::syncDirectory(std::string_view relativeDirectory) {
    (void)relativeDirectory;  // the keeper made its own changes durable
    return success();
}

Status KeeperFiles::link(std::string_view existingRelative, std::string_view newRelative) {
    // The safe rewrite keeps X.ini as X.old before the swap: the keeper does that itself.
    if (!storePath(existingRelative).empty() && !fileOfPrevious(newRelative).empty())
        return success();
    return own_.link(existingRelative, newRelative);
}

}  // namespace hg::keeper
