// The group application on the hives the package's set-up script leaves on a fresh installation:
// a group with every option on applies every value (none lost to a missing key), and each reaches
// the desktops' lockdown; the script creates just the keys of the table of policy keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "accountstore/RestrictionOptions.h"
#include "accountstore/RestrictionPlan.h"
#include "accountstore/Text.h"
#include "accountstore/mdlRegistry.h"
#include "platform/fake/core/RunProgram.h"
#include "platform/fake/core/TempDirectory.h"
#include "platform/policy/DesktopPolicy.h"
#include "policybridge/DesktopPolicyValues.h"

namespace hg::sentry {
namespace {

using fake::TempDirectory;

const std::string kPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\";

struct Row {
    const char* line;      // the option's keyword line in groups.ini
    const char* key;       // under kPolicies, in HKEY_CURRENT_USER
    const char* value;     // the policy value
    std::uint32_t data;    // its data when on
    const char* lockdown;  // how one of its desktop settings is described; "" when it has none
};

// Every option line of a group, in the order of the locker's option table.
const Row kRows[] = {
    {"OPTION3\xC6HIDEALLDRIVES", "Explorer", "NoDrives", 67108863,
     "dconf /org/gnome/desktop/media-handling/automount = false, locked"},
    {"OPTION3\xC6HIDENETWORK", "Explorer", "NoNetHood", 1,
     "dconf /org/nemo/desktop/network-icon-visible = false, locked"},
    {"OPTION3\xC6"
     "DONTSHOWENTIRENET",
     "Network", "NoEntireNetwork", 1, ""},
    {"OPTION3\xC6NOWGCONTENTS", "Network", "NoWorkgroupContents", 1, ""},
    {"OPTION3\xC6HIDEALLICONS", "Explorer", "NoDesktop", 1,
     "dconf /org/gnome/desktop/background/show-desktop-icons = false, locked"},
    {"OPTION3\xC6"
     "DONTSAVESETTINGS",
     "Explorer", "NoSaveSettings", 1,
     "dconf /org/gnome/gnome-session/auto-save-session = false, locked"},
    {"OPTION2\xC6STARTREMOVESETTINGS", "Explorer", "NoSetFolders", 1,
     "menu entry gnome-control-center.desktop hidden"},
    {"OPTION2\xC6STARTREMOVETASK", "Explorer", "NoSetTaskbar", 1,
     "dconf /org/mate/panel/general/locked-down = true, locked"},
    {"OPTION2\xC6STARTREMOVERUN", "Explorer", "NoRun", 1,
     "dconf /org/gnome/desktop/lockdown/disable-command-line = true, locked"},
    {"OPTION2\xC6STARTREMOVEFIND", "Explorer", "NoFind", 1,
     "dconf /org/gnome/desktop/search-providers/disable-external = true, locked"},
    {"OPTION2\xC6STARTDISABLESHUTDOWN", "Explorer", "NoClose", 1,
     "dconf /org/gnome/desktop/lockdown/disable-log-out = true, locked"},
    {"OPTION\xC6"
     "DISPLAYDISABLE",
     "System", "NoDispCPL", 1,
     "kdeglobals [KDE Control Module Restrictions] kcm_kscreen=false, immutable"},
    {"OPTION\xC6"
     "DISPLAYHIDEBG",
     "System", "NoDispBackgroundPage", 1,
     "kdeglobals [KDE Control Module Restrictions] kcm_wallpaper=false, immutable"},
    {"OPTION\xC6"
     "DISPLAYHIDESCREEN",
     "System", "NoDispScrSavPage", 1,
     "kdeglobals [KDE Control Module Restrictions] kcm_screenlocker=false, immutable"},
    {"OPTION\xC6"
     "DISPLAYHIDEAPPEARANCE",
     "System", "NoDispAppearancePage", 1,
     "kdeglobals [KDE Control Module Restrictions] kcm_lookandfeel=false, immutable"},
    {"OPTION\xC6"
     "DISPLAYHIDESETTINGS",
     "System", "NoDispSettingsPage", 1,
     "kdeglobals [KDE Control Module Restrictions] kcm_kscreen=false, immutable"},
    {"OPTION\xC6PASSWORDSDISABLE", "System", "NoSecCPL", 1,
     "dconf /org/gnome/desktop/lockdown/user-administration-disabled = true, locked"},
    {"OPTION\xC6PASSWORDSHIDECHANGE", "System", "NoPwdPage", 1,
     "kdeglobals [KDE Control Module Restrictions] kcm_users=false, immutable"},
    {"OPTION\xC6PASSWORDSHIDEREMOTE", "System", "NoAdminPage", 1, ""},
    {"OPTION\xC6PASSWORDSHIDEPROFILES", "System", "NoProfilePage", 1, ""},
    {"OPTION\xC6NETWORKDISABLE", "Network", "NoNetSetup", 1,
     "kdeglobals [KDE Control Module Restrictions] kcm_networkmanagement=false, immutable"},
    {"OPTION\xC6NETWORKHIDEIDENT", "Network", "NoNetSetupIDPage", 1, ""},
    {"OPTION\xC6NETWORKHIDEACCESSCONTROL", "Network", "NoNetSetupSecurityPage", 1, ""},
    {"OPTION\xC6PRINTERSHIDEGENERAL", "Explorer", "NoPrinterTabs", 1, ""},
    {"OPTION\xC6PRINTERSDISABLEADD", "Explorer", "NoAddPrinter", 1,
     "dconf /org/gnome/desktop/lockdown/disable-print-setup = true, locked"},
    {"OPTION\xC6PRINTERSDISABLEDEL", "Explorer", "NoDeletePrinter", 1,
     "dconf /org/gnome/desktop/lockdown/disable-print-setup = true, locked"},
    {"OPTION\xC6SYSTEMHIDEDEVICE", "System", "NoDevMgrPage", 1, ""},
    {"OPTION\xC6SYSTEMHIDEHARDWARE", "System", "NoConfigPage", 1, ""},
    {"OPTION\xC6SYSTEMHIDEFILESYSTEM", "System", "NoFileSysPage", 1, ""},
    {"OPTION\xC6SYSTEMHIDEVM", "System", "NoVirtMemPage", 1, ""},
};

// The package's application directory in a throw-away root, after its set-up script ran there.
struct Installation {
    TempDirectory root;
    TempDirectory scratch;
    std::string app = root / "opt/hallgard-pro";

