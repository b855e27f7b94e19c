/*
 * Reads and rewrites groups.ini as a sequence of records, each a header line with a body, found by
 * the placeOf state machine that every reader and writer here shares. Readers walk the bytes line
 * by line through walkRecords or forEachBodyLine. Single-group writers go through rewriteRecords,
 * which splits the lines into Spans, copies every other line unchanged and hands each matching
 * Record to a writer such as writeWithInsert or writeWithout. rewriteGroups wraps safeRewrite and
 * turns a missing file into success. createGroup and addMemberships instead hold the writer lock
 * over their read and write, appending to or replacing the whole file.
 */
#include "accountstore/GroupsFile.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "accountstore/AccountStore.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/Text.h"

namespace hg {
namespace {

using Lines = std::vector<std::string_view>;

// True for a header line of any name; the match is by prefix only, ignoring case, so the name
// itself is not checked here.
bool isHeader(std::string_view line) {
    return text::startsWithIgnoringCase(line, kGroupHeader);
}
bool isEndMarker(std::string_view line) {
    return text::equalIgnoringCase(line, kEndMarker);
}

// Where a line stands. A record starts at a header and ends at the first end marker after it, or
// at the next header (so a record that lost its end marker never swallows the one after it), or at
// the end of the file. `inside` carries the state from line to line.
enum class Place { Outside, Header, Body, End };

// Decides a line's place and updates `inside`: a header always starts a record, even inside an
// open one, while an end marker counts only inside a record, so a stray one between records is
// Outside.
Place placeOf(std::string_view line, bool& inside) {
    if (isHeader(line)) {
        inside = true;
        return Place::Header;
    }
    if (inside && isEndMarker(line)) {
        inside = false;
        return Place::End;
    }
    return inside ? Place::Body : Place::Outside;
}

// One record inside the lines of the file. The body is [header + 1, end); when `ended`, lines[end]
// is its end marker.
struct Span {
    std::size_t header = 0;
    // One past the last body line; it stays header + 1 when the record has no body, and an end
    // marker never moves it.
    std::size_t end = 0;
    bool ended = false;
};

// Builds one Span per header in file order. Body never occurs before the first header, because
// `inside` starts false, so spans.back() always exists there. Example: lines [header A, x, end,
// header B, y] give {0, 2, ended} and {3, 5, not ended}.
std::vector<Span> spansOf(const Lines& lines) {
    std::vector<Span> spans;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        switch (placeOf(lines[i], inside)) {
            case Place::Header:
                spans.push_back({i, i + 1, false});
                break;
            case Place::Body:
                spans.back().end = i + 1;
                break;
            case Place::End:
                spans.back().ended = true;
                break;
            case Place::Outside:
                break;
        }
    }
    return spans;
}

// Precondition: the line starts with kGroupHeader, as every caller passes only header lines; the
// name keeps its stored letter case.
std::string_view nameOf(std::string_view header) {
    return header.substr(kGroupHeader.size());
}

// The length test comes first so a longer header never matches by prefix: for group "Staff",
// kGroupHeader + "STAFF" matches, kGroupHeader + "Staff2" does not.
bool names(std::string_view header, std::string_view group) {
    return header.size() == kGroupHeader.size() + group.size() && isHeader(header) &&
           text::equalIgnoringCase(nameOf(header), group);
}

// Whole-line test of prefix + rest, each part ignoring case, used to spot one user's member line
// without building the joined line.
bool isLine(std::string_view line, std::string_view prefix, std::string_view rest) {
    return line.size() == prefix.size() + rest.size() &&
           text::startsWithIgnoringCase(line, prefix) &&
           text::equalIgnoringCase(line.substr(prefix.size()), rest);
}

std::string joined(std::string_view a, std::string_view b) {
    std::string out(a);
    out += b;
    return out;
}

// Every caller checks for refusals before any lock, read or rewrite, so a refused call leaves
// groups.ini untouched.
IoError refused(std::string_view what) {
    return IoError{IoError::Kind::Failed, "refused: " + std::string(what) +
                                              " holding CR or LF cannot be stored in groups.ini"};
}

// The bytes of the file, or none when it does not exist yet.
Expected<std::string> readGroups(const Files& files) {
    // Only NotFound becomes the empty file; any other read error is returned, so readers never
    // mistake an unreadable file for one without groups.
    Expected<std::string> bytes = files.readAll(dataFilePath(DataFile::Groups));
    if (!bytes && bytes.error().kind == IoError::Kind::NotFound)
        return std::string();
    return bytes;
}

// Each line with its place, one line at a time.
template <class F>
void walkRecords(std::string_view bytes, F&& f) {
    // Fresh state for each walk; every line reaches `f`, including lines outside records, which
    // arrive as Outside.
    bool inside = false;
    text::forEachLine(bytes, [&](std::string_view line) {
        f(line, placeOf(line, inside));
        return true;
    });
}

// The bodies of every record of the group, in file order.
template <class F>
Status forEachBodyLine(const Files& files, std::string_view group, F&& f) {
    Expected<std::string> bytes = readGroups(files);
    if (!bytes)
        return bytes.error();
    // Reset at every header, so lines under another group's header are skipped; End and Outside
    // lines never reach `f`, and each record with the group's name contributes its body.
    bool selected = false;
    walkRecords(*bytes, [&](std::string_view line, Place place) {
        if (place == Place::Header)
            selected = names(line, group);
        else if (place == Place::Body && selected)
            f(line);
    });
    return success();
}

// A rewrite of groups.ini; a missing file holds no groups, so there is nothing to change.
Status rewriteGroups(Files& files, const Transform& transform) {
    // A missing file shows up as a failed ReadOld step; any other failure is left to
    // report.status().
    RewriteReport report = safeRewrite(files, dataFilePath(DataFile::Groups), transform);
    for (const StepResult& step : report.steps) {
        if (step.step == RewriteStep::ReadOld && !step.status.ok() &&
            step.status.error().kind == IoError::Kind::NotFound) {
            return success();
        }
    }
    return report.status();
}

// The matched record as views into the lines being rewritten; endMarker holds the stored end line
// so it is written back as it was.
struct Record {
    std::string_view header;
    std::vector<std::string_view> body;
    std::optional<std::string_view> endMarker;
};

// Copies every line outside the group's records; each record of the group is written by `write`.
using RecordWriter = std::function<void(const Record& record, NewCopy& out)>;

Status rewriteRecords(Files& files, std::string_view group, const RecordWriter& write) {
    return rewriteGroups(files, [&](const Lines& lines, NewCopy& out) {
        std::size_t next = 0;
        for (const Span& span : spansOf(lines)) {
            if (!names(lines[span.header], group))
                continue;
            // Copies the lines between the previous matched record and this one, including other
            // groups and lines outside records.
            for (; next < span.header; ++next) out.line(lines[next]);
            Record record{lines[span.header],
                          Lines(lines.begin() + span.header + 1, lines.begin() + span.end),
                          std::nullopt};
            if (span.ended)
                record.endMarker = lines[span.end];
            write(record, out);
            // Skips the end marker too when there is one, since `write` was given it in the
            // record.
            next = span.ended ? span.end + 1 : span.end;
        }
        // Trailing lines after the last matched record; with no match this copies the whole file
        // unchanged.
        for (; next < lines.size(); ++next) out.line(lines[next]);
        return true;
    });
}

// The record as it was, with `added` written directly before its end marker (a record without one
// gets "~END~" after the new line, so that it stays closed).
void writeWithInsert(const Record& record, std::optional<std::string_view> added, NewCopy& out) {
    // When `added` is empty and the record has no end marker, the record is written back still
    // open.
    out.line(record.header);
    for (std::string_view line : record.body) out.line(line);
    if (added)
        out.line(*added);
    if (record.endMarker) {
        out.line(*record.endMarker);
    } else if (added) {
        out.line(kEndMarker);
    }
}

// The record without the lines `drop` picks.
void writeWithout(const Record& record, const std::function<bool(std::string_view)>& drop,
                  NewCopy& out) {
    // Drops every body line `drop` picks, not just the first; an open record stays open because
    // nothing is added.
    out.line(record.header);
    for (std::string_view line : record.body) {
        if (!drop(line))
            out.line(line);
    }
    if (record.endMarker)
        out.line(*record.endMarker);
}

}  // namespace

