// The policy values gathered from the registry store for the desktops: values, the allowed-program
// list of both roots, and a store that is missing or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "accountstore/RestrictionOptions.h"
#include "accountstore/Text.h"
#include "platform/core/HiveStore.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FailingFiles.h"
#include "platform/fake/core/RecordingLockdown.h"
#include "platform/fake/core/TempDirectory.h"
#include "policybridge/DesktopPolicyValues.h"

namespace hg {
namespace {

// Every store file starts with this header, and all lines end in CR LF.
const std::string kHead = "REGEDIT4\r\n\r\n";
const std::string kPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\";

// Builds one key section under root's policy path with body as its values, e.g. root
// HKEY_CURRENT_USER and key System give the header
// [HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Policies\System].
std::string section(const std::string& root, const std::string& key, const std::string& body) {
    return "[" + root + "\\" + kPolicies + key + "]\r\n" + body + "\r\n";
}
// Every key on the way to the policy keys, as the store writes them.
std::string ancestors(const std::string& root) {
    std::string out;
    std::string path = root;
    // Each step adds one empty section, from [root\Software] up to [root\...\Policies], five in
    // all and ten lines.
    for (const char* part : {"Software", "Microsoft", "Windows", "CurrentVersion", "Policies"}) {
        path += std::string("\\") + part;
        out += "[" + path + "]\r\n\r\n";
    }
    return out;
}

// A temporary registry store: LinuxFiles reads from the temporary directory, and HiveStore folds
// names with text::upperCase. user and machine each write one root's file as the header, the
// ancestor keys and then body.
struct Store {
    fake::TempDirectory dir;
    LinuxFiles files{dir.path()};
    HiveStore registry{files, text::upperCase};
    Store() { dir.makeDirectory("registry"); }
    void user(const std::string& body) const {
        dir.writeFile("registry/HKEY_CURRENT_USER.reg",
                      kHead + ancestors("HKEY_CURRENT_USER") + body);
    }
    void machine(const std::string& body) const {
        dir.writeFile("registry/HKEY_LOCAL_MACHINE.reg",
                      kHead + ancestors("HKEY_LOCAL_MACHINE") + body);
    }
};

TEST(DesktopPolicyValues, ReadsEveryValueAndTheListOfBothRoots) {
    Store store;
    store.user(
        section("HKEY_CURRENT_USER", "Explorer",
                "\"NoDrives\"=dword:03ffffff\r\n\"NoRun\"=dword:00000000\r\n"
                "\"NoClose\"=dword:00000001\r\n\"RestrictRun\"=dword:00000001\r\n") +
        section("HKEY_CURRENT_USER", "Explorer\\RestrictRun",
                "\" 1\"=\"NOTEPAD.EXE\"\r\n\" 2\"=\"XTERM\"\r\n\" 3\"=\"HGSENTRY.EXE\"\r\n") +
        section("HKEY_CURRENT_USER", "System", "\"NoDispCPL\"=dword:00000001\r\n"));
    // A program on one root's list only is not allowed while both lists are in force.
    store.machine(section("HKEY_LOCAL_MACHINE", "Explorer", "\"RestrictRun\"=dword:00000001\r\n") +
                  section("HKEY_LOCAL_MACHINE", "Explorer\\RestrictRun",
                          "\" 1\"=\"notepad.exe\"\r\n\" 2\"=\"HGSENTRY.EXE\"\r\n"));

    const auto settings = readDesktopPolicy(store.registry);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->values.size(), 30u);
    // 0x03ffffff is 67108863 in decimal, and it comes back unchanged.
    EXPECT_EQ(settings->valueOf("NoDrives"), 67108863u);
    EXPECT_EQ(settings->valueOf("NoClose"), 1u);
    EXPECT_EQ(settings->valueOf("NoDispCPL"), 1u);
    EXPECT_EQ(settings->valueOf("NoRun"), 0u);
    EXPECT_EQ(settings->valueOf("NoNetSetup"), 0u);  // the Network key is missing
    EXPECT_TRUE(settings->restrictRun);
    // Only programs on both lists stay, in the user list's spelling and order. notepad.exe on the
    // machine list matches NOTEPAD.EXE regardless of case, and XTERM, which only the user has, is
    // dropped.
    EXPECT_EQ(settings->allowedPrograms, (std::vector<std::string>{"NOTEPAD.EXE", "HGSENTRY.EXE"}));
}

TEST(DesktopPolicyValues, TheListIsInForceOnlyWithRestrictRunOnAndItsKey) {
    struct Case {
        const char* name;
        std::string user;
        bool inForce;
        std::vector<std::string> allowed;
    };
    const std::string list =
        section("HKEY_CURRENT_USER", "Explorer\\RestrictRun", "\" 1\"=\"NOTEPAD.EXE\"\r\n");
    // Each case has an empty machine root. The list is in force only when RestrictRun is 1 and the
    // RestrictRun key exists; otherwise allowedPrograms stays empty.
    const Case cases[] = {
        {.name = "RestrictRun 0",
         .user =
             section("HKEY_CURRENT_USER", "Explorer", "\"RestrictRun\"=dword:00000000\r\n") + list,
         .inForce = false,
         .allowed = {}},
        {.name = "no list key",
         .user = section("HKEY_CURRENT_USER", "Explorer", "\"RestrictRun\"=dword:00000001\r\n"),
         .inForce = false,
         .allowed = {}},
        {.name = "one root in force",
         .user =
             section("HKEY_CURRENT_USER", "Explorer", "\"RestrictRun\"=dword:00000001\r\n") + list,
         .inForce = true,
         .allowed = {"NOTEPAD.EXE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store store;
        store.user(c.user);
        // An empty body still writes the header and ancestor keys, so the machine root exists but
        // sets nothing.
        store.machine("");
        const auto settings = readDesktopPolicy(store.registry);
        ASSERT_TRUE(settings) << settings.error();
        EXPECT_EQ(settings->restrictRun, c.inForce);
        EXPECT_EQ(settings->allowedPrograms, c.allowed);
    }
}

TEST(DesktopPolicyValues, AMissingOrDamagedStoreGivesAnErrorNamingIt) {
    {
        Store store;
        store.machine("");
        const auto r = readDesktopPolicy(store.registry);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  "the registry store has no " + store.dir / "registry/hkey_current_user.reg");
    }
    {
        Store store;
        store.user(section("HKEY_CURRENT_USER", "Explorer", "NoRun is on\r\n"));
        store.machine("");
        const auto r = readDesktopPolicy(store.registry);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(),
                  "the registry store is damaged: " +
                      store.dir / "registry/HKEY_CURRENT_USER.reg line 14 cannot be read");
    }
    {
        Store store;
        store.user("");
        store.machine("");
        fake::FailingFiles failing(store.files);
        // Makes ReadAll fail with EACCES, so the store cannot be read at all, and the error starts
        // with that phrase.
        failing.fail(fake::FailingFiles::Operation::ReadAll, "", EACCES);
        const auto r = readDesktopPolicy(HiveStore(failing, text::upperCase));
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("the registry store cannot be read: ")) << r.error();
    }
}

