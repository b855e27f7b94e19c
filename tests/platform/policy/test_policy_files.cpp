// The lockdown files' bytes made from the policy values, the desktop-entry facts the
// allowed-program list reads, and the administrator's report: plain functions, checked as tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/policy/PolicyFiles.h"

namespace hg::policy {
namespace {

PolicySettings on(std::vector<std::string> names) {
    PolicySettings settings;
    for (std::string& name : names) settings.values.emplace_back(std::move(name), 1);
    return settings;
}

// The files of lockdownFiles that hold something, as path → bytes.
std::vector<std::pair<std::string, std::string>> written(const PolicySettings& settings) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const LockdownFile& file : lockdownFiles(settingsInForce(settings))) {
        if (!file.bytes.empty())
            out.emplace_back(file.path, file.bytes);
    }
    return out;
}

TEST(PolicyFiles, EveryFileTheTableCanWriteIsListedSoAnEarlierSessionsIsReplaced) {
    const std::vector<LockdownFile> files = lockdownFiles({});
    std::vector<std::string> paths;
    for (const LockdownFile& file : files) {
        EXPECT_EQ(file.bytes, "") << file.path;
        paths.push_back(file.path);
        // The dconf sources stay (dconf compile reads them); the kiosk files go.
        EXPECT_EQ(file.removable, !file.path.starts_with("dconf/")) << file.path;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "dconf/hallgard.d/hallgard", "dconf/hallgard.d/locks/hallgard",
                         "config/kded_device_automounterrc", "config/kdeglobals",
                         "config/ksmserverrc", "config/xfce4/kiosk/kioskrc"}));
}

TEST(PolicyFiles, EachSettingGoesIntoItsFilesOnce) {
    struct Case {
        const char* name;
        PolicySettings settings;
        std::vector<std::pair<std::string, std::string>> files;
    };
    PolicySettings listInForce;
    listInForce.restrictRun = true;
    listInForce.allowedPrograms = {"NOTEPAD.EXE"};
    // What NoRun and the allowed-program list both give: the command line locked everywhere.
    const std::vector<std::pair<std::string, std::string>> commandLineLocked = {
        {"dconf/hallgard.d/hallgard",
         "[org/gnome/desktop/lockdown]\ndisable-command-line=true\n\n"
         "[org/cinnamon/desktop/lockdown]\ndisable-command-line=true\n\n"
         "[org/mate/desktop/lockdown]\ndisable-command-line=true\n"},
        {"dconf/hallgard.d/locks/hallgard",
         "/org/gnome/desktop/lockdown/disable-command-line\n"
         "/org/cinnamon/desktop/lockdown/disable-command-line\n"
         "/org/mate/desktop/lockdown/disable-command-line\n"},
        {"config/kdeglobals", "[KDE Action Restrictions][$i]\nrun_command=false\n"}};
    PolicySettings offValues;
    offValues.values = {{"NoRun", 0}, {"NoClose", 0}};
    const Case cases[] = {
        {"nothing on writes nothing", {}, {}},
        {"values at 0 are off", offValues, {}},
        {"NoClose: dconf on three desktops, KDE and Xfce",
         on({"NoClose"}),
         {{"dconf/hallgard.d/hallgard",
           "[org/gnome/desktop/lockdown]\ndisable-log-out=true\n\n"
           "[org/cinnamon/desktop/lockdown]\ndisable-log-out=true\n\n"
           "[org/mate/desktop/lockdown]\ndisable-log-out=true\n"},
          {"dconf/hallgard.d/locks/hallgard",
           "/org/gnome/desktop/lockdown/disable-log-out\n"
           "/org/cinnamon/desktop/lockdown/disable-log-out\n"
           "/org/mate/desktop/lockdown/disable-log-out\n"},
          {"config/kdeglobals", "[KDE Action Restrictions][$i]\nlogout=false\n"},
          {"config/xfce4/kiosk/kioskrc", "[xfce4-session]\nShutdown=NONE\n"}}},
        {"NoRun and the list in force give the same keys once",
         [] {
             PolicySettings s = on({"NoRun"});
             s.restrictRun = true;
             return s;
         }(),
         commandLineLocked},
        {"the whole display page and its background page share their modules",
         on({"NoDispCPL", "NoDispBackgroundPage"}),
         {{"config/kdeglobals",
           "[KDE Control Module Restrictions][$i]\n"
           "kcm_kscreen=false\nkcm_wallpaper=false\nkcm_screenlocker=false\n"
           "kcm_lookandfeel=false\nkcm_colors=false\nkcm_fonts=false\nkcm_style=false\n"
           "kcm_icons=false\nkcm_desktoptheme=false\n"},
          {"config/xfce4/kiosk/kioskrc", "[xfdesktop]\nCustomizeBackdrop=NONE\n"}}},
        {"a value with the data of NoDrives",
         [] {
             PolicySettings s;
             s.values = {{"NoDrives", 67108863}, {"NoSaveSettings", 1}};
             return s;
         }(),
         {{"dconf/hallgard.d/hallgard",
           "[org/gnome/desktop/media-handling]\nautomount=false\nautomount-open=false\n"
           "autorun-never=true\n\n"
           "[org/cinnamon/desktop/media-handling]\nautomount=false\nautomount-open=false\n\n"
           "[org/nemo/desktop]\nvolumes-visible=false\n\n"
           "[org/mate/desktop/media-handling]\nautomount=false\nautomount-open=false\n\n"
           "[org/mate/caja/desktop]\nvolumes-visible=false\n\n"
           "[org/gnome/gnome-session]\nauto-save-session=false\n\n"
           "[org/cinnamon/cinnamon-session]\nauto-save-session=false\n\n"
           "[org/mate/desktop/session]\nauto-save-session=false\n"},
          {"dconf/hallgard.d/locks/hallgard",
           "/org/gnome/desktop/media-handling/automount\n"
           "/org/gnome/desktop/media-handling/automount-open\n"
           "/org/gnome/desktop/media-handling/autorun-never\n"
           "/org/cinnamon/desktop/media-handling/automount\n"
           "/org/cinnamon/desktop/media-handling/automount-open\n"
           "/org/nemo/desktop/volumes-visible\n"
           "/org/mate/desktop/media-handling/automount\n"
           "/org/mate/desktop/media-handling/automount-open\n"
           "/org/mate/caja/desktop/volumes-visible\n"
           "/org/gnome/gnome-session/auto-save-session\n"
           "/org/cinnamon/cinnamon-session/auto-save-session\n"
           "/org/mate/desktop/session/auto-save-session\n"},
          {"config/kded_device_automounterrc", "[General][$i]\nAutomountEnabled=false\n"},
          {"config/ksmserverrc", "[General][$i]\nloginMode=emptySession\n"}}},
        {"the list alone hides xfce4-run but locks the command line too", listInForce,
         commandLineLocked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.settings), c.files);
    }
}