// Takes every header line, including repeated names, in file order and stored letter case; it
// needs no record state, since a header is a header wherever it stands.
Expected<std::vector<std::string>> listGroupNames(const Files& files) {
    Expected<std::string> bytes = readGroups(files);
    if (!bytes)
        return bytes.error();
    std::vector<std::string> out;
    text::forEachLine(*bytes, [&](std::string_view line) {
        if (isHeader(line))
            out.emplace_back(nameOf(line));
        return true;
    });
    return out;
}

Expected<std::vector<std::string>> listGroupsOfUser(const Files& files, std::string_view user) {
    Expected<std::string> bytes = readGroups(files);
    if (!bytes)
        return bytes.error();
    std::vector<std::string> out;
    std::string_view group;
    // `member` stops a second member line for the user from adding the same record twice, and the
    // scan over `out` keeps one entry per group name when several records share it.
    bool member = false;
    walkRecords(*bytes, [&](std::string_view line, Place place) {
        if (place == Place::Header) {
            group = nameOf(line);
            member = false;
        } else if (place == Place::Body && !member && isLine(line, kMemberPrefix, user)) {
            member = true;
            bool listed = false;
            // Linear scan ignoring case, so the first spelling of a repeated group name is the one
            // returned.
            for (const auto& seen : out) listed = listed || text::equalIgnoringCase(seen, group);
            if (!listed)
                out.emplace_back(group);
        }
    });
    return out;
}

