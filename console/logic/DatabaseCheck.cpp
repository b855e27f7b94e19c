#include "console/logic/DatabaseCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include <QString>

#include "accountstore/AccountStore.h"
#include "accountstore/PasswordDigest.h"
#include "accountstore/Text.h"
#include "accountstore/UserRemoval.h"
#include "console/logic/FileMessages.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/UiText.h"

namespace hg::console {
namespace {

// A hash that upper-casing does not change: the code page 1252 rule only ever clears bits 0x70
// (a-z, 0xE0-0xFE lose 0x20; 0x9A, 0x9C, 0x9E lose 0x10; 0xFF loses 0x60), so those bits are left
// out. Equal names ignoring case hash alike; the comparison after a hit decides.
std::uint64_t foldedHash(std::string_view bytes) {
    constexpr std::uint64_t kKeep = 0x8F8F8F8F8F8F8F8Full;
    constexpr std::uint64_t kMultiplier = 0xFF51AFD7ED558CCDull;
    const std::size_t size = bytes.size();
    std::uint64_t h = size * 0x9E3779B97F4A7C15ull;
    auto mix = [&](std::uint64_t word) {
        h = (h ^ (word & kKeep)) * kMultiplier;
        h ^= h >> 29;
    };
    std::uint64_t word = 0;
    if (size >= 8) {
        std::size_t at = 0;
        for (; at + 8 <= size; at += 8) {
            std::memcpy(&word, bytes.data() + at, 8);
            mix(word);
        }
        // The last eight bytes, overlapping the words before when the size is no multiple of 8.
        if (at < size) {
            std::memcpy(&word, bytes.data() + size - 8, 8);
            mix(word);
        }
    } else {
        for (std::size_t at = 0; at < size; ++at)
            word |= std::uint64_t{static_cast<unsigned char>(bytes[at])} << (8 * at);
        mix(word);
    }
    // Multiplying carries bits only upwards: fold the high half back before the last round.
    h ^= h >> 32;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

// The users of usernams.ini by folded name: an open-addressing table of (hash tag, index).
class UserTable {
public:
    explicit UserTable(const std::vector<std::string_view>& users) : users_(users) {
        std::size_t size = 16;
        while (size < users.size() + users.size() / 2) size *= 2;
        slots_.assign(size, Slot{0, kEmpty});
        for (std::size_t i = 0; i < users.size(); ++i) {
            const std::string_view user = users[i];
            longest_ = std::max(longest_, user.size());
            if (lengths_.size() <= user.size())
                lengths_.resize(user.size() + 1, false);
            lengths_[user.size()] = true;
            const std::uint64_t h = foldedHash(user);
            std::size_t slot = h & (slots_.size() - 1);
            while (slots_[slot].index != kEmpty) slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = Slot{static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(i)};
        }
    }

    std::size_t longestName() const { return longest_; }
    // True when some user has exactly this many characters.
    bool someNameHasLength(std::size_t length) const {
        return length < lengths_.size() && lengths_[length];
    }

    // Calls found(i) for every user equal to the name ignoring case.
    template <class Found>
    void forEachEqual(std::string_view name, Found&& found) const {
        const std::uint64_t h = foldedHash(name);
        const auto tag = static_cast<std::uint32_t>(h >> 32);
        for (std::size_t slot = h & (slots_.size() - 1); slots_[slot].index != kEmpty;
             slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot].tag == tag &&
                text::equalIgnoringCase(users_[slots_[slot].index], name))
                found(slots_[slot].index);
        }
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t tag;
        std::uint32_t index;
    };
    const std::vector<std::string_view>& users_;
    std::vector<Slot> slots_;
    std::vector<bool> lengths_;
    std::size_t longest_ = 0;
};

std::string quotedUser(std::string_view head, std::string_view user, std::string_view tail) {
    std::string text(head);
    text += user;
    text += tail;
    return text;
}

// One run of the check: the files, the platform's message boxes, and how it ended.
class Check {
public:
    Check(Files& files, const Clock& clock, Dialogs& dialogs)
        : files_(files), clock_(clock), dialogs_(dialogs) {}

    CheckEnd run() {
        std::optional<std::string> administrators = read(DataFile::Administrators);
        if (!administrators)
            return CheckEnd::Failed;
        if (!text::holdsNonEmptyLine(*administrators)) {
            dialogs_.messageBox(
                "You have no administrators.  This is a security risk.  Without any assigned "
                "administrators, anybody can open Hallgard Administration.  You should assign an "
                "administrator as soon as you can.",
                "No Administrators", MessageIcon::Information, MessageButtons::Ok);
        }

        if (!readUsers())
            return CheckEnd::Failed;
        if (!text::holdsNonEmptyLine(users_)) {
            dialogs_.messageBox(
                "You have no users.  Please create at least one user, then re-run this test.",
                "No Users", MessageIcon::Exclamation, MessageButtons::Ok);
            return CheckEnd::NoUsers;
        }

        if (std::optional<CheckEnd> end = passwordEntries())
            return *end;
        if (std::optional<CheckEnd> end = nameLengths())
            return *end;
        dialogs_.messageBox("Finished Checking Database", "Information", MessageIcon::Information,
                            MessageButtons::Ok);
        return CheckEnd::Finished;
    }

private:
    // How one pass over the users offered for removal ended.
    enum class Pass { Done, Removed, Cancelled, Failed };

