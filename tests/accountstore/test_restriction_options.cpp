/*
 * Checks the restriction-option table against fixed expectations. It covers the table's size and
 * split by family, the uniqueness of keyword lines, check boxes and value names, each row's family
 * prefix and on-data, and the policy key paths. It also checks which keys are written in the
 * local-machine root, the key each sampled value goes into, the exact reset order and how
 * findOption matches a keyword line. The tests only read the tables returned by
 * restrictionOptions, optionsOf, policyKeys and policyResetOrder, so they can run in any order.
 */
#include "accountstore/RestrictionOptions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace hg {
namespace {

TEST(RestrictionOptions, TheTableHoldsEachOptionOnceInEditorOrder) {
    const auto all = restrictionOptions();
    // Stopping here on a wrong count matters, because the set sizes below and the front and back
    // spot checks assume exactly 30 rows; the family counts 19, 5 and 6 add up to that 30.
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(optionsOf(OptionFamily::ControlPanel).size(), 19u);
    EXPECT_EQ(optionsOf(OptionFamily::StartMenu).size(), 5u);
    EXPECT_EQ(optionsOf(OptionFamily::Other).size(), 6u);

    // Sets collapse duplicates, so each size checked after the loop drops below 30 as soon as two
    // rows share a keyword line, a check box or a value name.
    std::set<std::string_view> keywords, boxes, values;
    for (const auto& o : all) {
        keywords.insert(o.keywordLine);
        boxes.insert(o.checkBox);
        values.insert(o.valueName);
        // Only the first 7 bytes are compared: for a control-panel row they are "OPTION" and the
        // separator byte, for a start-menu row "OPTION2", so familyPrefix must give exactly those
        // 7 bytes.
        EXPECT_EQ(o.keywordLine.substr(0, 7), familyPrefix(o.family)) << o.keywordLine;
        // NoDrives is the one row whose on-data is "67108863"; every other row turns its value on
        // with "1".
        EXPECT_EQ(o.dataWhenOn, o.valueName == "NoDrives" ? "67108863" : "1") << o.valueName;
    }
    EXPECT_EQ(keywords.size(), 30u);
    EXPECT_EQ(boxes.size(), 30u);
    EXPECT_EQ(values.size(), 30u);

    // Spot checks of each family's first and last row, and of the three keys.
    const auto cp = optionsOf(OptionFamily::ControlPanel);
    // The literal is split because a hex escape runs on through any following hex digits, and "D"
    // is one; in one piece the escape would not end after the separator byte.
    EXPECT_EQ(cp.front().keywordLine,
              "OPTION\xC6"
              "DISPLAYDISABLE");
    EXPECT_EQ(cp.front().checkBox, "displayDisable");
    EXPECT_EQ(cp.back().keywordLine, "OPTION\xC6SYSTEMHIDEVM");
    EXPECT_EQ(cp.back().valueName, "NoVirtMemPage");
    EXPECT_EQ(optionsOf(OptionFamily::StartMenu).back().keywordLine,
              "OPTION2\xC6STARTDISABLESHUTDOWN");
    EXPECT_EQ(optionsOf(OptionFamily::Other).front().valueName, "NoDrives");
    EXPECT_EQ(optionsOf(OptionFamily::Other).back().checkBox, "dontSaveSettings");

    EXPECT_EQ(policyKeyPath(PolicyKey::Explorer),
              "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
    EXPECT_EQ(policyKeyPath(PolicyKey::Network),
              "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Network");
    EXPECT_EQ(policyKeyPath(PolicyKey::System),
              "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
    EXPECT_EQ(policyKeyPath(PolicyKey::RunList),
              "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\RestrictRun");
    // Only RestrictRun and the list are written in both roots.
    std::vector<PolicyKey> inBoth;
    // Rows are gathered in policyKeys order, so the comparison also requires Explorer before
    // RunList and no other key among the flagged ones.
    for (const PolicyKeyRow& row : policyKeys()) {
        if (row.inLocalMachine)
            inBoth.push_back(row.key);
    }
    EXPECT_EQ(inBoth, (std::vector<PolicyKey>{PolicyKey::Explorer, PolicyKey::RunList}));
}

TEST(RestrictionOptions, KeyOfEachValue) {
    struct Case {
        const char* value;
        PolicyKey key;
    };
    const Case cases[] = {
        {"NoDrives", PolicyKey::Explorer},       {"NoNetHood", PolicyKey::Explorer},
        {"NoEntireNetwork", PolicyKey::Network}, {"NoWorkgroupContents", PolicyKey::Network},
        {"NoNetSetup", PolicyKey::Network},      {"NoNetSetupSecurityPage", PolicyKey::Network},
        {"NoPrinterTabs", PolicyKey::Explorer},  {"NoDeletePrinter", PolicyKey::Explorer},
        {"NoClose", PolicyKey::Explorer},        {"NoDispCPL", PolicyKey::System},
        {"NoDevMgrPage", PolicyKey::System},     {"NoConfigPage", PolicyKey::System},
    };
    for (const auto& c : cases) {
        bool found = false;
        for (const auto& o : restrictionOptions()) {
            if (o.valueName == c.value) {
                found = true;
                // Every row carrying the value name is checked, not just the first, and found
                // turns a name absent from the table into a failure instead of a silent pass.
                EXPECT_EQ(o.key, c.key) << c.value;
            }
        }
        EXPECT_TRUE(found) << c.value;
    }
}

TEST(RestrictionOptions, ResetOrderNamesEveryRowOnce) {
    const char* expected[] = {
        "NoDrives",
        "NoNetHood",
        "NoEntireNetwork",
        "NoNetSetup",
        "NoNetSetupIDPage",
        "NoNetSetupSecurityPage",
        "NoWorkgroupContents",
        "NoDesktop",
        "NoSaveSettings",
        "NoSetFolders",
        "NoSetTaskbar",
        "NoRun",
        "NoFind",
        "NoClose",
        "NoDispCPL",
        "NoDispBackgroundPage",
        "NoDispScrSavPage",
        "NoDispAppearancePage",
        "NoDispSettingsPage",
        "NoSecCPL",
        "NoPwdPage",
        "NoAdminPage",
        "NoProfilePage",
        "NoAddPrinter",
        "NoDeletePrinter",
        "NoPrinterTabs",
        "NoConfigPage",
        "NoDevMgrPage",
        "NoFileSysPage",
        "NoVirtMemPage",
    };
    const auto order = policyResetOrder();
    // The size is asserted first so the loop never indexes past the end of expected; since the 30
    // listed names are distinct, matching every position makes the order a permutation of the
    // table's value names.
    ASSERT_EQ(order.size(), std::size(expected));
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->valueName, expected[i]);
}

TEST(RestrictionOptions, FindOptionIgnoresCaseAndNothingElse) {
    // A lower-case keyword with the lower-case form of the separator byte still finds the NoDrives
    // row, so matching folds case across the whole line.
    const RestrictionOption* drives = findOption("option3\xE6hidealldrives");
    ASSERT_NE(drives, nullptr);
    EXPECT_EQ(drives->valueName, "NoDrives");
    // A trailing space, the same word under the start-menu prefix, and the empty string each find
    // nothing: apart from case, the whole line must match.
    EXPECT_EQ(findOption("OPTION3\xC6HIDEALLDRIVES "), nullptr);
    EXPECT_EQ(findOption("OPTION2\xC6HIDEALLDRIVES"), nullptr);
    EXPECT_EQ(findOption(""), nullptr);
}

}  // namespace
}  // namespace hg