Expected<std::vector<std::string>> findGroupRecord(const Files& files, std::string_view group) {
    std::vector<std::string> out;
    // Collects the body lines of every record with the group's name, in file order; no match
    // yields an empty list, not an error.
    Status s =
        forEachBodyLine(files, group, [&](std::string_view line) { out.emplace_back(line); });
    if (!s)
        return s.error();
    return out;
}

Expected<std::vector<std::string>> readGroupMembers(const Files& files, std::string_view group) {
    std::vector<std::string> out;
    Status s = forEachBodyLine(files, group, [&](std::string_view line) {
        // Keeps the text after the prefix as stored; a member line whose prefix differs only in
        // case is still read.
        if (text::startsWithIgnoringCase(line, kMemberPrefix)) {
            out.emplace_back(line.substr(kMemberPrefix.size()));
        }
    });
    if (!s)
        return s.error();
    return out;
}

Expected<std::vector<std::string>> readGroupOptions(const Files& files, std::string_view group,
                                                    OptionFamily family) {
    const auto options = optionsOf(family);
    // `on` is indexed like the option table, so the result follows table order and spelling, and a
    // line repeated in the file or in another record of the group appears once.
    std::vector<bool> on(options.size(), false);
    Status s = forEachBodyLine(files, group, [&](std::string_view line) {
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (text::equalIgnoringCase(line, options[i].keywordLine))
                on[i] = true;
        }
    });
    if (!s)
        return s.error();
    std::vector<std::string> out;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (on[i])
            out.emplace_back(options[i].keywordLine);
    }
    return out;
}

Expected<GroupPrograms> readGroupPrograms(const Files& files, std::string_view group) {
    GroupPrograms out;
    Status s = forEachBodyLine(files, group, [&](std::string_view line) {
        // The all-programs line itself starts with kProgramPrefix, so it is tested first;
        // otherwise it would also land in entries.
        if (text::equalIgnoringCase(line, kAllProgramsLine)) {
            out.allowAll = true;
        } else if (text::startsWithIgnoringCase(line, kProgramPrefix)) {
            out.entries.emplace_back(line.substr(kProgramPrefix.size()));
        }
    });
    if (!s)
        return s.error();
    return out;
}

Expected<std::vector<GroupRecord>> readGroupRecords(const Files& files) {
    Expected<std::string> bytes = readGroups(files);
    if (!bytes)
        return bytes.error();
    // The spans index into `lines`, which view `bytes`; both stay alive until each record is
    // copied into owned strings.
    const Lines lines = text::splitLines(*bytes);
    std::vector<GroupRecord> out;
    for (const Span& span : spansOf(lines)) {
        GroupRecord record;
        record.name = nameOf(lines[span.header]);
        record.lines.assign(lines.begin() + span.header + 1, lines.begin() + span.end);
        record.ended = span.ended;
        out.push_back(std::move(record));
    }
    return out;
}

