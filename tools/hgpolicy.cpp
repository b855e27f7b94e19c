// hgpolicy: the policy values of the registry store, put into the Linux desktops' own lockdown.
//
//   hgpolicy [--appdir DIR] show|apply|clear
//   hgpolicy --help | --version
//
// show prints each policy value, its state and what it becomes on each desktop; apply makes the
// policy directory (DIR/policy) hold exactly the current state (dconf database and locks, KDE and
// Xfce kiosk files, hidden menu entries); clear lifts every lock and restriction and keeps the
// dconf profile. Menu entries are looked for in the directories of XDG_DATA_DIRS other than our
// own. Without --appdir the store is that of the directory hgpolicy lives in. A registry store that
// is missing or damaged applies nothing and says so. Exit status: 0 done, 1 failed (stderr says
// what), 2 usage error.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "accountstore/Text.h"
#include "keeper/Installation.h"
#include "platform/core/HiveStore.h"
#include "platform/core/LinuxFiles.h"
#include "platform/policy/DesktopPolicy.h"
#include "policybridge/DesktopPolicyValues.h"
#include "tools/ToolCli.h"

namespace {

constexpr hg::cli::ToolInfo kTool{
    "hgpolicy",
    "usage: hgpolicy [--appdir DIR] show|apply|clear\n"
    "       hgpolicy --help | --version",
    "Puts the policy values of the registry store into the Linux desktops' own lockdown, in\n"
    "policy/ of the application directory (or of --appdir DIR).\n"
    "  show   each policy value, whether it is on, and what it becomes on each desktop\n"
    "  apply  makes the lockdown hold exactly what the registry store says now\n"
    "  clear  lifts every lock and restriction\n"
    "Exit status: 0 done, 1 failed (stderr says what), 2 a usage error."};

int fail(const std::string& what) {
    std::fprintf(stderr, "hgpolicy: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> given;
    std::optional<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (hg::cli::takeAppDirectory(argc, argv, i, given))
            continue;
        if ((arg == "show" || arg == "apply" || arg == "clear") && !command) {
            command = std::string(arg);
        } else if (arg == "--help") {
            return hg::cli::printHelp(kTool);
        } else if (arg == "--version") {
            return hg::cli::printVersion(kTool);
        } else {
            return hg::cli::usageError(kTool, "unexpected argument \"" + std::string(arg) + "\"");
        }
    }
    if (!command)
        return hg::cli::usageError(kTool, "no action given");
    const hg::Expected<std::string> directory = hg::cli::applicationDirectory(kTool, given);
    if (!directory)
        return fail(directory.error().message);

    if (*command != "show") {
        if (const auto refusal = hg::keeper::directChangeRefusal(*directory, "hgpolicy")) {
            std::fprintf(stderr, "%s\n", refusal->c_str());
            return 3;
        }
    }
    const std::string policyDirectory = *directory + "/policy";
    hg::policy::DesktopPolicyBridge bridge(
        {policyDirectory, hg::policy::applicationSourcesFromEnvironment(policyDirectory)});
    if (*command == "clear") {
        const hg::Status cleared = bridge.clear();
        return cleared ? 0 : fail(cleared.error().message + "; the restrictions may still hold");
    }

    hg::LinuxFiles files(*directory);
    const hg::HiveStore registry(files, hg::text::upperCase);
    const auto settings = hg::readDesktopPolicy(registry);
    if (!settings)
        return fail(settings.error() + "; nothing applied");
    if (*command == "show") {
        const std::string report = hg::text::cp1252ToUtf8(hg::policy::showPolicy(*settings));
        std::fwrite(report.data(), 1, report.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const hg::Status applied = bridge.apply(*settings);
    return applied ? 0
                   : fail(applied.error().message + "; the desktop restrictions are incomplete");
}
