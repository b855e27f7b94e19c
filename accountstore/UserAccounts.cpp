#include "accountstore/UserAccounts.h"

#include <array>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "accountstore/AccountStore.h"
#include "accountstore/EventLog.h"
#include "accountstore/GroupsFile.h"
#include "accountstore/PasswordDigest.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/Text.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"

namespace hg {
namespace {

using Stage = FileTrouble::Stage;

// One check box and its name list. `listedWhenSet`: a set box puts the user in the list (false
// for logIn, whose list holds the users who may not log in).
struct ListFlag {
    DataFile file;
    bool UserFlags::*box;
    bool listedWhenSet;
    std::string (*loggedWhenSet)(std::string_view);    // by Save; nullptr: no line
    std::string (*loggedWhenClear)(std::string_view);  // by Save; nullptr: no line
};

// In the order the dialogs write them.
constexpr std::array<ListFlag, 4> kListFlags = {{
    {DataFile::Administrators, &UserFlags::administrator, true, logmsg::userIsAdministrator,
     nullptr},
    {DataFile::Disabled, &UserFlags::mayLogIn, false, logmsg::userCanLogIn,
     logmsg::userCannotLogIn},
    {DataFile::MayChangePassword, &UserFlags::mayChangePassword, true,
     logmsg::userCanChangePassword, logmsg::userCannotChangePassword},
    {DataFile::MustChangePassword, &UserFlags::mustChangePassword, true,
     logmsg::userMustChangePassword, nullptr},
}};

bool listed(const ListFlag& flag, const UserFlags& flags) {
    return flags.*(flag.box) == flag.listedWhenSet;
}

// The bytes of the data files an operation works on, all read before its first write and kept
// up to date as it writes them.
class Snapshot {
public:
    // The trouble when the file cannot be read; a missing file is trouble too.
    std::optional<FileTrouble> load(const Files& files, DataFile file) {
        Expected<std::string> bytes = files.readAll(dataFilePath(file));
        if (!bytes)
            return FileTrouble{Stage::Reading, std::string(dataFilePath(file)), bytes.error()};
        bytes_[index(file)] = std::move(*bytes);
        return std::nullopt;
    }
    std::optional<FileTrouble> loadAll(const Files& files, std::span<const DataFile> list) {
        for (DataFile file : list) {
            if (auto trouble = load(files, file))
                return trouble;
        }
        return std::nullopt;
    }
    const std::string& operator[](DataFile file) const { return bytes_[index(file)]; }

    // Swaps the new copy in by the safe rewrite.
    std::optional<FileTrouble> replace(Files& files, DataFile file, std::string fresh) {
        const std::string_view path = dataFilePath(file);
        const Status status = replaceFile(files, path, bytes_[index(file)], fresh).status();
        if (!status)
            return FileTrouble{Stage::Writing, std::string(path), status.error()};
        bytes_[index(file)] = std::move(fresh);
        return std::nullopt;
    }
    // Appends one line, ending an open last line first.
    std::optional<FileTrouble> append(Files& files, DataFile file, std::string_view line) {
        std::string& bytes = bytes_[index(file)];
        std::string added = text::endsOpenLine(bytes) ? "\r\n" : "";
        text::appendLine(added, line);
        const Status status = files.append(dataFilePath(file), added);
        if (!status)
            return FileTrouble{Stage::Writing, std::string(dataFilePath(file)), status.error()};
        bytes += added;
        return std::nullopt;
    }

private:
    static std::size_t index(DataFile file) { return static_cast<std::size_t>(file); }

