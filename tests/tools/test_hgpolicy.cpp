// hgpolicy run as a program on an application directory: what it shows, what apply and clear
// leave, and a damaged or missing store.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fake/core/RunProgram.h"
#include "platform/fake/core/TempDirectory.h"

namespace {

using hg::fake::TempDirectory;
using Outcome = hg::fake::ProgramOutcome;

const std::string kUser =
    "REGEDIT4\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer]\r\n"
    "\"NoClose\"=dword:00000001\r\n\r\n";

struct App {
    TempDirectory dir;
    TempDirectory scratch;
    std::string hgpolicy = dir / "hgpolicy";

    App() {
        dir.makeDirectory("registry");
        std::filesystem::copy_file(HGPOLICY_PATH, hgpolicy);
    }
    Outcome operator()(std::vector<std::string> args) const {
        return hg::fake::runProgram(scratch, hgpolicy, args);
    }
};

TEST(Hgpolicy, ShowApplyClearOnTheStoreBesideIt) {
    App app;
    app.dir.writeFile("registry/HKEY_CURRENT_USER.reg", kUser);
    app.dir.writeFile("registry/HKEY_LOCAL_MACHINE.reg", "REGEDIT4\r\n\r\n");

    Outcome r = app({"show"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("NoClose = 1 (on)\n"
                         "    GNOME, Budgie: dconf /org/gnome/desktop/lockdown/disable-log-out = "
                         "true, locked\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("NoRun = 0 (off)\n"), std::string::npos);
    EXPECT_NE(r.out.find("RestrictRun: not in force\n"), std::string::npos);

    r = app({"apply"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(app.dir.readFile("policy/config/kdeglobals"),
              "[KDE Action Restrictions][$i]\nlogout=false\n");
    EXPECT_TRUE(app.dir.exists("policy/dconf/hallgard"));

    r = app({"clear"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(app.dir.exists("policy/config/kdeglobals"));
    EXPECT_TRUE(app.dir.exists("policy/dconf/profile"));
}

TEST(Hgpolicy, ADamagedOrMissingStoreAppliesNothingAndSaysSo) {
    {
        App app;
        app.dir.writeFile("registry/HKEY_CURRENT_USER.reg", kUser + "NoRun\r\n");
        app.dir.writeFile("registry/HKEY_LOCAL_MACHINE.reg", "REGEDIT4\r\n\r\n");
        const Outcome r = app({"apply"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hgpolicy: the registry store is damaged: " +
                             app.dir / "registry/HKEY_CURRENT_USER.reg" +
                             " line 16 cannot be read; nothing applied\n");
        EXPECT_FALSE(app.dir.exists("policy"));
    }
    {
        App app;
        const Outcome r = app({"apply"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hgpolicy: the registry store has no " +
                             app.dir / "registry/hkey_current_user.reg" + "; nothing applied\n");
        EXPECT_FALSE(app.dir.exists("policy"));
    }
}

TEST(Hgpolicy, UsageErrors) {
    App app;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"show", "apply"}, {"remove"}, {"--appdir"}}) {
        const Outcome r = app(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: hgpolicy [--appdir DIR] show|apply|clear\n"),
                  std::string::npos)
            << r.err;
    }
}

}  // namespace
