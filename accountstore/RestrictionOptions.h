// RestrictionOptions: the 30 option keyword lines of groups.ini and the policy value each one sets,
// and the policy keys those values and the allowed-program list are written into.
//
// One table holds, per option, its family, its keyword line (code page 1252, "Æ" = 0xC6), the
// console check box that sets it, and the registry value the locker writes when it is on, so no
// second list can drift from it. Within a family the rows are in the order the family's editor
// writes its lines. A second table holds the policy keys: the option table names its values' keys
// from it, the restriction plan writes into them, the desktops' reader reads them, and the
// package's set-up script (packaging/debian/postinst) creates the same keys, which
// tests/sentry/test_package_hives.cpp checks.
#pragma once

#include <span>
#include <string_view>

namespace hg {

enum class OptionFamily { ControlPanel, StartMenu, Other };

// The policy keys: the three the options write to, and the allowed-program list.
enum class PolicyKey { Explorer, Network, System, RunList };

struct PolicyKeyRow {
    PolicyKey key;
    std::string_view path;  // relative to the root
    bool inLocalMachine;    // written in HKEY_LOCAL_MACHINE too, not only in HKEY_CURRENT_USER
};

struct RestrictionOption {
    OptionFamily family;
    std::string_view keywordLine;  // "OPTION\xC6" "DISPLAYDISABLE"
    std::string_view checkBox;     // "displayDisable"
    PolicyKey key;
    std::string_view valueName;   // "NoDispCPL"
    std::string_view dataWhenOn;  // REG_DWORD data in decimal: "67108863" for NoDrives, else "1"
};

// All 30 rows: ControlPanel, then StartMenu, then Other, each in its editor's order.
std::span<const RestrictionOption> restrictionOptions();
// The rows of one family, in its editor's order.
std::span<const RestrictionOption> optionsOf(OptionFamily family);
// The 30 rows in the order the locker resets their values to 0 before applying a group.
std::span<const RestrictionOption* const> policyResetOrder();

// The row whose keyword line equals the line ignoring case; nullptr when none does.
const RestrictionOption* findOption(std::string_view line);

// "OPTION\xC6", "OPTION2", "OPTION3": the first seven characters of a family's lines.
std::string_view familyPrefix(OptionFamily family);
// Every policy key, in the order of PolicyKey.
std::span<const PolicyKeyRow> policyKeys();
// The key path, e.g. "Software\Microsoft\Windows\CurrentVersion\Policies\Explorer".
std::string_view policyKeyPath(PolicyKey key);

}  // namespace hg
