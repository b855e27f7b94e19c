/*
 * Holds the fixed table that turns each policy value into concrete desktop settings, and the text
 * used to report them. Small constexpr builders fill in the mechanism-specific fields of each row,
 * so the table reads as one call per setting. The table, the desktop order and the names are
 * handed out as views over static storage, so they stay valid for the whole program. describe
 * renders one row for the administrator and adds the caveats of Xfce capabilities and hidden menu
 * entries, so a report never presents them as full locks.
 */
#include "platform/policy/DesktopMapping.h"

#include <array>

namespace hg::policy {
namespace {

using enum Desktop;
using M = Mechanism;

// Group of kdeglobals whose keys switch single KDE actions off; the kde builder pairs it with keys
// such as run_command or logout and the value false.
constexpr std::string_view kActions = "KDE Action Restrictions";
// Group of kdeglobals that disables control modules; kdeModule writes each module name here with
// the value false.
constexpr std::string_view kModules = "KDE Control Module Restrictions";

// A dconf row leaves file empty, since only KDE rows name a file. data is GVariant text, so a
// string value carries its own quotes, as in the Cinnamon desktop-layout row 'false::false', while
// booleans stay bare.
constexpr DesktopSetting dconf(std::string_view value, Desktop desktop, std::string_view dir,
                               std::string_view key, std::string_view data) {
    return {value, desktop, M::Dconf, {}, dir, key, data};
}
// Every KDE row belongs to Desktop Kde; file is a bare name that lockdownFiles later prefixes with
// config/, and the file writer marks each group immutable.
constexpr DesktopSetting kde(std::string_view value, std::string_view file, std::string_view group,
                             std::string_view key, std::string_view data) {
    return {value, Kde, M::KdeKiosk, file, group, key, data};
}
// kdeModule("NoDispCPL", "kcm_fonts") expands to a kdeglobals row [KDE Control Module
// Restrictions] kcm_fonts=false. The same module appears under several policy values, and the file
// writer keeps one line per key.
constexpr DesktopSetting kdeModule(std::string_view value, std::string_view module) {
    return kde(value, "kdeglobals", kModules, module, "false");
}
constexpr DesktopSetting xfce(std::string_view value, std::string_view group,
                              std::string_view capability) {
    // The value names who may use the capability, and every Xfce row writes NONE; xfce("NoClose",
    // "xfce4-session", "Shutdown") becomes [xfce4-session] Shutdown=NONE in kioskrc.
    return {value, Xfce, M::XfceKiosk, {}, group, capability, "NONE"};
}
// A hidden row carries only the desktop-file ID, in key; group and value stay empty. It is filed
// under Menus rather than one desktop because the override applies to every desktop's menu.
constexpr DesktopSetting hidden(std::string_view value, std::string_view desktopFileId) {
    return {value, Menus, M::HiddenEntry, {}, {}, desktopFileId, {}};
}

// Grouped by policy value in the order the locker resets them, then RestrictRun.
// clang-format off
constexpr auto kMapping = std::to_array<DesktopSetting>({
    dconf("NoDrives", Gnome, "org/gnome/desktop/media-handling", "automount", "false"),
    dconf("NoDrives", Gnome, "org/gnome/desktop/media-handling", "automount-open", "false"),
    dconf("NoDrives", Gnome, "org/gnome/desktop/media-handling", "autorun-never", "true"),
    dconf("NoDrives", Cinnamon, "org/cinnamon/desktop/media-handling", "automount", "false"),
    dconf("NoDrives", Cinnamon, "org/cinnamon/desktop/media-handling", "automount-open", "false"),
    dconf("NoDrives", Cinnamon, "org/nemo/desktop", "volumes-visible", "false"),
    dconf("NoDrives", Mate, "org/mate/desktop/media-handling", "automount", "false"),
    dconf("NoDrives", Mate, "org/mate/desktop/media-handling", "automount-open", "false"),
    dconf("NoDrives", Mate, "org/mate/caja/desktop", "volumes-visible", "false"),
    kde("NoDrives", "kded_device_automounterrc", "General", "AutomountEnabled", "false"),

    dconf("NoNetHood", Cinnamon, "org/nemo/desktop", "network-icon-visible", "false"),
    dconf("NoNetHood", Mate, "org/mate/caja/desktop", "network-icon-visible", "false"),

    kdeModule("NoNetSetup", "kcm_networkmanagement"),
    hidden("NoNetSetup", "gnome-network-panel.desktop"),
    hidden("NoNetSetup", "nm-connection-editor.desktop"),

    dconf("NoDesktop", Gnome, "org/gnome/desktop/background", "show-desktop-icons", "false"),
    dconf("NoDesktop", Cinnamon, "org/nemo/desktop", "desktop-layout", "'false::false'"),
    dconf("NoDesktop", Mate, "org/mate/desktop/background", "show-desktop-icons", "false"),

    dconf("NoSaveSettings", Gnome, "org/gnome/gnome-session", "auto-save-session", "false"),
    dconf("NoSaveSettings", Cinnamon, "org/cinnamon/cinnamon-session", "auto-save-session", "false"),
    dconf("NoSaveSettings", Mate, "org/mate/desktop/session", "auto-save-session", "false"),
    kde("NoSaveSettings", "ksmserverrc", "General", "loginMode", "emptySession"),

    hidden("NoSetFolders", "gnome-control-center.desktop"),
    hidden("NoSetFolders", "org.gnome.Settings.desktop"),
    hidden("NoSetFolders", "cinnamon-settings.desktop"),
    hidden("NoSetFolders", "mate-control-center.desktop"),
    hidden("NoSetFolders", "xfce-settings-manager.desktop"),
    hidden("NoSetFolders", "systemsettings.desktop"),
    hidden("NoSetFolders", "org.kde.systemsettings.desktop"),
    hidden("NoSetFolders", "system-config-printer.desktop"),

    dconf("NoSetTaskbar", Mate, "org/mate/panel/general", "locked-down", "true"),
    kde("NoSetTaskbar", "kdeglobals", kActions, "plasma/plasmashell/unlockedDesktop", "false"),
    xfce("NoSetTaskbar", "xfce4-panel", "CustomizePanel"),

    dconf("NoRun", Gnome, "org/gnome/desktop/lockdown", "disable-command-line", "true"),
    dconf("NoRun", Cinnamon, "org/cinnamon/desktop/lockdown", "disable-command-line", "true"),
    dconf("NoRun", Mate, "org/mate/desktop/lockdown", "disable-command-line", "true"),
    kde("NoRun", "kdeglobals", kActions, "run_command", "false"),
    hidden("NoRun", "xfce4-run.desktop"),

    dconf("NoFind", Gnome, "org/gnome/desktop/search-providers", "disable-external", "true"),
    hidden("NoFind", "gnome-search-tool.desktop"),
    hidden("NoFind", "mate-search-tool.desktop"),
    hidden("NoFind", "org.xfce.Catfish.desktop"),
    hidden("NoFind", "catfish.desktop"),
    hidden("NoFind", "org.kde.kfind.desktop"),

    dconf("NoClose", Gnome, "org/gnome/desktop/lockdown", "disable-log-out", "true"),
    dconf("NoClose", Cinnamon, "org/cinnamon/desktop/lockdown", "disable-log-out", "true"),
    dconf("NoClose", Mate, "org/mate/desktop/lockdown", "disable-log-out", "true"),
    kde("NoClose", "kdeglobals", kActions, "logout", "false"),
    xfce("NoClose", "xfce4-session", "Shutdown"),

    kdeModule("NoDispCPL", "kcm_kscreen"),
    kdeModule("NoDispCPL", "kcm_wallpaper"),
    kdeModule("NoDispCPL", "kcm_screenlocker"),
    kdeModule("NoDispCPL", "kcm_lookandfeel"),
    kdeModule("NoDispCPL", "kcm_colors"),
    kdeModule("NoDispCPL", "kcm_fonts"),
    kdeModule("NoDispCPL", "kcm_style"),
    kdeModule("NoDispCPL", "kcm_icons"),
    kdeModule("NoDispCPL", "kcm_desktoptheme"),
    xfce("NoDispCPL", "xfdesktop", "CustomizeBackdrop"),
    hidden("NoDispCPL", "gnome-display-panel.desktop"),
    hidden("NoDispCPL", "gnome-background-panel.desktop"),
    hidden("NoDispCPL", "cinnamon-settings-display.desktop"),
    hidden("NoDispCPL", "cinnamon-settings-backgrounds.desktop"),
    hidden("NoDispCPL", "cinnamon-settings-screensaver.desktop"),
    hidden("NoDispCPL", "cinnamon-settings-themes.desktop"),
    hidden("NoDispCPL", "mate-display-properties.desktop"),
    hidden("NoDispCPL", "mate-appearance-properties.desktop"),
    hidden("NoDispCPL", "mate-screensaver-preferences.desktop"),
    hidden("NoDispCPL", "xfce-display-settings.desktop"),
    hidden("NoDispCPL", "xfce-backdrop-settings.desktop"),
    hidden("NoDispCPL", "xfce-ui-settings.desktop"),
    hidden("NoDispCPL", "xfce4-screensaver-preferences.desktop"),

    kdeModule("NoDispBackgroundPage", "kcm_wallpaper"),
    xfce("NoDispBackgroundPage", "xfdesktop", "CustomizeBackdrop"),
    hidden("NoDispBackgroundPage", "gnome-background-panel.desktop"),
    hidden("NoDispBackgroundPage", "cinnamon-settings-backgrounds.desktop"),
    hidden("NoDispBackgroundPage", "xfce-backdrop-settings.desktop"),

    kdeModule("NoDispScrSavPage", "kcm_screenlocker"),
    hidden("NoDispScrSavPage", "cinnamon-settings-screensaver.desktop"),
    hidden("NoDispScrSavPage", "mate-screensaver-preferences.desktop"),
    hidden("NoDispScrSavPage", "xfce4-screensaver-preferences.desktop"),

    kdeModule("NoDispAppearancePage", "kcm_lookandfeel"),
    kdeModule("NoDispAppearancePage", "kcm_colors"),
    kdeModule("NoDispAppearancePage", "kcm_fonts"),
    kdeModule("NoDispAppearancePage", "kcm_style"),
    kdeModule("NoDispAppearancePage", "kcm_icons"),
    kdeModule("NoDispAppearancePage", "kcm_desktoptheme"),
    hidden("NoDispAppearancePage", "cinnamon-settings-themes.desktop"),
    hidden("NoDispAppearancePage", "mate-appearance-properties.desktop"),
    hidden("NoDispAppearancePage", "xfce-ui-settings.desktop"),

    kdeModule("NoDispSettingsPage", "kcm_kscreen"),
    hidden("NoDispSettingsPage", "gnome-display-panel.desktop"),
    hidden("NoDispSettingsPage", "cinnamon-settings-display.desktop"),
    hidden("NoDispSettingsPage", "mate-display-properties.desktop"),
    hidden("NoDispSettingsPage", "xfce-display-settings.desktop"),

    dconf("NoSecCPL", Gnome, "org/gnome/desktop/lockdown", "user-administration-disabled", "true"),
    kdeModule("NoSecCPL", "kcm_users"),
    hidden("NoSecCPL", "gnome-user-accounts-panel.desktop"),
    hidden("NoSecCPL", "cinnamon-settings-user.desktop"),
    hidden("NoSecCPL", "mate-about-me.desktop"),

    kdeModule("NoPwdPage", "kcm_users"),
    hidden("NoPwdPage", "gnome-user-accounts-panel.desktop"),
    hidden("NoPwdPage", "cinnamon-settings-user.desktop"),
    hidden("NoPwdPage", "mate-about-me.desktop"),

    dconf("NoAddPrinter", Gnome, "org/gnome/desktop/lockdown", "disable-print-setup", "true"),
    dconf("NoAddPrinter", Cinnamon, "org/cinnamon/desktop/lockdown", "disable-print-setup", "true"),
    dconf("NoAddPrinter", Mate, "org/mate/desktop/lockdown", "disable-print-setup", "true"),
    kdeModule("NoAddPrinter", "kcm_printer_manager"),
    hidden("NoAddPrinter", "system-config-printer.desktop"),
    hidden("NoAddPrinter", "gnome-printers-panel.desktop"),

    dconf("NoDeletePrinter", Gnome, "org/gnome/desktop/lockdown", "disable-print-setup", "true"),
    dconf("NoDeletePrinter", Cinnamon, "org/cinnamon/desktop/lockdown", "disable-print-setup", "true"),
    dconf("NoDeletePrinter", Mate, "org/mate/desktop/lockdown", "disable-print-setup", "true"),
    kdeModule("NoDeletePrinter", "kcm_printer_manager"),
    hidden("NoDeletePrinter", "system-config-printer.desktop"),
    hidden("NoDeletePrinter", "gnome-printers-panel.desktop"),

    dconf(kRestrictRun, Gnome, "org/gnome/desktop/lockdown", "disable-command-line", "true"),
    dconf(kRestrictRun, Cinnamon, "org/cinnamon/desktop/lockdown", "disable-command-line", "true"),
    dconf(kRestrictRun, Mate, "org/mate/desktop/lockdown", "disable-command-line", "true"),
    kde(kRestrictRun, "kdeglobals", kActions, "run_command", "false"),
    hidden(kRestrictRun, "xfce4-run.desktop"),
});
// clang-format on

constexpr auto kDesktops = std::to_array<Desktop>({Gnome, Cinnamon, Mate, Kde, Xfce, Menus});

// What the administrator is told a setting does not enforce, so that show never lets it pass for a
// lock. Xfce 4.18 reads these kiosk capabilities and enforces them in part or not at all; xfconf's
// own locks cannot stand in, as they hold single properties named in a system channel file and the
// backdrop's are named after each monitor and workspace.
struct XfceLimit {
    // kioskrc group this caveat belongs to; describe compares it with the row's group, and
    // capability with the row's key.
    std::string_view group;
    std::string_view capability;
    // Text that describe appends in parentheses after the kioskrc line.
    std::string_view said;
};
// describe checks every entry for each Xfce row. Both xfdesktop CustomizeBackdrop rows (NoDispCPL
// and NoDispBackgroundPage) get the first caveat and the NoClose Shutdown row the second, while
// xfce4-panel CustomizePanel matches none and is described plainly.
constexpr XfceLimit kXfceLimits[] = {
    {"xfdesktop", "CustomizeBackdrop",
     "not enforced by Xfce 4.18: the desktop settings still change the backdrop"},
    {"xfce4-session", "Shutdown", "halt and restart refused; choosing them still ends the session"},
};
// A hidden menu entry stops nothing else: a terminal, a file manager or another program still
// starts the program.
constexpr std::string_view kOnlyHidden =
    "(only hidden: the program still runs when started another way)";

}  // namespace

// A view over the static list; showPolicy walks it to print one block per desktop for each value,
// with Menus last.
std::span<const Desktop> desktops() {
    return kDesktops;
}

// Label printed before each row in the report; the Gnome label also names Budgie, so one set of
// org/gnome rows is shown once for both.
std::string_view desktopName(Desktop desktop) {
    switch (desktop) {
        case Gnome:
            return "GNOME, Budgie";
        case Cinnamon:
            return "Cinnamon";
        case Mate:
            return "MATE";
        case Kde:
            return "KDE Plasma";
        case Xfce:
            return "Xfce";
        case Menus:
            return "menus of every desktop";
    }
    // Only a Desktop value outside the six enumerators gets here, which the static list never
    // yields; the caller then gets an empty name.
    return {};
}

// A view over the static table in its written order; settingsInForce and showPolicy filter it, and
// the pointers settingsInForce keeps into it stay valid because the array lives as long as the
// program.
std::span<const DesktopSetting> desktopMapping() {
    return kMapping;
}

// The views are copied into strings so the concatenations below can use operator+. NoClose on
// GNOME gives "dconf /org/gnome/desktop/lockdown/disable-log-out = true, locked", and the KDE
// logout row gives "kdeglobals [KDE Action Restrictions] logout=false, immutable".
std::string describe(const DesktopSetting& row) {
    const std::string key(row.key), value(row.value), group(row.group);
    switch (row.mechanism) {
        case M::Dconf:
            return "dconf /" + group + "/" + key + " = " + value + ", locked";
        case M::KdeKiosk:
            return std::string(row.file) + " [" + group + "] " + key + "=" + value + ", immutable";
        // Xfce rows print the kioskrc line they produce, e.g. "kioskrc [xfce4-session]
        // Shutdown=NONE", followed by each matching caveat from kXfceLimits.
        case M::XfceKiosk: {
            std::string what = "kioskrc [" + group + "] " + key + "=" + value;
            for (const XfceLimit& limit : kXfceLimits) {
                if (limit.group == row.group && limit.capability == row.key)
                    what += " (" + std::string(limit.said) + ")";
            }
            return what;
        }
        case M::HiddenEntry:
            // For these rows key holds the desktop-file ID and value is empty, giving "menu entry
            // xfce4-run.desktop hidden (only hidden: ...)".
            return "menu entry " + key + " hidden " + std::string(kOnlyHidden);
    }
    // Only a Mechanism value outside the four enumerators reaches this point, and it yields an
    // empty description.
    return {};
}

}  // namespace hg::policy