    // Step 3; an end when the check stops here. usernams.ini is read again only after a removal
    // changed it.
    std::optional<CheckEnd> passwordEntries() {
        for (;;) {
            std::optional<std::string> passwords = read(DataFile::Passwords);
            if (!passwords)
                return CheckEnd::Failed;
            const Pass pass = offerEach(usersWithoutEntry(users_, *passwords),
                                        "' does not have an entry in your password file.  Would "
                                        "you like to delete this user?",
                                        "No Password Entry");
            if (pass != Pass::Removed)
                return ended(pass);
        }
    }

    // Step 4, the same way.
    std::optional<CheckEnd> nameLengths() {
        for (;;) {
            const Pass pass = offerEach(
                longUserNames(users_),
                "' has a login name that is too long.  Would you like to delete the user?",
                "Long Name");
            if (pass != Pass::Removed)
                return ended(pass);
        }
    }

    static std::optional<CheckEnd> ended(Pass pass) {
        if (pass == Pass::Cancelled)
            return CheckEnd::Cancelled;
        if (pass == Pass::Failed)
            return CheckEnd::Failed;
        return std::nullopt;
    }

    // Asks about each user in turn until one is removed (the step then starts again).
    Pass offerEach(const std::vector<std::string_view>& users, std::string_view question,
                   const char* title) {
        for (const std::string_view user : users) {
            const MessageAnswer answer = dialogs_.messageBox(
                shown(quotedUser("The user '", user, question)), title, MessageIcon::Exclamation,
                MessageButtons::YesNoCancel, MessageAnswer::Yes);
            if (answer == MessageAnswer::Cancel)
                return Pass::Cancelled;
            if (answer == MessageAnswer::Yes)
                return remove(user) && readUsers() ? Pass::Removed : Pass::Failed;
        }
        return Pass::Done;
    }

    bool remove(std::string_view user) {
        const RemoveUserReport report = removeUser(files_, clock_, user);
        const Status status = report.status();
        if (status.ok())
            return true;
        const QString after =
            "The user '" + shown(user) + "' could not be removed from every file.  " + kStopped;
        for (const FileResult& file : report.files) {
            if (!file.status.ok()) {
                tell({FileTrouble::Stage::Writing, std::string(dataFilePath(file.file)),
                      file.status.error()},
                     after);
                return false;
            }
        }
        tell({FileTrouble::Stage::Writing, std::string(logFilePath(LogFile::Admin)),
              report.log.error()},
             after);
        return false;
    }

    // The check stops after this message.
    static constexpr const char* kStopped = "The check has stopped.";
    void tell(const FileTrouble& trouble, const QString& afterwards = kStopped) {
        tellFileTrouble(dialogs_, files_, trouble, afterwards);
    }

    bool readUsers() {
        std::optional<std::string> users = read(DataFile::UserNames);
        if (!users)
            return false;
        users_ = std::move(*users);
        return true;
    }

    // The file's bytes; a missing file reads as empty. No value, after a message, when it exists
    // but cannot be read.
    std::optional<std::string> read(DataFile file) {
        Expected<std::string> bytes = files_.readAll(dataFilePath(file));
        if (bytes)
            return std::move(*bytes);
        if (bytes.error().kind == IoError::Kind::NotFound)
            return std::string();
        tell({FileTrouble::Stage::Reading, std::string(dataFilePath(file)), bytes.error()});
        return std::nullopt;
    }

    Files& files_;
    const Clock& clock_;
    Dialogs& dialogs_;
    std::string users_;  // usernams.ini as last read
};

}  // namespace

CheckEnd checkDatabase(Files& files, const Clock& clock, Dialogs& dialogs) {
    return Check(files, clock, dialogs).run();
}

std::vector<std::string_view> usersWithoutEntry(std::string_view usernamsBytes,
                                                std::string_view pfileBytes) {
    const std::vector<std::string_view> users = text::nonEmptyLines(usernamsBytes);
    if (users.empty())
        return {};
    const UserTable table(users);
    std::vector<char> hasEntry(users.size(), 0);
    // A line is an entry of U when "µ" follows its first len(U) characters, so only the prefixes
    // that end before a "µ" and are as long as some user's name need a look-up.
    text::forEachLine(pfileBytes, [&](std::string_view line) {
        const std::size_t end = std::min(line.size(), table.longestName() + 1);
        for (std::size_t at = 0; at < end; ++at) {
            if (line[at] == kEntrySeparator && table.someNameHasLength(at))
                table.forEachEqual(line.substr(0, at), [&](std::uint32_t i) { hasEntry[i] = 1; });
        }
        return true;
    });
    std::vector<std::string_view> missing;
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (!hasEntry[i])
            missing.push_back(users[i]);
    }
    return missing;
}

std::vector<std::string_view> longUserNames(std::string_view usernamsBytes) {
    std::vector<std::string_view> names;
    text::forEachLine(usernamsBytes, [&](std::string_view line) {
        if (line.size() > kLongestUserName)
            names.push_back(line);
        return true;
    });
    return names;
}

}  // namespace hg::console
