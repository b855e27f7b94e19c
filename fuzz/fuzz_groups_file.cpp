// The groups file on any bytes, over files in memory: every reader answers, and every write keeps
// the lines outside the records it targets as they were and does what it says.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "accountstore/AccountStore.h"
#include "accountstore/GroupsFile.h"
#include "accountstore/Text.h"
#include "fuzz/FuzzInput.h"
#include "platform/fake/core/MemoryFiles.h"

namespace {

using namespace hg;
using Lines = std::vector<std::string>;

constexpr std::string_view kPath = "\\data\\groups.ini";

// Empty when the file is absent, so a run without a file compares empty line lists.
Lines linesOf(const fake::MemoryFiles& files) {
    Lines lines;
    if (auto bytes = files.readAll(kPath)) {
        for (std::string_view line : text::splitLines(*bytes)) lines.emplace_back(line);
    }
    return lines;
}

// The record rule, written out again as the file's readers are told it: a header starts a record,
// the first end marker after it or the next header ends it.
bool isHeader(std::string_view line) {
    return text::startsWithIgnoringCase(line, kGroupHeader);
}

// The lines that are in no record whose name `selects`.
Lines outside(const Lines& lines, const std::function<bool(std::string_view name)>& selects) {
    Lines kept;
    bool inside = false;
    bool selected = false;
    for (const std::string& line : lines) {
        if (isHeader(line)) {
            inside = true;
            selected = selects(std::string_view(line).substr(kGroupHeader.size()));
        } else if (inside && text::equalIgnoringCase(line, kEndMarker)) {
            inside = false;
            if (std::exchange(selected, false))
                continue;
        }
        if (!selected)
            kept.push_back(line);
    }
    return kept;
}

// The lines other than member lines of either name.
Lines withoutMembers(const Lines& lines, std::string_view one, std::string_view other) {
    Lines kept;
    for (const std::string& line : lines) {
        // A member line of either name, compared ignoring case after the prefix; one and other may
        // be the same name.
        const bool member = text::startsWithIgnoringCase(line, kMemberPrefix) &&
                            line.size() >= kMemberPrefix.size() &&
                            (text::equalIgnoringCase(line.substr(kMemberPrefix.size()), one) ||
                             text::equalIgnoringCase(line.substr(kMemberPrefix.size()), other));
        if (!member)
            kept.push_back(line);
    }
    return kept;
}

bool named(std::string_view name, std::string_view group) {
    return text::equalIgnoringCase(name, group);
}

bool holds(const std::vector<std::string>& names, std::string_view wanted) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return text::equalIgnoringCase(n, wanted); });
}

// Each reader must return a value, not an error, whatever the file holds.
void readEverything(const Files& files, std::string_view group, std::string_view user) {
    HG_FUZZ_CHECK(listGroupNames(files));
    HG_FUZZ_CHECK(listGroupsOfUser(files, user));
    HG_FUZZ_CHECK(findGroupRecord(files, group));
    HG_FUZZ_CHECK(readGroupMembers(files, group));
    for (OptionFamily family :
         {OptionFamily::ControlPanel, OptionFamily::StartMenu, OptionFamily::Other}) {
        HG_FUZZ_CHECK(readGroupOptions(files, group, family));
    }
    HG_FUZZ_CHECK(readGroupPrograms(files, group));
    HG_FUZZ_CHECK(readGroupRecords(files));
}

}  // namespace