TEST(DesktopPolicyValues, TheLockdownGetsTheStoresValuesAndItsFailureIsReported) {
    Store store;
    store.user(section("HKEY_CURRENT_USER", "Explorer", "\"NoRun\"=dword:00000001\r\n"));
    store.machine("");
    fake::RecordingLockdown lockdown;
    // A single lockdown call, carrying the NoRun value read from the store.
    ASSERT_TRUE(applyDesktopLockdown(store.registry, lockdown));
    ASSERT_EQ(lockdown.calls().size(), 1u);
    EXPECT_EQ(lockdown.calls()[0].settings.valueOf("NoRun"), 1u);

    lockdown.failWith("dconf compile failed");
    // The lockdown's own failure becomes the result, with its message unchanged.
    const Status failed = applyDesktopLockdown(store.registry, lockdown);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "dconf compile failed");

    // A damaged store never reaches the desktops.
    store.user("NoRun\r\n");
    lockdown.failWith(std::nullopt);
    const Status damaged = applyDesktopLockdown(store.registry, lockdown);
    ASSERT_FALSE(damaged);
    EXPECT_TRUE(damaged.error().message.ends_with("; nothing applied")) << damaged.error().message;
    // Still two calls: the damaged store stopped before the lockdown was reached a third time.
    EXPECT_EQ(lockdown.calls().size(), 2u);
}

TEST(DesktopPolicyValues, EveryMappingRowNamesAPolicyValueTheLockerWrites) {
    // Each mapping row must name either RestrictRun or a value listed in restrictionOptions, so no
    // row points at a value the locker never writes.
    for (const policy::DesktopSetting& row : policy::desktopMapping()) {
        const bool known =
            row.policyValue == policy::kRestrictRun ||
            std::any_of(restrictionOptions().begin(), restrictionOptions().end(),
                        [&](const RestrictionOption& o) { return o.valueName == row.policyValue; });
        EXPECT_TRUE(known) << row.policyValue;
    }
}

}  // namespace
}  // namespace hg
