// The desktop policy bridge, the writer: the files it leaves for each desktop, what the
// allowed-program list hides in real directories, and that apply replaces and clear lifts, with the
// real dconf and gsettings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fake/core/RunProgram.h"
#include "platform/fake/core/TempDirectory.h"
#include "platform/policy/DesktopPolicy.h"

namespace hg::policy {
namespace {

using fake::TempDirectory;

PolicySettings on(std::vector<std::string> names) {
    PolicySettings settings;
    for (std::string& name : names) settings.values.emplace_back(std::move(name), 1);
    return settings;
}

std::vector<std::string> filesUnder(const std::string& directory) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(directory))
        return names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), directory).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A policy directory, an application directory of menu entries, and gsettings run on them.
struct Rig {
    TempDirectory dir;
    TempDirectory scratch;
    DesktopPolicyBridge bridge{{dir / "policy", {dir / "share"}}};

    void entry(const std::string& relative, const std::string& body) const {
        std::filesystem::create_directories(
            std::filesystem::path(dir / ("share/applications/" + relative)).parent_path());
        dir.writeFile("share/applications/" + relative, "[Desktop Entry]\n" + body);
    }
    std::string read(const std::string& relative) const {
        return dir.readFile("policy/" + relative);
    }
    bool has(const std::string& relative) const { return dir.exists("policy/" + relative); }
    // The menu entries the overrides hide (menus read only .desktop files).
    std::vector<std::string> hidden() const {
        std::vector<std::string> names = filesUnder(dir / "policy/data/applications");
        std::erase_if(names, [](const std::string& n) { return !n.ends_with(".desktop"); });
        return names;
    }

