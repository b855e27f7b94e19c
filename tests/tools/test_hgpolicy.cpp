// hgpolicy run as a program on an application directory: what it shows, what apply and clear
// leave, and a damaged or missing store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a directory holds, links not followed: path → the bytes of a file or "-> target" of a link.
std::map<std::string, std::string> snapshot(const std::string& directory) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = fs::relative(entry.path(), directory).string();
        if (entry.is_symlink())
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            entries[name] = contents(entry.path());
        else
            entries[name] = "directory";
    }
    return entries;
}

// A link planted at any level of policy/, a directory or a file of ours, leads neither clear (run
// as root by the package's set-up script) nor apply to write or remove anything outside; the link
// is refused by name and stays as it was.
TEST(Hgpolicy, APlantedLinkAtAnyLevelOfPolicyIsRefusedAndNothingOutsideIsTouched) {
    namespace fs = std::filesystem;
    const std::string user =
        kUser.substr(0, kUser.size() - 2) + "\"NoRun\"=dword:00000001\r\n\r\n" +
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]\r\n"
        "\"NoDispCPL\"=dword:00000001\r\n\r\n";
    const char* const directories[] = {
        "policy",
        "policy/dconf",
        "policy/dconf/hallgard.d",
        "policy/dconf/hallgard.d/locks",
        "policy/config",
        "policy/config/xfce4",
        "policy/config/xfce4/kiosk",
        "policy/data",
        "policy/data/applications",
    };
    const char* const files[] = {
        "policy/dconf/profile",
        "policy/dconf/hallgard",
        "policy/dconf/hallgard.d/hallgard",
        "policy/dconf/hallgard.d/locks/hallgard",
        "policy/config/kdeglobals",
        "policy/config/xfce4/kiosk/kioskrc",
        "policy/data/applications/.hidden",
        "policy/data/applications/xfce4-run.desktop",
    };
    struct Case {
        std::string level;
        bool directory;
    };
    std::vector<Case> cases;
    for (const char* d : directories) cases.push_back({d, true});
    for (const char* f : files) cases.push_back({f, false});

    for (const Case& c : cases) {
        for (const char* verb : {"clear", "apply"}) {
            SCOPED_TRACE(c.level + " " + verb);
            App app;
            app.dir.writeFile("registry/HKEY_CURRENT_USER.reg", user);
            app.dir.writeFile("registry/HKEY_LOCAL_MACHINE.reg", "REGEDIT4\r\n\r\n");
            ASSERT_EQ(app({"apply"}).status, 0);
            ASSERT_TRUE(app.dir.exists(c.level));

            // Outside: what the link leads to, with something of its own that must stay.
            app.dir.makeDirectory("outside");
            const std::string target = app.dir / "outside/target";
            if (c.directory) {
                fs::rename(app.dir / c.level, target);
                app.dir.writeFile("outside/target/victim.desktop",
                                  "[Desktop Entry]\nType=Application\nExec=victim\n");
            } else {
                app.dir.writeFile("outside/target", "precious\n");
                fs::remove(app.dir / c.level);
            }
            fs::create_symlink(target, app.dir / c.level);
            const auto before = snapshot(app.dir / "outside");

            const Outcome r = app({verb});
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("hgpolicy: " + app.dir / c.level + " is a symbolic link"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(snapshot(app.dir / "outside"), before);
            EXPECT_TRUE(fs::is_symlink(app.dir / c.level));
        }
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
