// Version: what a caller read of a file, as hgkeeper's compare-and-swap compares it. A write that
// names a version goes ahead only while the file still holds exactly the bytes of that version.
//
// The keeper hands out marks: SeenFiles keeps, for one conversation, the bytes it last gave or
// wrote of each file under a mark of their own ("<conversation>.<n>", never given twice, never
// valid in another conversation). A change naming that mark is compared byte for byte with those
// bytes, so no file is hashed on the way: exact, and cheap for a file of 100,000 users. The bytes
// kept are bounded (kMaxSeen); bytes let go for room leave their SHA-256 behind, and a mark of
// theirs is then checked by hashing what the file holds. A caller may also name the SHA-256 of the
// bytes it read (versionOf, 64 lower-case hex digits), which any conversation checks by hashing.
// A mark of a conversation that ended is no version: the change is refused as changed, and the
// caller reads again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hg::keeper {

// The SHA-256 of the bytes, in lower-case hex.
std::string versionOf(std::string_view bytes);

class SeenFiles {
public:
    static constexpr std::size_t kMaxSeen = 128u << 20;

    // `bound`: how many bytes are kept in all.
    explicit SeenFiles(std::size_t bound = kMaxSeen);

    // What seeing `bytes` as what `path` holds now tells: their mark (the one given before when
    // they are the bytes last seen of it), and whether `claimed`, a version a caller names, is a
    // version of them. From now on they are what was seen of `path`.
    struct Sight {
        std::string mark;
        bool claimedHolds = false;
    };
    Sight see(std::string_view path, std::string&& bytes, std::string_view claimed = {});
    // The same, copying the bytes only when they are not those last seen.
    Sight see(std::string_view path, const std::string& bytes, std::string_view claimed = {});
    // The bytes last seen of `path`, while they are kept.
    std::optional<std::string_view> bytesOf(std::string_view path) const;
    // `added` went to the end of `path` right after its bytes were seen: the mark of the whole
    // (empty when `path` was not seen).
    std::string extend(std::string_view path, std::string_view added);
    // `path` was replaced by `bytes`: their mark.
    std::string replaced(std::string_view path, std::string bytes);

private:
    struct Seen {
        std::string mark;
        bool kept = false;
        std::string bytes;   // when kept
        std::string sha256;  // when not kept
    };
    std::string nextMark();
    Seen& entryOf(std::string_view path);
    // The sight of `bytes` but its mark, which is left empty when they are not the bytes last seen.
    Sight judge(const Seen& entry, std::string_view bytes, std::string_view claimed) const;
    // Notes `bytes` under a new mark, keeping them within the bound (others let go first).
    std::string keep(Seen& entry, std::string bytes);
    void letGo(Seen& entry);

    std::size_t bound_;
    std::string conversation_;
    std::uint64_t count_ = 0;
    std::map<std::string, Seen, std::less<>> seen_;
    std::size_t kept_ = 0;
};

}  // namespace hg::keeper
