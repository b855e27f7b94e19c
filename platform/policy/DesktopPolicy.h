// DesktopPolicy: puts the policy values the locker wrote into the Linux desktops' own lockdown.
//
// Under a policy directory of the installation (policy/ of the application directory):
//   dconf/profile                  the dconf profile the session names in DCONF_PROFILE: the user's
//                                  own database, then ours, whose locks the user cannot lift
//   dconf/hallgard                 our database, compiled by `dconf compile` from
//   dconf/hallgard.d/hallgard      the keyfile and
//   dconf/hallgard.d/locks/hallgard  its locks
//   config/                        first on XDG_CONFIG_DIRS: kdeglobals and the other KDE Kiosk
//   files
//                                  (immutable groups), xfce4/kiosk/kioskrc
//   data/applications/             first on XDG_DATA_DIRS: Hidden=true overrides of menu entries,
//                                  each a hard link to one durable copy, .hidden
// apply makes these hold exactly what the settings call for (never adds to an earlier session's);
// clear is apply with nothing on, and leaves the profile in place, since without it dconf would
// make every key read-only. Each file is replaced whole (temporary copy, fsync, rename, directory
// fsync); one that already holds the right bytes is left alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Expected.h"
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

// The files' contents for these rows (empty when no row goes into that file).
std::string dconfKeyfile(const std::vector<const DesktopSetting*>& rows);
std::string dconfLocks(const std::vector<const DesktopSetting*>& rows);
std::string kdeKioskFile(const std::vector<const DesktopSetting*>& rows, std::string_view file);
std::string xfceKioskrc(const std::vector<const DesktopSetting*>& rows);
// The override that hides a menu entry.
std::string_view hiddenEntry();

// The program's bare name as the allowed-program list compares it: the last component of a path
// (either slash), upper-cased, without a ".EXE" or ".COM" suffix.
std::string programKey(std::string_view program);
// The program a desktop entry starts: the first word of its Exec line, unquoted; empty when none.
std::string execProgram(std::string_view execLine);

// The IDs of the application entries (Type=Application, not already hidden) found under
// <dir>/applications of each data directory, whose program is not on the list. The first
// directory that holds an ID decides it, as the menus do.
std::vector<std::string> entriesOutsideList(const std::vector<std::string>& dataDirectories,
                                            const std::vector<std::string>& allowedPrograms);

struct BridgeLayout {
    std::string policyDirectory;  // absolute
    std::vector<std::string>
        applicationSources;  // data directories whose menu entries are ours to hide
    std::string dconfProgram = "dconf";
};

class DesktopPolicyBridge {
public:
    explicit DesktopPolicyBridge(BridgeLayout layout);

    Status apply(const PolicySettings& settings);
    Status clear() { return apply(PolicySettings{}); }

    const BridgeLayout& layout() const { return layout_; }

private:
    BridgeLayout layout_;
};

// The data directories of XDG_DATA_DIRS (or its default) without our own.
std::vector<std::string> applicationSourcesFromEnvironment(const std::string& policyDirectory);

}  // namespace hg::policy
