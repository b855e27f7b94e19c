// KeeperRig: a store laid out in a temporary application directory (the sample's users and
// groups), the keeper's decisions over it for a caller of the test's choosing, a throttle on a
// clock the test moves, and a snapshot of every file so a test can tell what a request changed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "accountstore/StartupEntry.h"
#include "accountstore/mdlRegistry.h"
#include "keeper/Keeper.h"
#include "keeper/PosixTransport.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FakeClock.h"
#include "platform/fake/core/RecordingLockdown.h"
#include "platform/fake/core/TempDirectory.h"

namespace hg::keeper::testing {

// Every password is abc (digest 5880) unless a test changes it. alice is the administrator; bob
// may change his password; carol is disabled; dave must change his; Lab holds alice and bob,
// Staff alice alone.
inline void layOutSample(const fake::TempDirectory& dir) {
    for (const char* sub : {"data", "logs", "registry"}) dir.makeDirectory(sub);
    dir.writeFile("data/usernams.ini", "alice\r\nbob\r\ncarol\r\ndave\r\n");
    dir.writeFile("data/pfile.ini",
                  "ALICE\xB5"
                  "5880\r\nBOB\xB5"
                  "5880\r\nCAROL\xB5"
                  "5880\r\nDAVE\xB5"
                  "5880\r\n");
    dir.writeFile("data/aprefs.ini", "alice\r\n");
    dir.writeFile("data/cpass.ini", "bob\r\n");
    dir.writeFile("data/mcpass.ini", "dave\r\n");
    dir.writeFile("data/disable.ini", "carol\r\n");
    dir.writeFile("data/groups.ini",
                  "\xC6GROUP\xC6Lab\r\nUSER\xC6"
                  "alice\r\nUSER\xC6"
                  "bob\r\nOPTION3\xC6HIDEALLDRIVES\r\nPROGRAM\xC6NOTEPAD.EXE\r\n~END~\r\n"
                  "\xC6GROUP\xC6Staff\r\nUSER\xC6"
                  "alice\r\n~END~\r\n");
    dir.writeFile("data/welcome.ini", "Welcome\r\n");
    dir.writeFile("data/prog.ini", " 1 \r\n");
    dir.writeFile("logs/locker.txt", "");
    dir.writeFile("logs/admin.txt", "");
    HiveStore store = mdlRegistry::openStore(dir.path());
    for (std::string_view key :
         {std::string_view("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"),
          std::string_view("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Network"),
          std::string_view("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System")}) {
        mdlRegistry::createKey(store, mdlRegistry::HKEY_CURRENT_USER, key);
    }
    mdlRegistry::createKey(store, mdlRegistry::HKEY_LOCAL_MACHINE, kRunOnceKey);
    mdlRegistry::createKey(store, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey);
    mdlRegistry::setKeyValue(store, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey, "useServer", "0",
                             mdlRegistry::REG_SZ);
}

// Every file under the directory by its relative path, but the keeper's throttle and the locks.
inline std::map<std::string, std::string> snapshot(const fake::TempDirectory& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == ".throttle" || name == ".lock" || name == ".line" ||
            name == ".download")
            continue;
        const std::string relative = std::filesystem::relative(entry.path(), dir.path()).string();
        files[relative] = dir.readFile(relative);
    }
    return files;
}

// The relative paths whose bytes differ (or that came or went) between two snapshots.
inline std::set<std::string> changed(const std::map<std::string, std::string>& before,
                                     const std::map<std::string, std::string>& after) {
    std::set<std::string> out;
    for (const auto& [path, bytes] : before) {
        const auto found = after.find(path);
        if (found == after.end() || found->second != bytes)
            out.insert(path);
    }
    for (const auto& [path, bytes] : after) {
        if (!before.count(path))
            out.insert(path);
    }
    return out;
}

struct KeeperRig {
    fake::TempDirectory dir;
    LinuxFiles files{dir.path()};
    HiveStore registry = mdlRegistry::openStore(dir.path());
    fake::RecordingLockdown lockdown;
    fake::FakeClock clock{{2000, 3, 2}, {9, 5, 3}};
    std::int64_t now = 1'000'000'000;
    std::vector<std::chrono::milliseconds> slept;
    Throttle throttle{dir / "data/.throttle", [this] { return now; },
                      [this](std::chrono::milliseconds wait) {
                          slept.push_back(wait);
                          now += wait.count();
                      }};

    // The data server's replies, bounded tighter than the real ones so that a test breaks them
    // in a moment.
    PosixTransport transport{-1};
    wire::ReplyBounds bounds{std::chrono::milliseconds(300), std::chrono::milliseconds(1500),
                             1 << 20};

    KeeperRig() { layOutSample(dir); }

    Message ask(bool privileged, Verb verb, std::vector<std::string> args, Notes notes = {}) {
        Store store{files, registry, lockdown, clock, throttle, dir.path()};
        store.network = &transport;
        store.replyBounds = bounds;
        store.downloadLock = dir / "data/.download";
        Keeper keeper(std::move(store), Caller{.privileged = privileged}, std::move(notes));
        return keeper.handle(Request{verb, std::move(args)});
    }

    // The network edition, its data server at `serverIP`.
    void useServer(const std::string& serverIP, const std::string& useServer = "1") {
        for (const auto& [name, value] :
             {std::pair<const char*, std::string>{"useServer", useServer}, {"serverIP", serverIP}})
            mdlRegistry::setKeyValue(registry, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey, name,
                                     value, mdlRegistry::REG_SZ);
    }
};

}  // namespace hg::keeper::testing
