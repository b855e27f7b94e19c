/*
 * Turns policy settings into the bytes of each lockdown file, and reads menu entries for the
 * allowed-program list. settingsInForce picks the table rows whose value is on, and lockdownFiles
 * passes them through one renderer per file. Each renderer keeps only its own mechanism's rows and
 * writes every group and key once. The entry helpers parse a desktop entry's main group, take the
 * program from its Exec line, and compare that program's key against the allowed list. All of this
 * is string work; nothing here touches the disk.
 */
#include "platform/policy/PolicyFiles.h"

#include <algorithm>

namespace hg::policy {
namespace {

constexpr std::string_view kKeyfile = "dconf/hallgard.d/hallgard";
constexpr std::string_view kLocks = "dconf/hallgard.d/locks/hallgard";
constexpr std::string_view kKioskrc = "config/xfce4/kiosk/kioskrc";

// Strips spaces and tabs at the front, and also carriage returns at the end: " Application \r"
// gives "Application". A string of blanks only gives the empty string.
std::string trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// Rows grouped by their group (first appearance order), each key once, rendered by `line`.
template <class Line>
std::string grouped(const std::vector<const DesktopSetting*>& rows, Line&& line,
                    std::string_view groupSuffix) {
    // Groups are written in first-appearance order, and within a group each key once, with the
    // first row that has it. NoRun and RestrictRun both name run_command, so kdeglobals gets a
    // single line for it; a later row for the same key with another value is dropped.
    std::vector<std::string_view> groups;
    for (const DesktopSetting* row : rows) {
        if (std::find(groups.begin(), groups.end(), row->group) == groups.end())
            groups.push_back(row->group);
    }
    std::string out;
    for (std::string_view group : groups) {
        // A blank line goes between groups, never before the first.
        if (!out.empty())
            out += '\n';
        out += '[';
        out += group;
        out += ']';
        // KDE passes "[$i]", giving "[KDE Action Restrictions][$i]"; the other files pass nothing.
        out += groupSuffix;
        out += '\n';
        std::vector<std::string_view> keys;
        for (const DesktopSetting* row : rows) {
            if (row->group != group || std::find(keys.begin(), keys.end(), row->key) != keys.end())
                continue;
            keys.push_back(row->key);
            out += line(*row);
        }
    }
    return out;
}

// An empty file matches rows of the mechanism in any file, which is how the dconf and Xfce
// renderers call it.
std::vector<const DesktopSetting*> only(const std::vector<const DesktopSetting*>& rows,
                                        Mechanism mechanism, std::string_view file = {}) {
    std::vector<const DesktopSetting*> out;
    for (const DesktopSetting* row : rows) {
        if (row->mechanism == mechanism && (file.empty() || row->file == file))
            out.push_back(row);
    }
    return out;
}

std::string keyValueLine(const DesktopSetting& row) {
    return std::string(row.key) + "=" + std::string(row.value) + "\n";
}

// The KDE files the table can write, so that apply removes those it no longer needs.
std::vector<std::string_view> kdeFiles() {
    // Built from the whole table rather than the rows in force, so a file whose rows are all off
    // still gets an empty LockdownFile, and apply removes it.
    std::vector<std::string_view> files;
    for (const DesktopSetting& row : desktopMapping()) {
        if (row.mechanism == Mechanism::KdeKiosk &&
            std::find(files.begin(), files.end(), row.file) == files.end())
            files.push_back(row.file);
    }
    return files;
}

}  // namespace

// The first pair with that name wins; a name absent from values reads as 0, which is off.
std::uint32_t PolicySettings::valueOf(std::string_view name) const {
    for (const auto& [valueName, data] : values) {
        if (valueName == name)
            return data;
    }
    return 0;
}

// RestrictRun has its own flag; any other value is on when it is non-zero.
bool PolicySettings::isOn(std::string_view policyValue) const {
    return policyValue == kRestrictRun ? restrictRun : valueOf(policyValue) != 0;
}

// Lists the values present in settings, in their stored order, then RestrictRun; a table value
// missing from settings is not listed. Each value is followed by one line per matching row for
// each desktop, or a "no counterpart" line.
std::string showPolicy(const PolicySettings& settings) {
    std::vector<std::string> names;
    for (const auto& entry : settings.values) names.push_back(entry.first);
    names.emplace_back(kRestrictRun);
    std::string out;
    for (const std::string& name : names) {
        const bool on = settings.isOn(name);
        out += name;
        if (name == kRestrictRun) {
            out += on ? ": in force, allowed programs:" : ": not in force";
            if (on) {
                for (const std::string& program : settings.allowedPrograms) out += " " + program;
            }
        } else {
            out += " = " + std::to_string(settings.valueOf(name)) + (on ? " (on)" : " (off)");
        }
        out += '\n';
        for (Desktop desktop : desktops()) {
            bool any = false;
            for (const DesktopSetting& row : desktopMapping()) {
                if (row.policyValue != name || row.desktop != desktop)
                    continue;
                out += "    " + std::string(desktopName(desktop)) + ": " + describe(row) + "\n";
                any = true;
            }
            // The list-driven hiding is not a table row, so its Menus line is added here and
            // counts as a row for that desktop.
            if (name == kRestrictRun && desktop == Desktop::Menus) {
                out += "    " + std::string(desktopName(desktop)) +
                       ": every application entry whose program is not on the list hidden (only "
                       "hidden: the program still runs when started another way)\n";
                any = true;
            }
            if (!any)
                out += "    " + std::string(desktopName(desktop)) +
                       ": no counterpart on this desktop\n";
        }
    }
    return out;
}

// Keeps table order; the same key can come from several values that are on, and each renderer
// keeps it once.
std::vector<const DesktopSetting*> settingsInForce(const PolicySettings& settings) {
    std::vector<const DesktopSetting*> rows;
    for (const DesktopSetting& row : desktopMapping()) {
        if (settings.isOn(row.policyValue))
            rows.push_back(&row);
    }
    return rows;
}

// Each KDE file becomes config/<name>, e.g. config/kdeglobals; it and kioskrc are removable and
// come out empty when none of their rows is on.
std::vector<LockdownFile> lockdownFiles(const std::vector<const DesktopSetting*>& rows) {
    std::vector<LockdownFile> files;
    files.push_back({std::string(kKeyfile), dconfKeyfile(rows), false});
    files.push_back({std::string(kLocks), dconfLocks(rows), false});
    for (std::string_view file : kdeFiles())
        files.push_back({"config/" + std::string(file), kdeKioskFile(rows, file), true});
    files.push_back({std::string(kKioskrc), xfceKioskrc(rows), true});
    return files;
}

std::string dconfKeyfile(const std::vector<const DesktopSetting*>& rows) {
    return grouped(only(rows, Mechanism::Dconf), keyValueLine, "");
}

// One lock per key path: NoAddPrinter and NoDeletePrinter both lock
// /org/gnome/desktop/lockdown/disable-print-setup, which is listed once, in first-appearance
// order.
std::string dconfLocks(const std::vector<const DesktopSetting*>& rows) {
    std::vector<std::string> locks;
    for (const DesktopSetting* row : only(rows, Mechanism::Dconf)) {
        std::string lock = "/" + std::string(row->group) + "/" + std::string(row->key) + "\n";
        if (std::find(locks.begin(), locks.end(), lock) == locks.end())
            locks.push_back(std::move(lock));
    }
    std::string out;
    for (const std::string& lock : locks) out += lock;
    return out;
}

std::string kdeKioskFile(const std::vector<const DesktopSetting*>& rows, std::string_view file) {
    return grouped(only(rows, Mechanism::KdeKiosk, file), keyValueLine, "[$i]");
}

std::string xfceKioskrc(const std::vector<const DesktopSetting*>& rows) {
    return grouped(only(rows, Mechanism::XfceKiosk), keyValueLine, "");
}

// The user's writable database is listed first and the compiled file database second; databasePath
// is the full path that apply passes in.
std::string dconfProfile(std::string_view databasePath) {
    return "user-db:user\nfile-db:" + std::string(databasePath) + "\n";
}

// Type=Application with Hidden=true, so readEntry reports an override of ours as hidden and
// outsideList never counts it.
std::string_view hiddenEntry() {
    return "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nHidden=true\n";
}

std::vector<std::string> hiddenByName(const std::vector<const DesktopSetting*>& rows) {
    std::vector<std::string> names;
    for (const DesktopSetting* row : only(rows, Mechanism::HiddenEntry))
        names.emplace_back(row->key);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Drops everything up to the last slash or backslash, upper-cases ASCII letters and strips one
// trailing .EXE or .COM. "C:\Apps\Tool.exe" and "/opt/bin/tool" both give "TOOL", so matching
// ignores case and directory.
std::string programKey(std::string_view program) {
    const std::size_t sep = program.find_last_of("/\\");
    if (sep != std::string_view::npos)
        program.remove_prefix(sep + 1);
    std::string key;
    key.reserve(program.size());
    for (char c : program) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    if (key.ends_with(".EXE") || key.ends_with(".COM"))
        key.resize(key.size() - 4);
    return key;
}

// A quoted first word runs to the next quote, a backslash taking the following character as it is;
// "/opt/my app/run" -x gives /opt/my app/run, and a missing closing quote takes the rest of the
// line. An unquoted word ends at the first space or tab, and a blank line gives the empty string.
std::string execProgram(std::string_view execLine) {
    const std::size_t start = execLine.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    execLine.remove_prefix(start);
    std::string word;
    if (execLine.front() == '"') {
        for (std::size_t i = 1; i < execLine.size(); ++i) {
            const char c = execLine[i];
            if (c == '"')
                break;
            if (c == '\\' && i + 1 < execLine.size())
                ++i;
            word += execLine[i];
        }
        return word;
    }
    return std::string(execLine.substr(0, execLine.find_first_of(" \t")));
}

// Keys count only inside [Desktop Entry], and any other group header turns them off until that
// group comes back. The first Type, Hidden and Exec each win and later repeats are ignored; a
// localized key such as Exec[fr] does not match, and lines without '=' are skipped.
EntryFacts readEntry(std::string_view bytes) {
    EntryFacts facts;
    bool inMainGroup = false;
    bool sawType = false, sawHidden = false, sawExec = false;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if (key == "Type" && !sawType) {
            sawType = true;
            facts.application = value == "Application";
        } else if (key == "Hidden" && !sawHidden) {
            sawHidden = true;
            facts.hidden = value == "true";
        } else if (key == "Exec" && !sawExec) {
            sawExec = true;
            facts.exec = value;
        }
    }
    return facts;
}

// An entry that is not an application, or is already hidden, is never outside. An Exec that yields
// no program, whether empty or absent, counts as outside, so such an entry is hidden whenever the
// list is in force.
bool outsideList(const EntryFacts& facts, const std::set<std::string>& allowedKeys) {
    if (!facts.application || facts.hidden)
        return false;
    const std::string program = execProgram(facts.exec);
    return program.empty() || !allowedKeys.contains(programKey(program));
}

}  // namespace hg::policy
