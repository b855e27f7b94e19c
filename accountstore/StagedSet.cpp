#include "accountstore/StagedSet.h"

#include <algorithm>

#include "accountstore/SafeRewrite.h"
#include "accountstore/Text.h"
#include "accountstore/WholeSet.h"

namespace hg {
namespace {

// The list's last line: a list without it was cut short while written, before any rename.
constexpr std::string_view kListEnd = "end";

Status absentIsDone(Status removed) {
    if (!removed.ok() && removed.error().kind == IoError::Kind::NotFound)
        return success();
    return removed;
}

}  // namespace

StagedSet::StagedSet(Files& files, std::vector<std::string> members)
    : files_(files),
      directory_(members.empty() ? std::string() : directoryOf(members.front())),
      members_(std::move(members)) {}

std::string swapListPath(std::string_view directory) {
    return std::string(directory) + "\\newset.lst";
}

bool StagedSet::isMember(std::string_view path) const {
    return std::find(members_.begin(), members_.end(), path) != members_.end();
}

Status StagedSet::finishSwap(const std::vector<std::string>& listed) {
    for (const std::string& member : listed) {
        const std::string staged = stagedPathOf(member);
        if (!files_.exists(staged))
            continue;  // made live before the swap was cut short
        if (Status renamed = files_.rename(staged, member); !renamed)
            return renamed;
    }
    return files_.syncDirectory(directory_);
}

Status StagedSet::recordSet() {
    return recordWholeSet(files_, directory_, members_);
}

Status StagedSet::settle() {
    Expected<WriterLock> lock = files_.lockWriters(directory_);
    if (!lock)
        return lock.error();
    Expected<std::string> list = files_.readAll(listPath());
    if (!list && list.error().kind != IoError::Kind::NotFound)
        return list.error();
    std::vector<std::string> listed;
    if (list) {
        const std::vector<std::string_view> lines = text::splitLines(*list);
        const bool decided = !lines.empty() && lines.back() == kListEnd;
        if (decided) {
            for (std::string_view line : lines) {
                // Only the set's own files: a name that is not one is never renamed over.
                if (isMember(line))
                    listed.emplace_back(line);
            }
        }
        if (Status finished = finishSwap(listed); !finished)
            return finished;
        if (Status removed = absentIsDone(files_.remove(listPath())); !removed)
            return removed;
        // A new set may be staged now: the list must not come back after a power cut.
        if (Status synced = files_.syncDirectory(directory_); !synced)
            return synced;
        // A decided swap, now finished, made a whole set live; a torn list renamed nothing, and the
        // record went before it was written.
        if (decided) {
            if (Status recorded = recordSet(); !recorded)
                return recorded;
        }
    }
    for (const std::string& member : members_) {
        if (Status removed = absentIsDone(files_.remove(stagedPathOf(member))); !removed)
            return removed;
    }
    staged_.clear();
    settled_ = true;
    return success();
}

Status StagedSet::stage(std::string_view member, std::string_view bytes) {
    if (!isMember(member))
        return IoError{IoError::Kind::Failed, std::string(member) + " is not a file of this set"};
    if (!settled_) {
        if (Status settled = settle(); !settled)
            return settled;
    }
    const std::string staged = stagedPathOf(member);
    // A copy staged earlier in this set (a request repeated) is replaced, never written through.
    if (Status removed = absentIsDone(files_.remove(staged)); !removed)
        return removed;
    if (Status written = files_.createNew(staged, bytes, true); !written) {
        (void)files_.remove(staged);  // a half-written copy is no copy; absent is fine too
        return written;
    }
    if (std::find(staged_.begin(), staged_.end(), member) == staged_.end())
        staged_.emplace_back(member);
    return success();
}

Status StagedSet::swapIn() {
    if (staged_.empty())
        return success();
    Expected<WriterLock> lock = files_.lockWriters(directory_);
    if (!lock)
        return lock.error();
    std::string list;
    for (const std::string& member : staged_) text::appendLine(list, member);
    text::appendLine(list, kListEnd);
    // The live files stop counting as a whole set before the first rename; the directory sync
    // below makes that durable together with the list.
    if (Status forgotten = forgetWholeSet(files_, directory_); !forgotten)
        return forgotten;
    if (Status removed = absentIsDone(files_.remove(listPath())); !removed)
        return removed;
    if (Status written = files_.createNew(listPath(), list, true); !written) {
        (void)files_.remove(listPath());  // a torn list names no set
        return written;
    }
    if (Status synced = files_.syncDirectory(directory_); !synced) {
        (void)files_.remove(listPath());  // not durable, so nothing is decided yet
        return synced;
    }
    // From here on the set is decided: what does not finish now, settle() finishes.
    const std::vector<std::string> swapped = std::move(staged_);
    staged_.clear();
    settled_ = false;
    if (Status finished = finishSwap(swapped); !finished)
        return finished;
    // The set is live and durable; a list left behind only names copies that are gone, and the
    // next settle() removes it and writes the record.
    if (!files_.remove(listPath()))
        return success();
    settled_ = true;
    // The record comes last. Without it the set is live all the same but does not count as
    // whole, and the caller hears why.
    return recordSet();
}

Status StagedSet::discard() {
    Status first = success();
    for (const std::string& member : staged_) {
        Status removed = absentIsDone(files_.remove(stagedPathOf(member)));
        if (!removed && first)
            first = removed;
    }
    staged_.clear();
    return first;
}

}  // namespace hg