Expected<CreateGroupOutcome> createGroup(Files& files, std::string_view name) {
    if (text::breaksLine(name))
        return refused("a group name");
    // The check and the append are one step for other writers: no rewrite can drop the new record
    // and no second create can add it twice.
    Expected<WriterLock> lock = files.lockWriters(kDataDirectory);
    if (!lock)
        return lock.error();
    // Read only after the lock is taken, so the name check sees the same bytes the append extends.
    Expected<std::string> bytes = readGroups(files);
    if (!bytes)
        return bytes.error();
    const std::string header = joined(kGroupHeader, name);
    // Only a whole line equal to the full header, ignoring case, counts as taken.
    for (std::string_view line : text::splitLines(*bytes)) {
        if (text::equalIgnoringCase(line, header))
            return CreateGroupOutcome::NameTaken;
    }
    std::string added;
    // A last line without its CR LF is ended first, so the header starts a line of its own.
    if (text::endsOpenLine(*bytes))
        added += "\r\n";
    text::appendLine(added, header);
    // A new group starts with the all-programs line and no members, and its end marker closes it
    // at once.
    text::appendLine(added, kAllProgramsLine);
    text::appendLine(added, kEndMarker);
    // Appends instead of rewriting, so the lines already in the file are not copied.
    Status s = files.append(dataFilePath(DataFile::Groups), added);
    if (!s)
        return s.error();
    return CreateGroupOutcome::Created;
}

Expected<RenameGroupOutcome> renameGroup(Files& files, std::string_view oldName,
                                         std::string_view newName) {
    if (text::breaksLine(oldName) || text::breaksLine(newName))
        return refused("a group name");
    // Checked before any read: names differing only in case give SameName and nothing is written.
    if (text::equalIgnoringCase(oldName, newName))
        return RenameGroupOutcome::SameName;
    const std::string oldHeader = joined(kGroupHeader, oldName);
    const std::string newHeader = joined(kGroupHeader, newName);
    RenameGroupOutcome outcome = RenameGroupOutcome::Renamed;
    // The first pass looks for any header already equal to the new one; it then returns false to
    // the rewrite with outcome NameExists, before any line is copied.
    Status s = rewriteGroups(files, [&](const Lines& lines, NewCopy& out) {
        for (std::string_view line : lines) {
            if (text::equalIgnoringCase(line, newHeader)) {
                outcome = RenameGroupOutcome::NameExists;
                return false;
            }
        }
        // Every header equal to the old one is renamed, in all records; when none matches, the
        // copy is unchanged and the outcome stays Renamed.
        for (std::string_view line : lines) {
            out.line(text::equalIgnoringCase(line, oldHeader) ? std::string_view(newHeader) : line);
        }
        return true;
    });
    if (!s)
        return s.error();
    return outcome;
}

std::string_view refusalText(CreateGroupOutcome outcome) {
    return outcome == CreateGroupOutcome::NameTaken ? "That name is already taken." : "";
}

std::string_view refusalText(RenameGroupOutcome outcome) {
    return outcome == RenameGroupOutcome::NameExists
               ? "That group already exists.  The group will not be renamed."
               : "";
}

Status deleteGroup(Files& files, std::string_view group) {
    if (text::breaksLine(group))
        return refused("a group name");
    // The empty writer drops each matching record together with its end marker; the lines around
    // it stay.
    return rewriteRecords(files, group, [](const Record&, NewCopy&) {});
}

Status addMember(Files& files, std::string_view group, std::string_view user) {
    if (text::breaksLine(group) || text::breaksLine(user))
        return refused("a name");
    const std::string member = joined(kMemberPrefix, user);
    return rewriteRecords(files, group, [&](const Record& record, NewCopy& out) {
        // Case-insensitive duplicate test: an existing member line leaves the record as it was,
        // otherwise the line goes just before the end marker.
        bool present = false;
        for (std::string_view line : record.body) {
            present = present || text::equalIgnoringCase(line, member);
        }
        writeWithInsert(record, present ? std::nullopt : std::optional<std::string_view>(member),
                        out);
    });
}