TEST(PolicyFiles, MenuEntriesHiddenByNameAreSortedAndEachOnce) {
    EXPECT_EQ(hiddenByName(settingsInForce(on({"NoAddPrinter", "NoDeletePrinter", "NoRun"}))),
              (std::vector<std::string>{"gnome-printers-panel.desktop",
                                        "system-config-printer.desktop", "xfce4-run.desktop"}));
    EXPECT_EQ(hiddenByName({}), std::vector<std::string>{});
}

TEST(PolicyFiles, TheProfileNamesTheUsersDatabaseThenOurs) {
    EXPECT_EQ(dconfProfile("/opt/hallgard-pro/policy/dconf/hallgard"),
              "user-db:user\nfile-db:/opt/hallgard-pro/policy/dconf/hallgard\n");
}

TEST(PolicyFiles, DesktopEntryFactsFromTheirBytes) {
    struct Case {
        const char* name;
        const char* bytes;
        bool application;
        bool hidden;
        const char* exec;
    };
    const Case cases[] = {
        {"an application", "[Desktop Entry]\nType=Application\nExec=gimp %U\n", true, false,
         "gimp %U"},
        {"CR LF lines and spaces around =",
         "[Desktop Entry]\r\nType = Application\r\nExec = xterm -e top \r\n", true, false,
         "xterm -e top"},
        {"keys of other groups do not count",
         "[Desktop Action New]\nExec=other\n[Desktop Entry]\nType=Application\nExec=main\n", true,
         false, "main"},
        {"the first of a repeated key counts",
         "[Desktop Entry]\nType=Application\nExec=first\nExec=second\nHidden=true\n"
         "Hidden=false\n",
         true, true, "first"},
        {"a link is no application", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n",
         false, false, ""},
        {"no group at all", "Type=Application\nExec=loose\n", false, false, ""},
        {"no final line end", "[Desktop Entry]\nType=Application\nExec=last", true, false, "last"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryFacts facts = readEntry(c.bytes);
        EXPECT_EQ(facts.application, c.application);
        EXPECT_EQ(facts.hidden, c.hidden);
        EXPECT_EQ(facts.exec, c.exec);
    }
}

TEST(PolicyFiles, TheListHidesApplicationsWhoseProgramIsNotOnIt) {
    const std::set<std::string> allowed = {"NOTEPAD", "XTERM"};
    struct Case {
        const char* name;
        EntryFacts facts;
        bool hidden;
    };
    const Case cases[] = {
        {"a program on the list", {true, false, "notepad %f"}, false},
        {"a path to a program on the list", {true, false, "/usr/bin/xterm"}, false},
        {"a program not on the list", {true, false, "gimp"}, true},
        {"no program (D-Bus activated)", {true, false, ""}, true},
        {"an entry hidden already", {true, true, "gimp"}, false},
        {"not an application", {false, false, "gimp"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(outsideList(c.facts, allowed), c.hidden) << c.name;
}

TEST(PolicyFiles, ProgramNamesAsTheListComparesThem) {
    struct Case {
        const char* exec;
        const char* program;
        const char* key;
    };
    const Case cases[] = {
        {"notepad %f", "notepad", "NOTEPAD"},
        {"  /usr/bin/xterm -e top", "/usr/bin/xterm", "XTERM"},
        {"\"/opt/My Apps/Tool.COM\" %u", "/opt/My Apps/Tool.COM", "TOOL"},
        {"\"/opt/a \\\"b\\\"/prog\"", "/opt/a \"b\"/prog", "PROG"},
        {"env LANG=C gedit", "env", "ENV"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(execProgram(c.exec), c.program) << c.exec;
        EXPECT_EQ(programKey(execProgram(c.exec)), c.key) << c.exec;
    }
    EXPECT_EQ(programKey("C:\\WINDOWS\\notepad.exe"), "NOTEPAD");
    EXPECT_EQ(programKey("HGSENTRY.EXE"), "HGSENTRY");
}

TEST(PolicyFiles, ShowNamesEachValueItsStateAndEveryDesktop) {
    PolicySettings settings;
    settings.values = {{"NoClose", 1}, {"NoVirtMemPage", 0}};
    settings.restrictRun = true;
    settings.allowedPrograms = {"NOTEPAD.EXE", "HGSENTRY.EXE"};
    EXPECT_EQ(
        showPolicy(settings),
        "NoClose = 1 (on)\n"
        "    GNOME, Budgie: dconf /org/gnome/desktop/lockdown/disable-log-out = true, locked\n"
        "    Cinnamon: dconf /org/cinnamon/desktop/lockdown/disable-log-out = true, locked\n"
        "    MATE: dconf /org/mate/desktop/lockdown/disable-log-out = true, locked\n"
        "    KDE Plasma: kdeglobals [KDE Action Restrictions] logout=false, immutable\n"
        "    Xfce: kioskrc [xfce4-session] Shutdown=NONE (halt and restart refused; choosing them "
        "still ends the session)\n"
        "    menus of every desktop: no counterpart on this desktop\n"
        "NoVirtMemPage = 0 (off)\n"
        "    GNOME, Budgie: no counterpart on this desktop\n"
        "    Cinnamon: no counterpart on this desktop\n"
        "    MATE: no counterpart on this desktop\n"
        "    KDE Plasma: no counterpart on this desktop\n"
        "    Xfce: no counterpart on this desktop\n"
        "    menus of every desktop: no counterpart on this desktop\n"
        "RestrictRun: in force, allowed programs: NOTEPAD.EXE HGSENTRY.EXE\n"
        "    GNOME, Budgie: dconf /org/gnome/desktop/lockdown/disable-command-line = true, "
        "locked\n"
        "    Cinnamon: dconf /org/cinnamon/desktop/lockdown/disable-command-line = true, "
        "locked\n"
        "    MATE: dconf /org/mate/desktop/lockdown/disable-command-line = true, locked\n"
        "    KDE Plasma: kdeglobals [KDE Action Restrictions] run_command=false, immutable\n"
        "    Xfce: no counterpart on this desktop\n"
        "    menus of every desktop: menu entry xfce4-run.desktop hidden (only hidden: the "
        "program still runs when started another way)\n"
        "    menus of every desktop: every application entry whose program is not on the "
        "list hidden (only hidden: the program still runs when started another way)\n");
}

// What a desktop does not enforce is said on the line of the setting, never left to be taken
// for a lock: the Xfce settings that Xfce 4.18 ignores or enforces in part, and every hidden entry.
TEST(PolicyFiles, ShowSaysPlainlyWhatIsNotEnforced) {
    struct Case {
        const char* value;
        const char* line;
    };
    const Case cases[] = {
        {"NoDispCPL",
         "    Xfce: kioskrc [xfdesktop] CustomizeBackdrop=NONE (not enforced by Xfce 4.18: the "
         "desktop settings still change the backdrop)\n"},
        {"NoDispBackgroundPage",
         "    Xfce: kioskrc [xfdesktop] CustomizeBackdrop=NONE (not enforced by Xfce 4.18: the "
         "desktop settings still change the backdrop)\n"},
        {"NoDispBackgroundPage",
         "    menus of every desktop: menu entry xfce-backdrop-settings.desktop hidden (only "
         "hidden: the program still runs when started another way)\n"},
        {"NoClose",
         "    Xfce: kioskrc [xfce4-session] Shutdown=NONE (halt and restart refused; choosing "
         "them still ends the session)\n"},
        {"NoSetTaskbar", "    Xfce: kioskrc [xfce4-panel] CustomizePanel=NONE\n"},
    };
    for (const Case& c : cases) {
        PolicySettings settings;
        settings.values = {{c.value, 1}};
        EXPECT_NE(showPolicy(settings).find(c.line), std::string::npos) << c.value << c.line;
    }
}

}  // namespace
}  // namespace hg::policy
