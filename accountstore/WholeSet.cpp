/*
 * Records and checks that a directory's data files are still exactly the set last received whole.
 * recordWholeSet writes wholeset.lst with one line per member, the SHA-256 hex of its bytes or
 * "absent" followed by its path, closed by an "end" line; checkWholeSet reads each member again
 * and compares. A leftover swap list makes the set not whole whatever the record says.
 */
#include "accountstore/WholeSet.h"

#include "accountstore/Digest.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/StagedSet.h"
#include "accountstore/Text.h"

namespace hg {
namespace {

// The last line of every record; a record without it was cut off while being written and counts as
// damaged.
constexpr std::string_view kEnd = "end";
constexpr std::string_view kAbsent = "absent";

// A member named by the record must be a file of the directory itself.
bool isMemberOf(std::string_view path, std::string_view directory) {
    // With directory "d", the path "d\x" passes, while "d\" is too short and "d\sub\x" has another
    // directory, so a record cannot name files outside the directory.
    if (directoryOf(path) != directory || path.size() <= directory.size() + 1)
        return false;
    const std::string_view name = path.substr(directory.size() + 1);
    return name != "." && name != "..";
}

WholeSetCheck notWhole(std::string why) {
    return {false, std::move(why)};
}

}  // namespace

std::string wholeSetRecordPath(std::string_view directory) {
    return std::string(directory) + "\\wholeset.lst";
}

Status recordWholeSet(Files& files, std::string_view directory,
                      const std::vector<std::string>& members) {
    std::string record;
    for (const std::string& member : members) {
        Expected<std::string> bytes = files.readAll(member);
        // A missing member is recorded as absent, so a later check expects it to stay missing; any
        // other read error returns before the old record is touched.
        if (!bytes && bytes.error().kind != IoError::Kind::NotFound)
            return bytes.error();
        text::appendLine(record, (bytes ? sha256Hex(*bytes) : std::string(kAbsent)) + " " + member);
    }
    text::appendLine(record, kEnd);
    const std::string path = wholeSetRecordPath(directory);
    // The old record goes first, so a failure from here on leaves no record, and the check reports
    // no whole set rather than a stale one.
    if (Status removed = forgetWholeSet(files, directory); !removed)
        return removed;
    if (Status written = files.createNew(path, record, true); !written) {
        (void)files.remove(path);  // a torn record names no set; absent is fine too
        return written;
    }
    return files.syncDirectory(directory);
}

Status forgetWholeSet(Files& files, std::string_view directory) {
    Status removed = files.remove(wholeSetRecordPath(directory));
    if (!removed && removed.error().kind == IoError::Kind::NotFound)
        return success();
    return removed;
}

WholeSetCheck checkWholeSet(const Files& files, std::string_view directory) {
    // A cut-short swap may leave old and new files mixed, so this is checked before the record is
    // read.
    if (files.exists(swapListPath(directory)))
        return notWhole("a swap of received files was cut short (" + swapListPath(directory) + ")");
    const std::string recordPath = wholeSetRecordPath(directory);
    const Expected<std::string> record = files.readAll(recordPath);
    if (!record) {
        if (record.error().kind == IoError::Kind::NotFound)
            return notWhole("no whole set of data files has been received (" + recordPath + ")");
        return notWhole(record.error().message);
    }
    const std::vector<std::string_view> lines = text::splitLines(*record);
    // At least one member line and the closing end line.
    if (lines.size() < 2 || lines.back() != kEnd)
        return notWhole(recordPath + " is damaged");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t space = line.find(' ');
        // A line without a space gives the whole line as digest and an empty member, which
        // isMemberOf rejects.
        const std::string_view digest = line.substr(0, space);
        const std::string_view member =
            space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (!(digest == kAbsent || isSha256Hex(digest)) || !isMemberOf(member, directory))
            return notWhole(recordPath + " is damaged");
        const Expected<std::string> bytes = files.readAll(member);
        if (!bytes && bytes.error().kind != IoError::Kind::NotFound)
            return notWhole(bytes.error().message);
        const std::string now = bytes ? sha256Hex(*bytes) : std::string(kAbsent);
        // A member that appeared, vanished or changed since recording differs here as text, digest
        // or "absent".
        if (now != digest)
            return notWhole(std::string(member) + " was changed after the last whole set arrived");
    }
    return {true, {}};
}

}  // namespace hg
