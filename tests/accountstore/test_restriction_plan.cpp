// The registry operations a group's record gives, and the registry they leave behind.
#include <gtest/gtest.h>

#include "accountstore/Text.h"
#include "accountstore/mdlRegistry.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FailingFiles.h"
#include "platform/fake/core/TempDirectory.h"
#include "accountstore/RestrictionPlan.h"

namespace hg {
namespace {

using Kind = RegistryOperation::Kind;
// Short aliases for the two roots; every list and RestrictRun operation below comes as an HKLM,
// HKCU pair in that order.
constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;

// The expected key paths are built from one prefix. kRunList lies under Explorer, which is why
// creating it brings the Explorer key back in the missing-key test.
const std::string kPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\";
const std::string kExplorer = kPolicies + "Explorer";
const std::string kNetwork = kPolicies + "Network";
const std::string kSystem = kPolicies + "System";
const std::string kRunList = kPolicies + "Explorer\\RestrictRun";

// Builds an expected SetValue. Type 4 is what the applied tests read back as a DWORD, while list
// entries pass 1 and are read back as text.
RegistryOperation set(RegistryRoot root, const std::string& key, const std::string& name,
                      const std::string& data, int type = 4) {
    return {Kind::SetValue, root, key, name, data, type};
}

// The first 34 operations of every plan: the list keys, then the 30 values reset in their order.
std::vector<RegistryOperation> resetOperations() {
    // Each root's list key is deleted and then recreated before anything else, so entries from an
    // earlier login are gone whatever the record says; HKLM comes first.
    std::vector<RegistryOperation> ops = {
        {Kind::DeleteKey, HKLM, kRunList, "", "", 0},
        {Kind::CreateKey, HKLM, kRunList, "", "", 0},
        {Kind::DeleteKey, HKCU, kRunList, "", "", 0},
        {Kind::CreateKey, HKCU, kRunList, "", "", 0},
    };
    const std::vector<std::pair<const std::string*, const char*>> order = {
        {&kExplorer, "NoDrives"},
        {&kExplorer, "NoNetHood"},
        {&kNetwork, "NoEntireNetwork"},
        {&kNetwork, "NoNetSetup"},
        {&kNetwork, "NoNetSetupIDPage"},
        {&kNetwork, "NoNetSetupSecurityPage"},
        {&kNetwork, "NoWorkgroupContents"},
        {&kExplorer, "NoDesktop"},
        {&kExplorer, "NoSaveSettings"},
        {&kExplorer, "NoSetFolders"},
        {&kExplorer, "NoSetTaskbar"},
        {&kExplorer, "NoRun"},
        {&kExplorer, "NoFind"},
        {&kExplorer, "NoClose"},
        {&kSystem, "NoDispCPL"},
        {&kSystem, "NoDispBackgroundPage"},
        {&kSystem, "NoDispScrSavPage"},
        {&kSystem, "NoDispAppearancePage"},
        {&kSystem, "NoDispSettingsPage"},
        {&kSystem, "NoSecCPL"},
        {&kSystem, "NoPwdPage"},
        {&kSystem, "NoAdminPage"},
        {&kSystem, "NoProfilePage"},
        {&kExplorer, "NoAddPrinter"},
        {&kExplorer, "NoDeletePrinter"},
        {&kExplorer, "NoPrinterTabs"},
        {&kSystem, "NoConfigPage"},
        {&kSystem, "NoDevMgrPage"},
        {&kSystem, "NoFileSysPage"},
        {&kSystem, "NoVirtMemPage"},
    };
    // Resets go to HKCU only, as the DWORD "0", in the order policyResetOrder fixes, so 4 key
    // operations plus 30 resets make the 34.
    for (const auto& [key, name] : order) ops.push_back(set(HKCU, *key, name, "0"));
    return ops;
}

TEST(RestrictionPlanTest, ARecordGivesResetsThenItsLinesInFileOrderThenTheSuitePrograms) {
    const std::vector<std::string> record = {
        "OPTION3\xC6HIDEALLDRIVES",
        "USER\xC6"
        "ann",
        "PROGRAM\xC6NOTEPAD.EXE",
        "option\xE6systemhidevm",  // lower case, "\xE6" is the lower-case separator
        "PROGRAM\xC6"
        "calc.exe",
        "OPTION\xC6NOSUCHOPTION",
        "~END~",
    };
    // RestrictRun and the list entries are addressed with a trailing backslash on the key path,
    // while option values use the bare path; the expected operations must match byte for byte.
    const std::string explorerValues = kExplorer + "\\";
    const std::string listValues = kRunList + "\\";
    std::vector<RegistryOperation> expected = resetOperations();
    // Trace of the record. The NoDrives option comes first and the USER line gives nothing.
    // NOTEPAD.EXE sets the flag and adds entry " 1", HKLM before HKCU. The lower-case option turns
    // NoVirtMemPage on. calc.exe becomes CALC.EXE as " 2". The unknown option and ~END~ give
    // nothing. The two suite programs follow as " 3" and " 4" with no further flag writes.
    const std::vector<RegistryOperation> rest = {
        set(HKCU, kExplorer, "NoDrives", "67108863"),
        set(HKLM, explorerValues, "RestrictRun", "1"),
        set(HKLM, listValues, " 1", "NOTEPAD.EXE", 1),
        set(HKCU, explorerValues, "RestrictRun", "1"),
        set(HKCU, listValues, " 1", "NOTEPAD.EXE", 1),
        set(HKCU, kSystem, "NoVirtMemPage", "1"),
        set(HKLM, explorerValues, "RestrictRun", "1"),
        set(HKLM, listValues, " 2", "CALC.EXE", 1),
        set(HKCU, explorerValues, "RestrictRun", "1"),
        set(HKCU, listValues, " 2", "CALC.EXE", 1),
        set(HKLM, listValues, " 3", "HGSENTRY.EXE", 1),
        set(HKCU, listValues, " 3", "HGSENTRY.EXE", 1),
        set(HKLM, listValues, " 4", "HGCONSOLE.EXE", 1),
        set(HKCU, listValues, " 4", "HGCONSOLE.EXE", 1),
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(restrictionPlan(record), expected);
}

// X.EXE is first listed as usual. Then the lower-case all-programs line gives four writes of
// RestrictRun "0" and deletes the list key in each root, and the suite programs are never added.
TEST(RestrictionPlanTest, TheAllProgramsLineRemovesTheListWhereverItStands) {
    const std::string explorerValues = kExplorer + "\\";
    const std::vector<std::string> record = {"PROGRAM\xC6X.EXE",
                                             "program\xC6\xE6"
                                             "all"};
    std::vector<RegistryOperation> expected = resetOperations();
    const std::vector<RegistryOperation> rest = {
        set(HKLM, explorerValues, "RestrictRun", "1"),
        set(HKLM, kRunList + "\\", " 1", "X.EXE", 1),
        set(HKCU, explorerValues, "RestrictRun", "1"),
        set(HKCU, kRunList + "\\", " 1", "X.EXE", 1),
        set(HKLM, explorerValues, "RestrictRun", "0"),
        set(HKCU, explorerValues, "RestrictRun", "0"),
        set(HKLM, explorerValues, "RestrictRun", "0"),
        {Kind::DeleteKey, HKLM, kRunList, "", "", 0},
        set(HKCU, explorerValues, "RestrictRun", "0"),
        {Kind::DeleteKey, HKCU, kRunList, "", "", 0},
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(restrictionPlan(record), expected);
}

// Runs plans on a real registry store laid out like an installation's.
class AppliedPlanTest : public ::testing::Test {
protected:
    // Creates the layout the tests rely on: Explorer in both roots, Network and System only under
    // HKCU, so HKLM has no key for those options.
    AppliedPlanTest() {
        for (RegistryRoot root : {HKLM, HKCU}) mdlRegistry::createKey(store, root, kExplorer);
        mdlRegistry::createKey(store, HKCU, kNetwork);
        mdlRegistry::createKey(store, HKCU, kSystem);
    }

    std::optional<std::uint32_t> dword(RegistryRoot root, const std::string& key,
                                       const std::string& name) {
        // A missing value and a value of another type both give nullopt, so a flag stored as text
        // never passes for a DWORD.
        const auto data = mdlRegistry::queryValue(store, root, key, name);
        if (!data || data->type != mdlRegistry::REG_DWORD)
            return std::nullopt;
        return data->number;
    }
    // The list key's values as name=data, in order; "missing" when the key is gone.
    std::string list(RegistryRoot root) {
        const auto values = store.values(root, kRunList);
        // An absent key reads as "missing", while an existing key without values gives an empty
        // string, so the two outcomes stay apart.
        if (!values)
            return "missing";
        std::string out;
        for (const NamedRegistryValue& v : *values) out += "[" + v.name + "]=" + v.value.text + ";";
        return out;
    }

    // Members are built in declaration order. files needs dir's path, failing wraps files, and
    // store does all its file access through failing, so tests can count or fail those calls.
    fake::TempDirectory dir;
    LinuxFiles files{dir.path(), LinuxFiles::NewNames::AsGiven};
    fake::FailingFiles failing{files};
    HiveStore store{failing, text::upperCase};
};

struct AppliedCase {
    const char* what;
    std::vector<std::string> record;
    std::optional<std::uint32_t> restrictRun;  // in both roots afterwards
    std::string list;                          // in both roots afterwards
};

TEST_F(AppliedPlanTest, ProgramLinesDecideTheFlagAndTheListInBothRoots) {
    // With no program lines in the record, only the two suite programs are listed, numbered from
    // 1.
    const std::string suite = "[ 1]=HGSENTRY.EXE;[ 2]=HGCONSOLE.EXE;";
    // An all-programs line anywhere clears the flag to 0 and removes the list. Program lines alone
    // set 1 and list the record's programs, upper-cased, before the suite. With neither, the flag
    // keeps its value.
    const std::vector<AppliedCase> cases = {
        {"all programs after program lines",
         {"PROGRAM\xC6NOTEPAD.EXE",
          "PROGRAM\xC6\xC6"
          "ALL",
          "PROGRAM\xC6"
          "calc.exe"},
         0u,
         "missing"},
        {"all programs first",
         {"PROGRAM\xC6\xC6"
          "ALL",
          "PROGRAM\xC6NOTEPAD.EXE"},
         0u,
         "missing"},
        {"NOTEPAD.EXE and calc.exe",
         {"PROGRAM\xC6NOTEPAD.EXE",
          "PROGRAM\xC6"
          "calc.exe"},
         1u,
         "[ 1]=NOTEPAD.EXE;[ 2]=CALC.EXE;[ 3]=HGSENTRY.EXE;[ 4]=HGCONSOLE.EXE;"},
        // The flag keeps whatever it was before: 7, set below.
        {"neither",
         {"USER\xC6"
          "ann",
          "OPTION3\xC6HIDEALLICONS"},
         7u,
         suite},
        {"no record", {}, 7u, suite},
    };
    for (const AppliedCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (RegistryRoot root : {HKLM, HKCU}) {
            // Every case starts from flag 7 and a stale " 9" entry in both roots: the 7 shows
            // whether the plan touched the flag, and the stale entry must be gone in every
            // outcome.
            mdlRegistry::setKeyValue(store, root, kExplorer, "RestrictRun", "7", 4);
            // A list left from an earlier login never survives.
            mdlRegistry::createKey(store, root, kRunList);
            mdlRegistry::setKeyValue(store, root, kRunList, " 9", "OLD.EXE", 1);
        }
        ASSERT_TRUE(executePlan(store, restrictionPlan(c.record)));
        for (RegistryRoot root : {HKLM, HKCU}) {
            EXPECT_EQ(dword(root, kExplorer, "RestrictRun"), c.restrictRun);
            EXPECT_EQ(list(root), c.list);
        }
    }
}

TEST_F(AppliedPlanTest, OnlyTheRecordsOptionsAreOnAfterwards) {
    // NoDesktop and NoRun start on. NoDesktop must end at 0 through the resets, while NoRun is
    // reset and then turned on again by a record line.
    for (const char* name : {"NoDrives", "NoDesktop", "NoRun"}) {
        mdlRegistry::setKeyValue(store, HKCU, kExplorer, name, "1", 4);
    }
    ASSERT_TRUE(
        executePlan(store, restrictionPlan({"option3\xE6hidealldrives", "OPTION2\xC6STARTREMOVERUN",
                                            "OPTION\xC6NETWORKDISABLE"})));
    // The on-data "67108863" is stored as the DWORD 0x03FFFFFF. NoVirtMemPage reads 0 although it
    // was never set, because the reset writes it.
    EXPECT_EQ(dword(HKCU, kExplorer, "NoDrives"), 0x03FFFFFFu);
    EXPECT_EQ(dword(HKCU, kExplorer, "NoRun"), 1u);
    // NETWORKDISABLE under the control-panel prefix turns on NoNetSetup, which lives in the
    // Network key.
    EXPECT_EQ(dword(HKCU, kNetwork, "NoNetSetup"), 1u);
    EXPECT_EQ(dword(HKCU, kExplorer, "NoDesktop"), 0u);
    EXPECT_EQ(dword(HKCU, kSystem, "NoVirtMemPage"), 0u);
}

// A restriction whose key is missing is not applied, and that is a failure like a failed write;
// a reset that finds no key leaves nothing on and is none. No key is ever created for a value.
TEST_F(AppliedPlanTest, AMissingKeyFailsTheRestrictionsThatGoIntoIt) {
    struct Case {
        const char* what;
        RegistryRoot root;
        const std::string* key;
        std::vector<std::string> record;
        const char* failure;  // "" when the plan succeeds
    };
    // A case fails only when an option that is on goes into a key absent under HKCU. Resets into a
    // missing key are skipped without error, and HKLM gets no option values at all.
    const Case cases[] = {
        {"HKLM has no System or Network key: options write only HKCU",
         HKLM,
         &kSystem,
         {"OPTION\xC6"
          "DISPLAYDISABLE",
          "OPTION\xC6NETWORKDISABLE"},
         ""},
        {"no HKCU System key, an option of it on",
         HKCU,
         &kSystem,
         {"OPTION3\xC6HIDEALLDRIVES",
          "OPTION\xC6"
          "DISPLAYDISABLE"},
         "open key "
         "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System: "
         "no such key, so NoDispCPL is not applied"},
        {"no HKCU System key, none of its options on",
         HKCU,
         &kSystem,
         {"OPTION3\xC6HIDEALLDRIVES"},
         ""},
        {"no HKCU Network key, an option of it on",
         HKCU,
         &kNetwork,
         {"OPTION3\xC6"
          "DONTSHOWENTIRENET"},
         "open key "
         "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Network: "
         "no such key, so NoEntireNetwork is not applied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whether the key existed is recorded so that only a key the fixture made is recreated,
        // keeping HKLM without System for the later cases.
        const bool existed = store.keyExists(c.root, *c.key);
        mdlRegistry::deleteKey(store, c.root, *c.key);
        const Status applied = executePlan(store, restrictionPlan(c.record));
        // An empty failure text marks a case that must succeed.
        if (*c.failure == '\0') {
            EXPECT_TRUE(applied) << applied.error().message;
        } else {
            ASSERT_FALSE(applied);
            EXPECT_EQ(applied.error().message, c.failure);
        }
        // Checked in every case: neither the failed set nor a skipped reset creates the deleted
        // key.
        EXPECT_FALSE(store.keyExists(c.root, *c.key));
        if (existed)
            mdlRegistry::createKey(store, c.root, *c.key);
    }
    // The Explorer keys are never missing here: making the list keys makes them on the way.
    for (RegistryRoot root : {HKLM, HKCU}) mdlRegistry::deleteKey(store, root, kExplorer);
    EXPECT_TRUE(executePlan(store, restrictionPlan({"PROGRAM\xC6NOTEPAD.EXE"})));
    EXPECT_EQ(dword(HKLM, kExplorer, "RestrictRun"), 1u);
    EXPECT_EQ(dword(HKCU, kExplorer, "RestrictRun"), 1u);
}

// The lab group of the sample data: every operation of its plan, from one read and one write of
// each hive.
TEST_F(AppliedPlanTest, APlanIsOneWritePerHive) {
    const std::vector<std::string> lab = {
        "OPTION3\xC6HIDEALLDRIVES",
        "OPTION\xC6"
        "DISPLAYDISABLE",
        "OPTION\xC6SYSTEMHIDEDEVICE",
        "USER\xC6"
        "alice",
        "PROGRAM\xC6NOTEPAD.EXE",
        "PROGRAM\xC6xterm",
    };
    // Counting starts here because the fixture's own setup already wrote the hives.
    const int writesBefore = failing.calls(fake::FailingFiles::Operation::WriteAll);
    ASSERT_TRUE(executePlan(store, restrictionPlan(lab)));
    // The whole plan, dozens of operations, reaches disk as exactly two whole-file writes, one per
    // hive.
    EXPECT_EQ(failing.calls(fake::FailingFiles::Operation::WriteAll) - writesBefore, 2);
    EXPECT_EQ(dword(HKCU, kSystem, "NoDevMgrPage"), 1u);
    // Program names are upper-cased, so xterm is listed as XTERM.
    EXPECT_EQ(list(HKLM), "[ 1]=NOTEPAD.EXE;[ 2]=XTERM;[ 3]=HGSENTRY.EXE;[ 4]=HGCONSOLE.EXE;");
}

// A full disk, an unreadable hive: the plan fails as a whole and the registry is as it was, so
// no restriction of an earlier login is half undone.
TEST_F(AppliedPlanTest, AFailedPlanChangesNothing) {
    const std::vector<std::string> record = {"OPTION2\xC6STARTREMOVERUN", "PROGRAM\xC6X.EXE"};
    // Seeds a state with NoDrives on and snapshots both hive files, which each failed plan must
    // leave byte for byte.
    ASSERT_TRUE(executePlan(store, restrictionPlan({"OPTION3\xC6HIDEALLDRIVES"})));
    const std::string hklm = dir.readFile("registry/HKEY_LOCAL_MACHINE.reg");
    const std::string hkcu = dir.readFile("registry/HKEY_CURRENT_USER.reg");
    struct Case {
        const char* what;
        fake::FailingFiles::Failure failure;
    } cases[] = {
        {"disk full", {fake::FailingFiles::Operation::WriteAll, "", 0, ENOSPC, 3}},
        {"current-user hive unreadable",
         {fake::FailingFiles::Operation::ReadAll, "\\registry\\HKEY_CURRENT_USER.reg", 0, EIO,
          std::nullopt}},
        {"rename refused", {fake::FailingFiles::Operation::Rename, "", 1, EIO, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fail arms one injected failure. clear removes it before the comparisons, so reading the
        // hives back cannot fail and the next case starts clean.
        failing.fail(c.failure);
        EXPECT_FALSE(executePlan(store, restrictionPlan(record)));
        failing.clear();
        EXPECT_EQ(dir.readFile("registry/HKEY_LOCAL_MACHINE.reg"), hklm);
        EXPECT_EQ(dir.readFile("registry/HKEY_CURRENT_USER.reg"), hkcu);
        // Beyond the files, the store still reports the earlier NoDrives value, so the failed plan
        // left no change visible through it either.
        EXPECT_EQ(dword(HKCU, kExplorer, "NoDrives"), 0x03FFFFFFu);
    }
}

}  // namespace
}  // namespace hg
