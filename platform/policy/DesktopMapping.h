// DesktopMapping: what each policy value the locker writes becomes on the Linux desktops, as one
// table read by apply, clear and show.
//
// A row names a policy value (the registry value name, "NoRun", or "RestrictRun" for the
// allowed-program list) and one setting of one desktop's own lockdown: a dconf key with its lock
// (GNOME and Budgie, Cinnamon, MATE), a KDE Kiosk entry marked immutable, an Xfce kiosk capability,
// or an application menu entry hidden on every desktop. A value with no row for a desktop has no
// counterpart there.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace hg::policy {

enum class Desktop { Gnome, Cinnamon, Mate, Kde, Xfce, Menus };
// Every desktop, in the order show lists them.
std::span<const Desktop> desktops();
// "GNOME, Budgie", "Cinnamon", "MATE", "KDE Plasma", "Xfce", "menus of every desktop".
std::string_view desktopName(Desktop desktop);

enum class Mechanism {
    Dconf,  // group: the dconf directory ("org/gnome/desktop/lockdown"); key; value: GVariant text
    KdeKiosk,     // file in our configuration directory; group; key; value
    XfceKiosk,    // group: the kioskrc group ("xfce4-session"); key: the capability; value: who may
    HiddenEntry,  // key: the desktop-file ID hidden from menus and launchers
};

struct DesktopSetting {
    std::string_view policyValue;
    Desktop desktop;
    Mechanism mechanism;
    std::string_view file;  // KdeKiosk only: "kdeglobals"
    std::string_view group;
    std::string_view key;
    std::string_view value;
};

// "RestrictRun": the rows that apply whenever the allowed-program list is in force.
inline constexpr std::string_view kRestrictRun = "RestrictRun";

// Every row, grouped by policy value.
std::span<const DesktopSetting> desktopMapping();

// What the row sets, for an administrator: "dconf /org/gnome/desktop/lockdown/disable-log-out =
// true, locked".
std::string describe(const DesktopSetting& row);

}  // namespace hg::policy
