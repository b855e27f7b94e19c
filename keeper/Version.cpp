/*
 * Tracks, per path, the bytes last seen in one conversation under a mark unique to it, so that a
 * write naming a version can be checked. see() asks judge() whether the bytes match those kept and
 * whether a claimed mark or SHA-256 holds. It then has keep() record changed bytes under a fresh
 * mark. The total kept is held to bound_ by letting entries go to their hash. extend() and
 * replaced() record bytes the keeper wrote itself.
 */
#include "keeper/Version.h"

#include <time.h>
#include <unistd.h>

#include <atomic>

#include "accountstore/Digest.h"

namespace hg::keeper {
namespace {

// No leading zeros: 0 gives "0", 255 gives "ff".
std::string hex(std::uint64_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), kHex[n & 15]);
        n >>= 4;
    } while (n != 0);
    return out;
}

}  // namespace

std::string versionOf(std::string_view bytes) {
    return sha256Hex(bytes);
}

// A conversation is told apart from every other by its process and the moment it began (and, in
// one process, by its place in line): no mark of another conversation is ever one of its own.
SeenFiles::SeenFiles(std::size_t bound) : bound_(bound) {
    // Shared by the whole process, so two objects made in the same nanosecond still differ.
    static std::atomic<std::uint64_t> conversations{0};
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        now = {};
    conversation_ = hex(static_cast<std::uint64_t>(::getpid())) + "-" +
                    hex(static_cast<std::uint64_t>(now.tv_sec)) + "-" +
                    hex(static_cast<std::uint64_t>(now.tv_nsec)) + "-" + hex(conversations++);
}

// The first mark ends in ".1"; count_ only grows, so no mark repeats within a conversation.
std::string SeenFiles::nextMark() {
    return conversation_ + "." + hex(++count_);
}

// The hash left behind still lets an earlier mark be checked by judge().
void SeenFiles::letGo(Seen& entry) {
    if (!entry.kept)
        return;
    entry.sha256 = versionOf(entry.bytes);
    kept_ -= entry.bytes.size();
    entry.bytes = std::string();
    entry.kept = false;
}

// This entry's old size leaves the total first. Every call gives a new mark, even for bytes seen
// before.
std::string SeenFiles::keep(Seen& entry, std::string bytes) {
    if (entry.kept) {
        kept_ -= entry.bytes.size();
        entry.kept = false;
    }
    entry.mark = nextMark();
    // E.g. bound 100, 80 kept, 30 new: every entry is let go, the total drops to 0, and the 30 are
    // then kept.
    if (kept_ + bytes.size() > bound_) {
        for (auto& [path, other] : seen_) letGo(other);
    }
    // Bytes larger than the whole bound are kept only as their hash.
    if (bytes.size() > bound_) {
        entry.sha256 = versionOf(bytes);
        entry.bytes = std::string();
        return entry.mark;
    }
    kept_ += bytes.size();
    entry.bytes = std::move(bytes);
    entry.kept = true;
    entry.sha256.clear();
    return entry.mark;
}

SeenFiles::Seen& SeenFiles::entryOf(std::string_view path) {
    auto found = seen_.find(path);
    if (found == seen_.end())
        found = seen_.emplace(std::string(path), Seen{}).first;
    return found->second;
}

// A claimed mark holds only when it is this entry's current mark and the bytes match either the
// kept bytes or the stored hash. Older marks and other conversations' marks fail, as does any
// claim that isSha256Hex rejects.
SeenFiles::Sight SeenFiles::judge(const Seen& entry, std::string_view bytes,
                                  std::string_view claimed) const {
    Sight sight;
    const bool same = entry.kept && entry.bytes == bytes;
    if (!claimed.empty()) {
        if (!entry.mark.empty() && claimed == entry.mark)
            sight.claimedHolds =
                same || (!entry.kept && !entry.sha256.empty() && versionOf(bytes) == entry.sha256);
        else if (isSha256Hex(claimed))
            sight.claimedHolds = versionOf(bytes) == claimed;
    }
    // When the mark stays empty, see() makes a new one.
    if (same)
        sight.mark = entry.mark;
    return sight;
}

// Judging first checks the claim against what was seen before these bytes.
SeenFiles::Sight SeenFiles::see(std::string_view path, std::string&& bytes,
                                std::string_view claimed) {
    Seen& entry = entryOf(path);
    Sight sight = judge(entry, bytes, claimed);
    if (sight.mark.empty())
        sight.mark = keep(entry, std::move(bytes));
    return sight;
}

// keep() takes its bytes by value, so this overload copies them only when they differ.
SeenFiles::Sight SeenFiles::see(std::string_view path, const std::string& bytes,
                                std::string_view claimed) {
    Seen& entry = entryOf(path);
    Sight sight = judge(entry, bytes, claimed);
    if (sight.mark.empty())
        sight.mark = keep(entry, bytes);
    return sight;
}

// The view stays valid until that entry is changed or let go.
std::optional<std::string_view> SeenFiles::bytesOf(std::string_view path) const {
    const auto found = seen_.find(path);
    if (found == seen_.end() || !found->second.kept)
        return std::nullopt;
    return found->second.bytes;
}

std::string SeenFiles::extend(std::string_view path, std::string_view added) {
    const auto found = seen_.find(path);
    if (found == seen_.end() || !found->second.kept)
        return {};  // nothing kept to go on from: the file is read afresh when next needed
    Seen& entry = found->second;
    // The old size is removed because keep() adds back the size of the whole.
    kept_ -= entry.bytes.size();
    entry.kept = false;
    std::string bytes = std::move(entry.bytes);
    bytes += added;
    return keep(entry, std::move(bytes));
}

std::string SeenFiles::replaced(std::string_view path, std::string bytes) {
    return keep(entryOf(path), std::move(bytes));
}

}  // namespace hg::keeper