    std::string gsettings(const std::string& verb, const std::string& schema,
                          const std::string& key) const {
        const auto r = fake::runProgram(
            scratch, "/usr/bin/env",
            {"DCONF_PROFILE=" + dir / "policy/dconf/profile", "XDG_CONFIG_HOME=" + dir / "home",
             "GSETTINGS_BACKEND=dconf", "gsettings", verb, schema, key});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

TEST(DesktopPolicy, KioskFilesAndDconfKeyfileHoldTheValuesThatAreOn) {
    Rig rig;
    PolicySettings settings = on({"NoRun", "NoClose", "NoSaveSettings", "NoSetTaskbar",
                                  "NoDispSettingsPage", "NoAddPrinter", "NoDeletePrinter"});
    settings.values.emplace_back("NoDrives", 67108863);
    settings.values.emplace_back("NoFind", 0);
    ASSERT_TRUE(rig.bridge.apply(settings));

    EXPECT_EQ(rig.read("config/kdeglobals"),
              "[KDE Action Restrictions][$i]\n"
              "plasma/plasmashell/unlockedDesktop=false\n"
              "run_command=false\n"
              "logout=false\n"
              "\n"
              "[KDE Control Module Restrictions][$i]\n"
              "kcm_kscreen=false\n"
              "kcm_printer_manager=false\n");
    EXPECT_EQ(rig.read("config/ksmserverrc"), "[General][$i]\nloginMode=emptySession\n");
    EXPECT_EQ(rig.read("config/kded_device_automounterrc"),
              "[General][$i]\nAutomountEnabled=false\n");
    EXPECT_EQ(rig.read("config/xfce4/kiosk/kioskrc"),
              "[xfce4-panel]\n"
              "CustomizePanel=NONE\n"
              "\n"
              "[xfce4-session]\n"
              "Shutdown=NONE\n");
    // Both printer values give the same key once.
    EXPECT_EQ(rig.read("dconf/hallgard.d/locks/hallgard"),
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
              "/org/mate/desktop/session/auto-save-session\n"
              "/org/mate/panel/general/locked-down\n"
              "/org/gnome/desktop/lockdown/disable-command-line\n"
              "/org/cinnamon/desktop/lockdown/disable-command-line\n"
              "/org/mate/desktop/lockdown/disable-command-line\n"
              "/org/gnome/desktop/lockdown/disable-log-out\n"
              "/org/cinnamon/desktop/lockdown/disable-log-out\n"
              "/org/mate/desktop/lockdown/disable-log-out\n"
              "/org/gnome/desktop/lockdown/disable-print-setup\n"
              "/org/cinnamon/desktop/lockdown/disable-print-setup\n"
              "/org/mate/desktop/lockdown/disable-print-setup\n");
    const std::string keyfile = rig.read("dconf/hallgard.d/hallgard");
    EXPECT_TRUE(
        keyfile.starts_with("[org/gnome/desktop/media-handling]\n"
                            "automount=false\n"
                            "automount-open=false\n"
                            "autorun-never=true\n"
                            "\n"
                            "[org/cinnamon/desktop/media-handling]\n"))
        << keyfile;
    EXPECT_NE(keyfile.find("[org/gnome/desktop/lockdown]\n"
                           "disable-command-line=true\n"
                           "disable-log-out=true\n"
                           "disable-print-setup=true\n"),
              std::string::npos)
        << keyfile;
    EXPECT_EQ(rig.hidden(), (std::vector<std::string>{
                                "cinnamon-settings-display.desktop", "gnome-display-panel.desktop",
                                "gnome-printers-panel.desktop", "mate-display-properties.desktop",
                                "system-config-printer.desktop", "xfce-display-settings.desktop",
                                "xfce4-run.desktop"}));
    EXPECT_EQ(rig.read("data/applications/xfce4-run.desktop"),
              "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nHidden=true\n");
}

TEST(DesktopPolicy, GsettingsSeesTheLockedValuesAndClearRestoresTheDefaults) {
    Rig rig;
    ASSERT_TRUE(rig.bridge.apply(on({"NoRun", "NoClose", "NoDesktop", "NoDrives", "NoSecCPL"})));
    struct Key {
        const char* schema;
        const char* key;
        const char* locked;
        const char* byDefault;
    };
    const Key keys[] = {
        {"org.gnome.desktop.lockdown", "disable-command-line", "true\n", "false\n"},
        {"org.gnome.desktop.lockdown", "disable-log-out", "true\n", "false\n"},
        {"org.gnome.desktop.lockdown", "user-administration-disabled", "true\n", "false\n"},
        {"org.gnome.desktop.background", "show-desktop-icons", "false\n", "false\n"},
        {"org.gnome.desktop.media-handling", "automount", "false\n", "true\n"},
        {"org.gnome.desktop.media-handling", "autorun-never", "true\n", "false\n"},
    };
    for (const Key& k : keys) {
        EXPECT_EQ(rig.gsettings("get", k.schema, k.key), k.locked) << k.key;
        EXPECT_EQ(rig.gsettings("writable", k.schema, k.key), "false\n") << k.key;
    }
    // A value that is off stays the user's.
    EXPECT_EQ(rig.gsettings("writable", "org.gnome.desktop.lockdown", "disable-print-setup"),
              "true\n");

    const std::string profile = rig.read("dconf/profile");
    ASSERT_TRUE(rig.bridge.clear());
    for (const Key& k : keys) {
        EXPECT_EQ(rig.gsettings("get", k.schema, k.key), k.byDefault) << k.key;
        EXPECT_EQ(rig.gsettings("writable", k.schema, k.key), "true\n") << k.key;
    }
    EXPECT_EQ(rig.read("dconf/profile"), profile);
    EXPECT_EQ(profile, "user-db:user\nfile-db:" + rig.dir / "policy/dconf/hallgard\n");
}

TEST(DesktopPolicy, NothingOnLeavesEveryKeyAtItsDefaultAndWritable) {
    Rig rig;
    ASSERT_TRUE(rig.bridge.apply(PolicySettings{}));
    EXPECT_EQ(rig.gsettings("get", "org.gnome.desktop.lockdown", "disable-command-line"),
              "false\n");
    EXPECT_EQ(rig.gsettings("writable", "org.gnome.desktop.lockdown", "disable-command-line"),
              "true\n");
    EXPECT_EQ(rig.gsettings("get", "org.gnome.desktop.media-handling", "automount"), "true\n");
    EXPECT_EQ(rig.read("dconf/hallgard.d/hallgard"), "");
    EXPECT_EQ(filesUnder(rig.dir / "policy/config"), std::vector<std::string>{});
    EXPECT_EQ(rig.hidden(), std::vector<std::string>{});
}

TEST(DesktopPolicy, ApplyReplacesWhatAnEarlierSessionLeft) {
    Rig rig;
    rig.entry("gimp.desktop", "Type=Application\nExec=gimp %U\n");
    PolicySettings first = on({"NoRun", "NoSetTaskbar", "NoSaveSettings", "NoFind"});
    first.restrictRun = true;
    first.allowedPrograms = {"NOTEPAD.EXE"};
    ASSERT_TRUE(rig.bridge.apply(first));
    ASSERT_TRUE(rig.has("data/applications/gimp.desktop"));

    ASSERT_TRUE(rig.bridge.apply(on({"NoClose"})));
    EXPECT_EQ(rig.read("config/kdeglobals"), "[KDE Action Restrictions][$i]\nlogout=false\n");
    EXPECT_EQ(rig.read("config/xfce4/kiosk/kioskrc"), "[xfce4-session]\nShutdown=NONE\n");
    EXPECT_FALSE(rig.has("config/ksmserverrc"));
    EXPECT_EQ(rig.hidden(), std::vector<std::string>{});
    EXPECT_EQ(rig.read("dconf/hallgard.d/locks/hallgard"),
              "/org/gnome/desktop/lockdown/disable-log-out\n"
              "/org/cinnamon/desktop/lockdown/disable-log-out\n"
              "/org/mate/desktop/lockdown/disable-log-out\n");
    EXPECT_EQ(rig.gsettings("writable", "org.gnome.desktop.lockdown", "disable-command-line"),
              "true\n");
}

TEST(DesktopPolicy, AllowedProgramListHidesEveryOtherApplicationEntry) {
    const std::vector<std::string> all = {"gimp.desktop", "kde-calc.desktop", "noexec.desktop",
                                          "spaced.desktop", "xfce4-run.desktop"};
    struct Case {
        const char* name;
        bool restrictRun;
        std::vector<std::string> list;
        std::vector<std::string> hidden;
    };
    const Case cases[] = {
        {.name = "notepad and xterm keep their entries",
         .restrictRun = true,
         .list = {"NOTEPAD.EXE", "XTERM", "HGSENTRY.EXE", "HGCONSOLE.EXE"},
         .hidden = all},
        {.name = "a path and either suffix on the list are ignored",
         .restrictRun = true,
         .list = {"C:\\TOOLS\\NOTEPAD", "XTERM.COM", "KCALC.EXE"},
         .hidden = {"gimp.desktop", "noexec.desktop", "spaced.desktop", "xfce4-run.desktop"}},
        {.name = "the list not in force hides none",
         .restrictRun = false,
         .list = {},
         .hidden = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.entry("notepad.desktop", "Name=Notepad\nType=Application\nExec=notepad %f\n");
        rig.entry("xterm.desktop", "Type=Application\nExec=/usr/bin/xterm\n");
        rig.entry("gimp.desktop", "Type=Application\nExec=gimp-2.10 %U\n");
        rig.entry("kde/calc.desktop", "Type=Application\nExec=kcalc\n");
        rig.entry("noexec.desktop", "Type=Application\nDBusActivatable=true\n");
        rig.entry("spaced.desktop", "Type=Application\nExec=\"/opt/My Apps/spaced.exe\" -x\n");
        rig.entry("site.desktop", "Type=Link\nURL=https://example.org/\n");
        rig.entry("gone.desktop", "Type=Application\nExec=gone\nHidden=true\n");
        rig.dir.writeFile("share/applications/readme.txt", "not an entry");
        PolicySettings settings;
        settings.restrictRun = c.restrictRun;
        settings.allowedPrograms = c.list;
        ASSERT_TRUE(rig.bridge.apply(settings));
        EXPECT_EQ(rig.hidden(), c.hidden);
    }
}

TEST(DesktopPolicy, TheFirstDataDirectoryHoldingAnEntryDecidesIt) {
    TempDirectory dir;
    for (const char* d : {"first", "first/applications", "second", "second/applications"})
        dir.makeDirectory(d);
    dir.writeFile("first/applications/editor.desktop",
                  "[Desktop Entry]\nType=Application\nExec=notepad\n");
    dir.writeFile("second/applications/editor.desktop",
                  "[Desktop Entry]\nType=Application\nExec=vim\n");
    dir.writeFile("second/applications/vim.desktop",
                  "[Desktop Entry]\nType=Application\nExec=vim\n");
    EXPECT_EQ(entriesOutsideList({dir / "first", dir / "second", dir / "missing"}, {"NOTEPAD.EXE"}),
              std::vector<std::string>{"vim.desktop"});
}

TEST(DesktopPolicy, AFailingDconfCompileIsReported) {
    TempDirectory dir;
    DesktopPolicyBridge missing({dir / "policy", {}, dir / "no-such-dconf"});
    const Status r = missing.apply(on({"NoRun"}));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("no-such-dconf"), std::string::npos) << r.error().message;

    DesktopPolicyBridge failing({dir / "policy", {}, "false"});
    const Status f = failing.apply(on({"NoRun"}));
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().message, "false compile failed (exit status 1)");
    EXPECT_FALSE(dir.exists("policy/dconf/hallgard"));
    EXPECT_FALSE(dir.exists("policy/dconf/.hallgard.tmp"));
}

}  // namespace
}  // namespace hg::policy