    std::array<std::string, 12> bytes_;
};

constexpr std::array<DataFile, 6> kUserFiles = {
    DataFile::UserNames,         DataFile::Passwords, DataFile::Administrators,
    DataFile::MayChangePassword, DataFile::Disabled,  DataFile::MustChangePassword,
};

// Each line through `rule`, which appends to the copy what it gives for the line.
template <class Rule>
std::string eachLine(std::string_view old, Rule&& rule) {
    std::string copy;
    copy.reserve(old.size() + old.size() / 8 + 64);
    text::forEachLine(old, [&](std::string_view line) {
        rule(line, copy);
        return true;
    });
    return copy;
}

// The lines kept by `keep`, then `added` unless a kept line equals it ignoring case.
template <class Keep>
std::string keptThenAdded(std::string_view old, Keep&& keep, std::string_view added) {
    bool present = false;
    std::string copy = eachLine(old, [&](std::string_view line, std::string& out) {
        if (keep(line)) {
            present = present || text::equalIgnoringCase(line, added);
            text::appendLine(out, line);
        }
    });
    if (!present)
        text::appendLine(copy, added);
    return copy;
}

template <class Keep>
std::string kept(std::string_view old, Keep&& keep) {
    return eachLine(old, [&](std::string_view line, std::string& out) {
        if (keep(line))
            text::appendLine(out, line);
    });
}

// The Save of User Options never leaves usernams.ini, pfile.ini or a name list empty: such a copy
// holds two empty lines instead, as the files written by earlier versions do.
std::string nonEmpty(std::string copy) {
    if (copy.empty())
        copy = "\r\n\r\n";
    return copy;
}

std::optional<FileTrouble> log(Files& files, const Clock& clock, const std::string& message) {
    const Status status = appendLog(files, clock, LogFile::Admin, message);
    if (!status)
        return FileTrouble{Stage::Writing, std::string(logFilePath(LogFile::Admin)),
                           status.error()};
    return std::nullopt;
}

// An operation reads its files and writes them back under the writers' lock of data, held from the
// first read to the last write: no other writer's change (a password changed at the locker) can
// land in between and be undone by a copy made from what was read before it.
Expected<WriterLock> lockData(Files& files) {
    return files.lockWriters(kDataDirectory);
}

FileTrouble lockTrouble(IoError error) {
    return FileTrouble{Stage::Reading, std::string(kDataDirectory), std::move(error)};
}

FileTrouble lineBreakIn(DataFile file) {
    return FileTrouble{Stage::Refused, std::string(dataFilePath(file)),
                       IoError{IoError::Kind::Failed, "a name holding a line break"}};
}

CreateResult failed(FileTrouble trouble) {
    return {CreateOutcome::Failed, std::move(trouble)};
}

SaveResult failed(std::string user, FileTrouble trouble) {
    return {SaveOutcome::Failed, std::move(user), std::move(trouble)};
}

}  // namespace

CreateResult createUser(Files& files, const Clock& clock, const NewUser& user) {
    if (user.name.empty())
        return {CreateOutcome::BlankName, std::nullopt};
    if (user.password != user.confirm)
        return {CreateOutcome::PasswordsDiffer, std::nullopt};
    if (!storableLine(user.name))
        return failed(lineBreakIn(DataFile::UserNames));

    Expected<WriterLock> lock = lockData(files);
    if (!lock)
        return failed(lockTrouble(lock.error()));
    Snapshot data;
    if (auto trouble = data.loadAll(files, kUserFiles))
        return failed(std::move(*trouble));
    if (holdsName(data[DataFile::UserNames], user.name))
        return {CreateOutcome::NameTaken, std::nullopt};

    const std::string entry = entryLine(user.name, user.password);
    for (const auto& [file, line] :
         {std::pair<DataFile, std::string_view>{DataFile::UserNames, user.name},
          {DataFile::Passwords, entry}}) {
        std::optional<FileTrouble> trouble;
        if (user.placement == Placement::First) {
            std::string copy;
            text::appendLine(copy, line);
            copy += eachLine(data[file], [](std::string_view old, std::string& out) {
                text::appendLine(out, old);
            });
            trouble = data.replace(files, file, std::move(copy));
        } else {
            trouble = data.append(files, file, line);
        }
        if (trouble)
            return failed(std::move(*trouble));
    }

    for (const ListFlag& flag : kListFlags) {
        auto other = [&](std::string_view line) {
            return !text::equalIgnoringCase(line, user.name);
        };
        std::string copy = listed(flag, user.flags)
                               ? keptThenAdded(
                                     data[flag.file], [](auto) { return true; }, user.name)
                               : kept(data[flag.file], other);
        if (auto trouble = data.replace(files, flag.file, std::move(copy)))
            return failed(std::move(*trouble));
    }

    if (auto trouble = log(files, clock, logmsg::userAdded(user.name)))
        return failed(std::move(*trouble));
    return {CreateOutcome::Created, std::nullopt};
}

FillResult readUserOptions(const Files& files, std::string_view user) {
    FillResult result;
    Snapshot data;
    if (auto trouble = data.load(files, DataFile::UserNames)) {
        result.trouble = std::move(trouble);
        return result;
    }
    if (user.empty() || !holdsName(data[DataFile::UserNames], user)) {
        result.outcome = FillOutcome::NotFound;
        return result;
    }
    for (const ListFlag& flag : kListFlags) {
        if (auto trouble = data.load(files, flag.file)) {
            result.trouble = std::move(trouble);
            return result;
        }
        result.flags.*(flag.box) = holdsName(data[flag.file], user) == flag.listedWhenSet;
    }
    result.outcome = FillOutcome::Found;
    return result;
}

SaveResult saveUserOptions(Files& files, const Clock& clock, const UserEdit& edit) {
    const std::string& oldName = edit.user;
    const bool renaming = edit.nameChanged && !text::equalIgnoringCase(edit.name, oldName);
    if (renaming && edit.name.empty())
        return {SaveOutcome::BlankName, oldName, std::nullopt};
    if (renaming && !storableLine(edit.name))
        return failed(oldName, lineBreakIn(DataFile::UserNames));

    Expected<WriterLock> lock = lockData(files);
    if (!lock)
        return failed(oldName, lockTrouble(lock.error()));
    Snapshot data;
    if (auto trouble = data.loadAll(files, kUserFiles))
        return failed(oldName, std::move(*trouble));
    if (renaming) {
        // Read here only so that an unreadable groups.ini stops the save before its first write;
        // a missing one holds no member lines to rename.
        Expected<std::string> groups = files.readAll(dataFilePath(DataFile::Groups));
        if (!groups && groups.error().kind != IoError::Kind::NotFound) {
            return failed(oldName,
                          FileTrouble{Stage::Reading, std::string(dataFilePath(DataFile::Groups)),
                                      groups.error()});
        }
    }

    std::string user = oldName;
    if (renaming) {
        const std::string& newName = edit.name;
        if (holdsName(data[DataFile::UserNames], newName))
            return {SaveOutcome::NameTaken, oldName, std::nullopt};
        std::string names =
            eachLine(data[DataFile::UserNames], [&](std::string_view line, std::string& out) {
                text::appendLine(out, text::equalIgnoringCase(line, oldName) ? newName : line);
            });
        if (auto trouble = data.replace(files, DataFile::UserNames, nonEmpty(std::move(names))))
            return failed(user, std::move(*trouble));
        const std::string upperNew = text::upperCase(newName);
        std::string entries =
            eachLine(data[DataFile::Passwords], [&](std::string_view line, std::string& out) {
                if (isEntryOf(line, oldName)) {
                    out += upperNew;
                    text::appendLine(out, line.substr(oldName.size()));
                } else {
                    text::appendLine(out, line);
                }
            });
        if (auto trouble = data.replace(files, DataFile::Passwords, nonEmpty(std::move(entries))))
            return failed(user, std::move(*trouble));
        user = newName;
        if (auto trouble = log(files, clock, logmsg::userRenamed(oldName, newName)))
            return failed(user, std::move(*trouble));
        const Status groups = renameUserInGroups(files, oldName, newName);
        if (!groups) {
            return failed(user,
                          FileTrouble{Stage::Writing, std::string(dataFilePath(DataFile::Groups)),
                                      groups.error()});
        }
    }

    if (edit.passwordChanged) {
        if (edit.password != edit.confirm)
            return {SaveOutcome::PasswordsDiffer, user, std::nullopt};
        const std::string entry = entryLine(user, edit.password);
        std::string entries =
            eachLine(data[DataFile::Passwords], [&](std::string_view line, std::string& out) {
                text::appendLine(out, isEntryOf(line, user) ? std::string_view(entry) : line);
            });
        if (auto trouble = data.replace(files, DataFile::Passwords, nonEmpty(std::move(entries))))
            return failed(user, std::move(*trouble));
        if (auto trouble = log(files, clock, logmsg::passwordChanged(user)))
            return failed(user, std::move(*trouble));
    }

    // A renamed user's old lines go from every list; the lines of the name in force are kept
    // where the box is set, so a save without changes leaves the lists as they were.
    auto notOld = [&](std::string_view line) {
        return !renaming || !text::equalIgnoringCase(line, oldName);
    };
    auto neither = [&](std::string_view line) {
        return notOld(line) && !text::equalIgnoringCase(line, user);
    };
    for (const ListFlag& flag : kListFlags) {
        std::string copy = listed(flag, edit.flags) ? keptThenAdded(data[flag.file], notOld, user)
                                                    : kept(data[flag.file], neither);
        if (auto trouble = data.replace(files, flag.file, nonEmpty(std::move(copy))))
            return failed(user, std::move(*trouble));
        auto message = edit.flags.*(flag.box) ? flag.loggedWhenSet : flag.loggedWhenClear;
        if (message != nullptr) {
            if (auto trouble = log(files, clock, message(user)))
                return failed(user, std::move(*trouble));
        }
    }
    return {SaveOutcome::Saved, user, std::nullopt};
}

std::vector<ImportProblem> importProblems(std::string_view userNames,
                                          const std::vector<ImportUser>& users) {
    std::unordered_set<std::string> stored;
    text::forEachLine(userNames, [&](std::string_view line) {
        stored.insert(text::upperCase(line));
        return true;
    });
    std::unordered_map<std::string, std::size_t> rows;  // upper-cased name -> its first line
    std::vector<ImportProblem> problems;
    for (const ImportUser& user : users) {
        using Kind = ImportProblem::Kind;
        if (user.name.empty()) {
            problems.push_back({user.line, Kind::BlankName});
            continue;
        }
        bool breaks = text::breaksLine(user.name) || text::breaksLine(user.password);
        for (const std::string& group : user.groups) breaks = breaks || text::breaksLine(group);
        if (breaks) {
            problems.push_back({user.line, Kind::LineBreak});
            continue;
        }
        std::string key = text::upperCase(user.name);
        if (stored.contains(key))
            problems.push_back({user.line, Kind::NameTaken});
        const auto [first, fresh] = rows.try_emplace(std::move(key), user.line);
        if (!fresh)
            problems.push_back({user.line, Kind::Duplicate, first->second});
    }
    return problems;
}

ImportResult importUsers(Files& files, const Clock& clock, const std::vector<ImportUser>& users) {
    ImportResult result;
    if (users.empty())
        return result;
    Expected<WriterLock> lock = lockData(files);
    if (!lock) {
        result.trouble = lockTrouble(lock.error());
        return result;
    }
    Snapshot data;
    if (auto trouble = data.loadAll(files, kUserFiles)) {
        result.trouble = std::move(trouble);
        return result;
    }
    std::vector<Membership> memberships;
    for (const ImportUser& user : users) {
        for (const std::string& group : user.groups) memberships.push_back({group, user.name});
    }
    std::string groups;
    if (!memberships.empty()) {
        Expected<std::string> bytes = files.readAll(dataFilePath(DataFile::Groups));
        if (!bytes && bytes.error().kind != IoError::Kind::NotFound) {
            result.trouble = FileTrouble{
                Stage::Reading, std::string(dataFilePath(DataFile::Groups)), bytes.error()};
            return result;
        }
        if (bytes)
            groups = std::move(*bytes);
    }
    result.problems = importProblems(data[DataFile::UserNames], users);
    if (!result.problems.empty())
        return result;

    // Each list as the rows' New Users leave it: the lines of the users whose box puts them out
    // of it go, the others are added at the end unless a line holds them already.
    for (const ListFlag& flag : kListFlags) {
        std::unordered_map<std::string, bool> rowListed;
        for (const ImportUser& user : users)
            rowListed.emplace(text::upperCase(user.name), listed(flag, user.flags));
        std::unordered_set<std::string> present;
        std::string copy = kept(data[flag.file], [&](std::string_view line) {
            std::string key = text::upperCase(line);
            const auto it = rowListed.find(key);
            if (it == rowListed.end())
                return true;
            if (it->second)
                present.insert(std::move(key));
            return it->second;
        });
        for (const ImportUser& user : users) {
            if (listed(flag, user.flags) && !present.contains(text::upperCase(user.name)))
                text::appendLine(copy, user.name);
        }
        if (auto trouble = data.replace(files, flag.file, std::move(copy))) {
            result.trouble = std::move(trouble);
            return result;
        }
    }

    if (!memberships.empty()) {
        const std::string fresh = withMemberships(groups, memberships, result.createdGroups);
        const std::string_view path = dataFilePath(DataFile::Groups);
        if (const Status s = replaceFile(files, path, groups, fresh).status(); !s) {
            result.createdGroups.clear();
            result.trouble = FileTrouble{Stage::Writing, std::string(path), s.error()};
            return result;
        }
    }

    // As Next -> appends them: an open last line is ended first.
    for (DataFile file : {DataFile::Passwords, DataFile::UserNames}) {
        std::string copy = data[file];
        if (text::endsOpenLine(copy))
            copy += "\r\n";
        for (const ImportUser& user : users) {
            text::appendLine(copy, file == DataFile::Passwords ? entryLine(user.name, user.password)
                                                               : user.name);
        }
        if (auto trouble = data.replace(files, file, std::move(copy))) {
            result.trouble = std::move(trouble);
            return result;
        }
    }

    std::vector<std::string> lines;
    lines.reserve(users.size());
    for (const ImportUser& user : users) lines.push_back(logmsg::userAdded(user.name));
    const Status logged = appendLogLines(files, clock, LogFile::Admin, lines);
    if (!logged) {
        result.trouble =
            FileTrouble{Stage::Writing, std::string(logFilePath(LogFile::Admin)), logged.error()};
    }
    return result;
}

}  // namespace hg