// The input is one control byte, then group, user and other each ended by NUL, then the file's
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hg::fuzz::FuzzInput in(data, size);
    const std::uint8_t control = in.byte();
    const std::string group(in.piece());
    const std::string user(in.piece());
    const std::string other(in.piece());
    fake::MemoryFiles files;
    // With the high bit of control set no file is written, so every operation also runs against a
    // missing file.
    if ((control & 0x80) == 0)
        HG_FUZZ_CHECK(files.writeAll(kPath, in.rest(), false));

    readEverything(files, group, user);
    const Lines before = linesOf(files);
    // Taken from the file before the write, for the checks that hold only when the group's record
    // existed.
    const auto groupRecordExists = [&] {
        for (const std::string& line : before) {
            if (isHeader(line) && named(std::string_view(line).substr(kGroupHeader.size()), group))
                return true;
        }
        return false;
    }();
    const auto thisGroup = [&](std::string_view name) { return named(name, group); };
    const auto anyGroup = [](std::string_view) { return true; };

    bool ok = true;
    // In memory nothing fails: a write is refused only for a name holding a line break.
    bool refusable = text::breaksLine(group);
    std::function<bool(std::string_view)> touched = thisGroup;
    // control % 12 picks the operation, and case 7 also takes control / 12 % 3 as the option
    // family, e.g. control 31 gives case 7 with family 2.
    switch (control % 12) {
        case 0: {
            const auto created = createGroup(files, group);
            ok = created.ok();
            if (ok && *created == CreateGroupOutcome::Created) {
                const Lines after = linesOf(files);
                // A created group only appends lines, so before must be a prefix of after.
                HG_FUZZ_CHECK(after.size() >= before.size() &&
                              std::equal(before.begin(), before.end(), after.begin()));
                HG_FUZZ_CHECK(holds(*listGroupNames(files), group));
            }
            touched = anyGroup;  // checked above: everything before stays
            break;
        }
        case 1: {
            refusable = refusable || text::breaksLine(other);
            const auto renamed = renameGroup(files, group, other);
            ok = renamed.ok();
            // A rename may touch the records of both names, so neither one is compared by the
            // outside check.
            touched = [&](std::string_view name) {
                return named(name, group) || named(name, other);
            };
            // The new name is required only when there was a record to rename.
            if (ok && *renamed == RenameGroupOutcome::Renamed && groupRecordExists)
                HG_FUZZ_CHECK(holds(*listGroupNames(files), other));
            break;
        }
        case 2:
            ok = deleteGroup(files, group).ok();
            if (ok)
                HG_FUZZ_CHECK(!holds(*listGroupNames(files), group));
            break;
        case 3:
            refusable = refusable || text::breaksLine(user);
            ok = addMember(files, group, user).ok();
            // The member is looked for only when the group's record existed before the write.
            if (ok && groupRecordExists)
                HG_FUZZ_CHECK(holds(*readGroupMembers(files, group), user));
            break;
        case 4:
            refusable = refusable || text::breaksLine(user);
            ok = removeMember(files, group, user).ok();
            if (ok)
                HG_FUZZ_CHECK(!holds(*readGroupMembers(files, group), user));
            break;
        // The two whole-file member operations treat every line alike, in records or not: only the
        // member lines of the names change.
        case 5:
            // Here refusable is reset to the user alone, since group takes no part.
            refusable = text::breaksLine(user);
            ok = removeUserFromGroups(files, user).ok();
            // The outside comparison is skipped; the withoutMembers checks below stand in for it.
            touched = nullptr;
            if (ok) {
                HG_FUZZ_CHECK(listGroupsOfUser(files, user)->empty());
                HG_FUZZ_CHECK(withoutMembers(linesOf(files), user, user) ==
                              withoutMembers(before, user, user));
            }
            break;
        case 6:
            refusable = text::breaksLine(user) || text::breaksLine(other);
            ok = renameUserInGroups(files, user, other).ok();
            touched = nullptr;
            if (ok) {
                // The number of lines must not change, and only the member lines of the two names
                // may differ.
                HG_FUZZ_CHECK(linesOf(files).size() == before.size());
                HG_FUZZ_CHECK(withoutMembers(linesOf(files), user, other) ==
                              withoutMembers(before, user, other));
            }
            break;
        case 7: {
            const auto family = static_cast<OptionFamily>(static_cast<int>(control / 12) % 3);
            std::vector<std::string> on;
            for (const auto& option : optionsOf(family)) {
                // The count grows only when an option is taken. So an even control takes only the
                // first option, an odd one takes none, and other is always appended.
                if ((control + on.size()) % 2 == 0)
                    on.emplace_back(option.keywordLine);
            }
            on.push_back(other);
            ok = replaceOptions(files, group, family, on).ok();
            break;
        }
        case 8:
            refusable = refusable || text::breaksLine(other);
            ok = addProgram(files, group, other).ok();
            break;
        case 9:
            refusable = refusable || text::breaksLine(other);
            ok = removeProgram(files, group, other).ok();
            break;
        case 10:
            ok = setAllowAll(files, group).ok();
            if (ok && groupRecordExists)
                HG_FUZZ_CHECK(readGroupPrograms(files, group)->allowAll);
            break;
        default:
            ok = clearAllowAll(files, group).ok();
            if (ok)
                HG_FUZZ_CHECK(!readGroupPrograms(files, group)->allowAll);
            break;
    }
    // In memory, each write must succeed unless a name it writes breaks a line, and must fail when
    // one does.
    HG_FUZZ_CHECK(ok == !refusable);
    const Lines after = linesOf(files);
    // A refused write must leave the file exactly as it was.
    if (!ok)
        HG_FUZZ_CHECK(after == before);
    // The records of untouched names, and the lines outside all records, must come through
    // unchanged.
    if (touched)
        HG_FUZZ_CHECK(outside(after, touched) == outside(before, touched));
    // The readers must still answer on whatever the write produced.
    readEverything(files, group, user);
    return 0;
}
