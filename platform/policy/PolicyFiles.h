// PolicyFiles: the bytes of every lockdown file, and the administrator's report, made from the
// policy values by the mapping table. Plain functions, bytes in and bytes out: nothing here reads
// or writes the system (DesktopPolicy does that).
//
// The files, relative to the policy directory (policy/ of the application directory):
//   dconf/profile                    the dconf profile the session names in DCONF_PROFILE: the
//                                    user's own database, then ours, whose locks the user cannot
//                                    lift
//   dconf/hallgard.d/hallgard        the keyfile `dconf compile` turns into dconf/hallgard,
//   dconf/hallgard.d/locks/hallgard  with its locks
//   config/                          first on XDG_CONFIG_DIRS: kdeglobals and the other KDE Kiosk
//                                    files (immutable groups), xfce4/kiosk/kioskrc
//   data/applications/               first on XDG_DATA_DIRS: Hidden=true overrides of menu entries
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/policy/DesktopMapping.h"

namespace hg::policy {

// What the registry store says, for the desktops.
struct PolicySettings {
    // Policy value name → its data; a value not listed is 0.
    std::vector<std::pair<std::string, std::uint32_t>> values;
    // The allowed-program list is in force (RestrictRun on with a list); only its programs keep
    // their menu entries.
    bool restrictRun = false;
    std::vector<std::string> allowedPrograms;  // "NOTEPAD.EXE", as the list holds them

    std::uint32_t valueOf(std::string_view name) const;
    // The value is on (non-zero), or for "RestrictRun" the list is in force.
    bool isOn(std::string_view policyValue) const;
};

// For an administrator: each policy value, its state, and what it becomes on each desktop.
std::string showPolicy(const PolicySettings& settings);

// The mapping rows the settings switch on, in table order.
std::vector<const DesktopSetting*> settingsInForce(const PolicySettings& settings);

// One file of ours with the bytes it must hold. An empty file of a `removable` kind is no file:
// the writer removes it. The dconf keyfile and locks stay even when empty, as `dconf compile`
// reads them.
struct LockdownFile {
    std::string path;  // relative to the policy directory, "/"-separated
    std::string bytes;
    bool removable = true;

    bool operator==(const LockdownFile&) const = default;
};

inline constexpr std::string_view kProfilePath = "dconf/profile";
inline constexpr std::string_view kDatabasePath = "dconf/hallgard";
inline constexpr std::string_view kKeyfileDirectory = "dconf/hallgard.d";
inline constexpr std::string_view kApplicationsDirectory = "data/applications";
// The directories the writer makes before it writes.
inline constexpr std::string_view kPolicyDirectories[] = {
    "dconf/hallgard.d/locks", "config/xfce4/kiosk", "data/applications"};

// Every file the rows decide, in the order the writer replaces them (the dconf keyfile and locks
// first); every KDE and Xfce file the table can write is listed, so what an earlier session left
// is removed.
std::vector<LockdownFile> lockdownFiles(const std::vector<const DesktopSetting*>& rows);

// The files' contents for these rows (empty when no row goes into that file).
std::string dconfKeyfile(const std::vector<const DesktopSetting*>& rows);
std::string dconfLocks(const std::vector<const DesktopSetting*>& rows);
std::string kdeKioskFile(const std::vector<const DesktopSetting*>& rows, std::string_view file);
std::string xfceKioskrc(const std::vector<const DesktopSetting*>& rows);
// The profile: the user's database first, then ours at `databasePath` (absolute).
std::string dconfProfile(std::string_view databasePath);
// The override that hides a menu entry.
std::string_view hiddenEntry();
// The menu entries the rows hide by name ("xfce4-run.desktop"), sorted, each once.
std::vector<std::string> hiddenByName(const std::vector<const DesktopSetting*>& rows);

// The program's bare name as the allowed-program list compares it: the last component of a path
// (either slash), upper-cased, without a ".EXE" or ".COM" suffix.
std::string programKey(std::string_view program);
// The program a desktop entry starts: the first word of its Exec line, unquoted; empty when none.
std::string execProgram(std::string_view execLine);

// What the allowed-program list needs to know of a desktop entry, from its bytes: the first
// Type, Hidden and Exec keys of its [Desktop Entry] group.
struct EntryFacts {
    bool application = false;
    bool hidden = false;
    std::string exec;
};
EntryFacts readEntry(std::string_view bytes);
// The list hides the entry: an application entry, not hidden already, whose program is not on the
// list (given as programKey values) or that names no program.
bool outsideList(const EntryFacts& facts, const std::set<std::string>& allowedKeys);

}  // namespace hg::policy
