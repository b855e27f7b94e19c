/*
 * Turns the bytes of a class list into import rows, each with its line number, plus a list of
 * line-numbered problems. parseClassList splits the bytes into lines and each line into fields
 * with fieldsOf. The groups and flags fields are split into entries with entriesOf, and each name,
 * password and group goes through unstorable, which converts it to code page 1252 and checks it. A
 * row whose name cannot be stored is dropped; a row with other problems is still returned.
 * describe turns the store's own import problems into words.
 */
#include "tools/hgusers/ClassList.h"

#include <cstdio>
#include <optional>

#include "accountstore/Text.h"

namespace hg::users {
namespace {

// Only spaces and tabs are dropped, at both ends.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equalAsciiIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII A–Z is folded; bytes from 0x80 up must match exactly.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The fields of one line, or why it has none.
std::optional<std::vector<std::string>> fieldsOf(std::string_view line, std::string& why) {
    // The vector starts with one empty field, so an empty line gives one field and "a,,b" gives
    // three: "a", "" and "b". Fields are not trimmed here.
    std::vector<std::string> fields(1);
    std::size_t i = 0;
    bool fieldStart = true;
    while (i < line.size()) {
        const char c = line[i];
        // A quote opens a quoted field only at the start of a field; a quote later in a field is
        // kept as an ordinary character.
        if (fieldStart && c == '"') {
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    why = "a quoted field is not closed";
                    return std::nullopt;
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        fields.back() += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                fields.back() += line[i++];
            }
            // After the closing quote only a comma or the end of the line may follow. For
            // "\"a,b\",c" the quoted part gives "a,b", and the comma is then read by the plain
            // branch, which opens the field "c".
            if (i < line.size() && line[i] != ',') {
                why = "a quoted field is followed by more than a comma";
                return std::nullopt;
            }
            fieldStart = false;
            continue;
        }
        if (c == ',') {
            fields.emplace_back();
            fieldStart = true;
        } else {
            fields.back() += c;
            fieldStart = false;
        }
        ++i;
    }
    return fields;
}

std::vector<std::string_view> entriesOf(std::string_view list) {
    std::vector<std::string_view> out;
    // A list of only spaces and tabs gives no entries. Otherwise every ';' splits, so "Lab;;Staff"
    // and "Lab;" each give an empty entry, which the caller reports.
    if (trimmed(list).empty())
        return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(';', start);
        out.push_back(trimmed(list.substr(start, end - start)));
        if (end == std::string_view::npos)
            return out;
        start = end + 1;
    }
}

std::string quotedUtf8(std::string_view utf8) {
    return "'" + std::string(utf8) + "'";
}

}  // namespace

std::string unstorable(std::string_view what, std::string_view utf8, std::string& cp1252,
                       std::size_t longest) {
    auto converted = text::utf8ToCp1252(utf8);
    if (!converted) {
        const char32_t cp = converted.error().codePoint;
        // The code point 0xFFFFFFFF marks input that is not valid UTF-8 at all; any other value is
        // a real character that code page 1252 has no byte for, shown as, for example, "U+4E2D".
        if (cp == 0xFFFFFFFF)
            return std::string(what) + " is not valid UTF-8";
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
        return std::string(what) + " holds " + code + ", which code page 1252 cannot hold";
    }
    if (text::breaksLine(*converted))
        return std::string(what) + " holds a line break";
    // The length is counted in code page 1252 bytes, one per character; a longest of 0 means no
    // bound. cp1252 is written only when the text passes.
    if (longest != 0 && converted->size() > longest)
        return std::string(what) + " is longer than " + std::to_string(longest) + " characters";
    cp1252 = std::move(*converted);
    return {};
}

ClassList parseClassList(std::string_view bytes) {
    ClassList out;
    // A UTF-8 byte-order mark is skipped only at the very start of the bytes.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    std::size_t number = 0;
    std::size_t start = 0;
    // A final '\n' ends the loop without an extra empty line: "a\n" is one line, but "a\n\n" gives
    // a blank second line.
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // The lambda captures number by reference, so each problem carries the line being parsed.
        auto problem = [&](std::string what) { out.problems.push_back({number, std::move(what)}); };

        std::string why;
        const auto fields = fieldsOf(line, why);
        if (number == 1) {
            bool header = fields && fields->size() == 4;
            for (std::size_t i = 0; header && i < 4; ++i) {
                static constexpr std::string_view kNames[] = {"name", "password", "groups",
                                                              "flags"};
                header = equalAsciiIgnoringCase(trimmed((*fields)[i]), kNames[i]);
            }
            if (!header)
                problem("the first line must be the header " + std::string(kClassListHeader));
            continue;
        }
        if (line.empty()) {
            problem("a blank line");
            continue;
        }
        if (!fields) {
            problem(why);
            continue;
        }
        if (fields->size() != 4) {
            problem(std::to_string(fields->size()) + " fields where the header has 4");
            continue;
        }
        ImportUser user;
        user.line = number;
        // A name that cannot be stored drops the whole row. Problems with the password, groups or
        // flags are reported but keep the row.
        if (std::string why = unstorable("the name", (*fields)[0], user.name); !why.empty()) {
            problem(why);
            continue;
        }
        if (std::string why = unstorable("the password", (*fields)[1], user.password);
            !why.empty()) {
            problem(why);
        }
        for (std::string_view group : entriesOf((*fields)[2])) {
            std::string converted;
            if (group.empty()) {
                problem("an empty group name in " + quotedUtf8((*fields)[2]));
            } else if (std::string why =
                           unstorable("the group " + quotedUtf8(group), group, converted, 0);
                       !why.empty()) {
                problem(why);
            } else {
                user.groups.push_back(std::move(converted));
            }
        }
        for (std::string_view flag : entriesOf((*fields)[3])) {
            if (equalAsciiIgnoringCase(flag, "admin")) {
                user.flags.administrator = true;
            } else if (equalAsciiIgnoringCase(flag, "must-change")) {
                user.flags.mustChangePassword = true;
            } else if (equalAsciiIgnoringCase(flag, "disabled")) {
                user.flags.mayLogIn = false;
            } else {
                problem("the flag " + quotedUtf8(flag) +
                        " is none of admin, must-change, disabled");
            }
        }
        out.users.push_back(std::move(user));
    }
    // number stays 0 only when no bytes remain after the byte-order mark.
    if (number == 0)
        out.problems.push_back({1, "the file is empty; its first line must be the header " +
                                       std::string(kClassListHeader)});
    return out;
}

std::string describe(const ImportProblem& problem) {
    switch (problem.kind) {
        case ImportProblem::Kind::BlankName:
            return "the name is blank";
        case ImportProblem::Kind::LineBreak:
            return "a field holds a line break";
        case ImportProblem::Kind::Duplicate:
            return "the name repeats line " + std::to_string(problem.earlierLine) +
                   " (letter case does not count)";
        case ImportProblem::Kind::NameTaken:
            return "a user of that name exists already";
    }
    // This is reached only for a kind the switch does not list, and then the answer is empty.
    return {};
}

}  // namespace hg::users
