// A group's restrictions, written by the locker's group application, reach the desktops: gsettings
// under our dconf profile sees the locked values, and the allowed programs keep their menu entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "accountstore/RestrictionPlan.h"
#include "accountstore/mdlRegistry.h"
#include "platform/fake/core/RunProgram.h"
#include "platform/fake/core/TempDirectory.h"
#include "platform/policy/DesktopPolicy.h"
#include "policybridge/DesktopPolicyValues.h"

namespace hg::sentry {
namespace {

using fake::TempDirectory;

struct Machine {
    TempDirectory app;
    TempDirectory scratch;
    policy::DesktopPolicyBridge bridge{{app / "policy", {app / "share"}}};

    Machine() {
        app.makeDirectory("registry");
        app.makeDirectory("share");
        app.makeDirectory("share/applications");
        for (const char* program : {"notepad", "xterm", "gimp", "hgsentry"}) {
            app.writeFile("share/applications/" + std::string(program) + ".desktop",
                          "[Desktop Entry]\nType=Application\nExec=" + std::string(program) + "\n");
        }
    }
    // The locker's registry writes for a record, then the bridge on what they left.
    void login(const std::vector<std::string>& record) {
        HiveStore store = mdlRegistry::openStore(app.path());
        executePlan(store, restrictionPlan(record));
        const auto settings = readDesktopPolicy(store);
        ASSERT_TRUE(settings) << settings.error();
        ASSERT_TRUE(bridge.apply(*settings));
    }
    std::string gsettings(const std::string& verb, const std::string& schema,
                          const std::string& key) const {
        const auto r = fake::runProgram(
            scratch, "/usr/bin/env",
            {"DCONF_PROFILE=" + app / "policy/dconf/profile", "XDG_CONFIG_HOME=" + app / "home",
             "GSETTINGS_BACKEND=dconf", "gsettings", verb, schema, key});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    std::vector<std::string> hidden() const {
        std::vector<std::string> names;
        for (const auto& e :
             std::filesystem::directory_iterator(app / "policy/data/applications")) {
            if (e.path().extension() == ".desktop")
                names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct Key {
    const char* schema;
    const char* key;
    const char* locked;
    const char* byDefault;
};
const Key kKeys[] = {
    {"org.gnome.desktop.lockdown", "disable-command-line", "true\n", "false\n"},
    {"org.gnome.desktop.lockdown", "disable-log-out", "true\n", "false\n"},
    {"org.gnome.desktop.lockdown", "disable-print-setup", "true\n", "false\n"},
    {"org.gnome.desktop.background", "show-desktop-icons", "false\n", "false\n"},
    {"org.gnome.desktop.media-handling", "automount", "false\n", "true\n"},
};

TEST(DesktopLockdown, AGroupsOptionsAreLockedAndItsProgramsKeepTheirEntries) {
    Machine machine;
    machine.login({"OPTION2\xC6STARTREMOVERUN", "OPTION2\xC6STARTDISABLESHUTDOWN",
                   "OPTION3\xC6HIDEALLICONS", "OPTION3\xC6HIDEALLDRIVES",
                   "OPTION\xC6PRINTERSDISABLEADD",
                   "USER\xC6"
                   "bob",
                   "PROGRAM\xC6NOTEPAD.EXE", "PROGRAM\xC6xterm"});
    for (const Key& k : kKeys) {
        EXPECT_EQ(machine.gsettings("get", k.schema, k.key), k.locked) << k.key;
        EXPECT_EQ(machine.gsettings("writable", k.schema, k.key), "false\n") << k.key;
    }
    const std::vector<std::string> hidden = machine.hidden();
    EXPECT_TRUE(std::binary_search(hidden.begin(), hidden.end(), "gimp.desktop"));
    for (const char* kept : {"notepad.desktop", "xterm.desktop", "hgsentry.desktop"})
        EXPECT_FALSE(std::binary_search(hidden.begin(), hidden.end(), kept)) << kept;

    // The next user's group has no options and allows every program.
    machine.login(
        {"PROGRAM\xC6\xC6"
         "ALL"});
    for (const Key& k : kKeys) {
        EXPECT_EQ(machine.gsettings("get", k.schema, k.key), k.byDefault) << k.key;
        EXPECT_EQ(machine.gsettings("writable", k.schema, k.key), "true\n") << k.key;
    }
    EXPECT_EQ(machine.hidden(), std::vector<std::string>{});
}

}  // namespace
}  // namespace hg::sentry