    Installation() {
        std::filesystem::create_directories(app + "/registry");
        std::filesystem::copy_file(HGREG_PATH, app + "/hgreg");
        std::filesystem::copy_file(HGPOLICY_PATH, app + "/hgpolicy");
        std::filesystem::create_directories(app + "/data");
        std::filesystem::copy_file(INITIAL_DATA_SCRIPT, app + "/hallgard-initial-data");
        std::filesystem::copy(INITIAL_DATA_DIR, app + "/initial",
                              std::filesystem::copy_options::recursive);
        const auto r =
            fake::runProgram(scratch, "/usr/bin/env",
                             {"DPKG_ROOT=" + root.path(), "sh", POSTINST_PATH, "configure"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
};

TEST(PackageHives, AGroupWithEveryOptionOnAppliesEveryValueAndReachesTheDesktops) {
    Installation installed;
    std::vector<std::string> record;
    for (const Row& row : kRows) record.emplace_back(row.line);
    record.emplace_back("PROGRAM\xC6NOTEPAD.EXE");

    HiveStore store = mdlRegistry::openStore(installed.app);
    const Status applied = executePlan(store, restrictionPlan(record));
    ASSERT_TRUE(applied) << applied.error().message;

    const auto settings = readDesktopPolicy(store);
    ASSERT_TRUE(settings) << settings.error();
    const std::vector<const policy::DesktopSetting*> inForce = policy::settingsInForce(*settings);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.value);
        const auto written = mdlRegistry::queryValue(store, mdlRegistry::HKEY_CURRENT_USER,
                                                     kPolicies + row.key, row.value);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->type, mdlRegistry::REG_DWORD);
        EXPECT_EQ(written->number, row.data);
        EXPECT_EQ(settings->valueOf(row.value), row.data);
        bool found = false;
        bool any = false;
        for (const policy::DesktopSetting* setting : inForce) {
            if (setting->policyValue != row.value)
                continue;
            any = true;
            found = found || policy::describe(*setting).starts_with(row.lockdown);
        }
        EXPECT_EQ(any, *row.lockdown != '\0');
        if (*row.lockdown != '\0') {
            EXPECT_TRUE(found) << row.lockdown;
        }
    }
    // The program list is in force in both roots.
    EXPECT_TRUE(settings->restrictRun);
    EXPECT_EQ(settings->allowedPrograms,
              (std::vector<std::string>{"NOTEPAD.EXE", "HGSENTRY.EXE", "HGCONSOLE.EXE"}));

    // The bridge puts it all into the installation's policy directory.
    policy::DesktopPolicyBridge bridge({installed.app + "/policy", {}});
    const Status lockdown = bridge.apply(*settings);
    ASSERT_TRUE(lockdown) << lockdown.error().message;
    EXPECT_NE(installed.root.readFile("opt/hallgard-pro/policy/config/kdeglobals")
                  .find("kcm_kscreen=false\n"),
              std::string::npos);
}

// Every key under Policies in the root, by its path in upper case.
void policyKeysUnder(const HiveStore& store, RegistryRoot root, const std::string& path,
                     std::set<std::string>& keys) {
    for (const std::string& name : store.subKeys(root, path).value_or(std::vector<std::string>{})) {
        const std::string key = path + "\\" + name;
        keys.insert(text::upperCase(key));
        policyKeysUnder(store, root, key, keys);
    }
}

// The set-up script creates the keys of the locker's table of policy keys, each in the roots the
// table gives, and no other: the script and the table are one list.
TEST(PackageHives, TheSetUpScriptCreatesThePolicyKeysOfTheTableAndNoOther) {
    Installation installed;
    const HiveStore store = mdlRegistry::openStore(installed.app);
    for (const RegistryRoot root : {RegistryRoot::CurrentUser, RegistryRoot::LocalMachine}) {
        SCOPED_TRACE(rootName(root));
        std::set<std::string> expected;
        for (const PolicyKeyRow& row : policyKeys()) {
            if (root == RegistryRoot::CurrentUser || row.inLocalMachine)
                expected.insert(text::upperCase(row.path));
        }
        std::set<std::string> created;
        policyKeysUnder(store, root, kPolicies.substr(0, kPolicies.size() - 1), created);
        EXPECT_EQ(created, expected);
    }
}

}  // namespace
}  // namespace hg::sentry