// Single pass over the old bytes. Each header picks the users its group gets, and each existing
// member line is remembered upper-cased. New member lines are written when the record closes:
// before its end marker, before the next header when it had none, or at the end of the text.
// Groups never seen as a header are then appended as new records in first-named order.
std::string withMemberships(std::string_view groupsBytes,
                            const std::vector<Membership>& memberships,
                            std::vector<std::string>& created) {
    // The users each group gets, in order, keyed by the upper-cased group name; and the groups in
    // the order they are first named.
    std::unordered_map<std::string, std::vector<std::string_view>> joining;
    std::vector<std::string_view> named;
    for (const Membership& m : memberships) {
        // Keys are upper-cased so "staff" and "STAFF" collect into one list; `named` keeps the
        // first spelling, which a created header then uses.
        auto [it, fresh] = joining.try_emplace(text::upperCase(m.group));
        if (fresh)
            named.push_back(m.group);
        it->second.push_back(m.user);
    }

    std::string out;
    out.reserve(groupsBytes.size() + memberships.size() * 24 + 64);
    std::unordered_set<std::string> existing;
    // The record being copied: the users it is to get, and the member lines it holds already.
    const std::vector<std::string_view>* adding = nullptr;
    std::unordered_set<std::string> members;
    // Writes each user not yet in `members` once, since inserting the upper-cased line both checks
    // and records it. Example: a record holding ann's member line, adding [ann, bob, bob], gets
    // only bob's line.
    auto closeRecord = [&](bool ended) {
        if (adding == nullptr)
            return;
        bool added = false;
        for (std::string_view user : *adding) {
            std::string member = joined(kMemberPrefix, user);
            if (members.insert(text::upperCase(member)).second) {
                text::appendLine(out, member);
                added = true;
            }
        }
        // A record without its end marker is closed by the line added to it, as addMember does.
        if (added && !ended)
            text::appendLine(out, kEndMarker);
        // Cleared so a second close of the same record, such as at the next header after its end
        // marker, adds nothing.
        adding = nullptr;
    };
    walkRecords(groupsBytes, [&](std::string_view line, Place place) {
        switch (place) {
            case Place::Header: {
                // Closes the previous record before this header is written, so an unended record
                // gets its new lines and an end marker ahead of it.
                closeRecord(false);
                std::string key = text::upperCase(nameOf(line));
                const auto it = joining.find(key);
                adding = it == joining.end() ? nullptr : &it->second;
                members.clear();
                // Remembers every group already in the file, matched or not, so the loop after the
                // walk creates only groups with no header.
                existing.insert(std::move(key));
                break;
            }
            case Place::Body:
                // Member lines are tracked only in records that gain users.
                if (adding != nullptr && text::startsWithIgnoringCase(line, kMemberPrefix))
                    members.insert(text::upperCase(line));
                break;
            case Place::End:
                // Runs before this end marker is appended below, so the new member lines land
                // inside the record.
                closeRecord(true);
                break;
            case Place::Outside:
                break;
        }
        text::appendLine(out, line);
    });
    // An unended last record is closed at the end of the text, with an end marker after any added
    // line.
    closeRecord(false);

    // Creates each missing group as createGroup would, with the all-programs line, then adds its
    // users through closeRecord; passing true keeps closeRecord from adding an end marker, which
    // is written right after.
    for (std::string_view group : named) {
        const std::string key = text::upperCase(group);
        if (existing.contains(key))
            continue;
        existing.insert(key);
        created.emplace_back(group);
        text::appendLine(out, joined(kGroupHeader, group));
        text::appendLine(out, kAllProgramsLine);
        // joining holds every named group, so this lookup finds the list built at the start.
        adding = &joining[key];
        members.clear();
        closeRecord(true);
        text::appendLine(out, kEndMarker);
    }
    return out;
}

Expected<std::vector<std::string>> addMemberships(Files& files,
                                                  const std::vector<Membership>& memberships) {
    for (const Membership& m : memberships) {
        if (text::breaksLine(m.group) || text::breaksLine(m.user))
            return refused("a name");
    }
    // The lock spans the read and the replace, so no other writer changes groups.ini between them.
    Expected<WriterLock> lock = files.lockWriters(kDataDirectory);
    if (!lock)
        return lock.error();
    // A missing file reads as empty, so every named group is created.
    Expected<std::string> bytes = readGroups(files);
    if (!bytes)
        return bytes.error();
    std::vector<std::string> created;
    const std::string fresh = withMemberships(*bytes, memberships, created);
    const Status replaced =
        replaceFile(files, dataFilePath(DataFile::Groups), *bytes, fresh).status();
    if (!replaced)
        return replaced.error();
    // The created names in first-named spelling and order; empty when every group already had a
    // header.
    return created;
}

Status removeMember(Files& files, std::string_view group, std::string_view user) {
    if (text::breaksLine(group) || text::breaksLine(user))
        return refused("a name");
    const std::string member = joined(kMemberPrefix, user);
    // Removes every member line for the user, ignoring case, in each record of the group.
    return rewriteRecords(files, group, [&](const Record& record, NewCopy& out) {
        writeWithout(
            record, [&](std::string_view line) { return text::equalIgnoringCase(line, member); },
            out);
    });
}

Status removeUserFromGroups(Files& files, std::string_view user) {
    if (text::breaksLine(user))
        return refused("a user name");
    const std::string member = joined(kMemberPrefix, user);
    // Compares every line of the file, not only record bodies, and drops each whole-line match
    // ignoring case.
    return rewriteGroups(files, [&](const Lines& lines, NewCopy& out) {
        for (std::string_view line : lines) {
            if (!text::equalIgnoringCase(line, member))
                out.line(line);
        }
        return true;
    });
}

Status renameUserInGroups(Files& files, std::string_view oldName, std::string_view newName) {
    if (text::breaksLine(oldName) || text::breaksLine(newName))
        return refused("a user name");
    const std::string oldMember = joined(kMemberPrefix, oldName);
    const std::string newMember = joined(kMemberPrefix, newName);
    // Replaces each whole-line match ignoring case anywhere in the file with newMember as given.
    return rewriteGroups(files, [&](const Lines& lines, NewCopy& out) {
        for (std::string_view line : lines) {
            out.line(text::equalIgnoringCase(line, oldMember) ? std::string_view(newMember) : line);
        }
        return true;
    });
}

Status replaceOptions(Files& files, std::string_view group, OptionFamily family,
                      const std::vector<std::string>& onKeywordLines) {
    if (text::breaksLine(group))
        return refused("a group name");
    // `on` keeps table order and table spelling, each option at most once, whatever the order,
    // case or repeats of onKeywordLines; lines not in the table are dropped here.
    std::vector<std::string_view> on;
    for (const auto& option : optionsOf(family)) {
        for (const auto& wanted : onKeywordLines) {
            if (text::equalIgnoringCase(wanted, option.keywordLine)) {
                on.push_back(option.keywordLine);
                break;
            }
        }
    }
    const std::string_view prefix = familyPrefix(family);
    // The record is rebuilt with the chosen keyword lines right after the header, then every other
    // body line except those starting with the family prefix, so old lines of the family go
    // whether or not they are in the table.
    return rewriteRecords(files, group, [&](const Record& record, NewCopy& out) {
        out.line(record.header);
        for (std::string_view line : on) out.line(line);
        for (std::string_view line : record.body) {
            if (!text::startsWithIgnoringCase(line, prefix))
                out.line(line);
        }
        // No end marker is added, so a record without one stays open.
        if (record.endMarker)
            out.line(*record.endMarker);
    });
}

Status addProgram(Files& files, std::string_view group, std::string_view entry) {
    if (text::breaksLine(group) || text::breaksLine(entry))
        return refused("a program entry");
    const std::string program = joined(kProgramPrefix, entry);
    // Inserts the program line whether or not it is already present, and closes an unended record
    // with an end marker.
    return rewriteRecords(files, group, [&](const Record& record, NewCopy& out) {
        writeWithInsert(record, std::string_view(program), out);
    });
}

Status removeProgram(Files& files, std::string_view group, std::string_view entry) {
    if (text::breaksLine(group) || text::breaksLine(entry))
        return refused("a program entry");
    const std::string program = joined(kProgramPrefix, entry);
    // Drops every line equal to the full program line ignoring case; the group's other program
    // lines stay.
    return rewriteRecords(files, group, [&](const Record& record, NewCopy& out) {
        writeWithout(
            record, [&](std::string_view line) { return text::equalIgnoringCase(line, program); },
            out);
    });
}

Status setAllowAll(Files& files, std::string_view group) {
    if (text::breaksLine(group))
        return refused("a group name");
    return rewriteRecords(files, group, [&](const Record& record, NewCopy& out) {
        // Inserts the all-programs line, as kAllProgramsLine spells it, only when the record lacks
        // it.
        bool present = false;
        for (std::string_view line : record.body) {
            present = present || text::equalIgnoringCase(line, kAllProgramsLine);
        }
        writeWithInsert(record, present ? std::nullopt : std::optional(kAllProgramsLine), out);
    });
}

Status clearAllowAll(Files& files, std::string_view group) {
    if (text::breaksLine(group))
        return refused("a group name");
    // Removes only the all-programs line; lines with kProgramPrefix and an entry stay.
    return rewriteRecords(files, group, [&](const Record& record, NewCopy& out) {
        writeWithout(
            record,
            [&](std::string_view line) { return text::equalIgnoringCase(line, kAllProgramsLine); },
            out);
    });
}

}  // namespace hg
