// hgrunonce: runs, once, each command held in HKEY_LOCAL_MACHINE
// "Software\Microsoft\Windows\CurrentVersion\RunOnce" of an application directory's registry store.
//
//   hgrunonce [--appdir DIR]
//   hgrunonce --help | --version
//
// Meant for the start of an X session, before the desktop: it brings the locker back through the
// start-up entry the locker wrote. Each value is deleted first, then its command is started as the
// platform starts the suite's command lines (no shell), not waited for. A value another runner
// deleted first is left to that runner. When a value cannot be deleted its command still runs: a
// locker that fails to come back would leave the machine open. Without --appdir the store is that
// of the directory hgrunonce lives in. Run as root it runs nothing from a hive that anyone but root
// and the suite's own user could have written (keeper/TrustedHive.h): a planted hive must never run
// commands as root. Exit status: 0 all started, 1 something failed (stderr says what), 2 usage
// error, 3 refused.

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accountstore/Text.h"
#include "accountstore/mdlRegistry.h"
#include "keeper/Installation.h"
#include "keeper/TrustedHive.h"
#include "platform/core/CommandLine.h"
#include "platform/core/HiveStore.h"
#include "platform/core/LinuxFiles.h"
#include "tools/ToolCli.h"

namespace {

constexpr std::string_view kRunOnceKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr hg::cli::ToolInfo kTool{
    "hgrunonce",
    "usage: hgrunonce [--appdir DIR]\n"
    "       hgrunonce --help | --version",
    "Runs, once, each command held in HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\n"
    "of the registry store (of the application directory, or of --appdir DIR): each value is\n"
    "deleted, then its command started without a shell and not waited for. The X session runs it\n"
    "before the desktop, so the locker comes back through its start-up entry.\n"
    "Run as root, it refuses a hive that anyone but root and the suite's own user could have\n"
    "written.\n"
    "Exit status: 0 all started, 1 something failed (stderr says what), 2 a usage error, 3 "
    "refused."};

void complain(const std::string& what) {
    std::fprintf(stderr, "hgrunonce: %s\n", what.c_str());
}

// Starts one value's command; false when it could not be started.
bool runValue(const hg::NamedRegistryValue& entry, const hg::CommandContext& context) {
    const std::string shownName =
        entry.name.empty() ? std::string("(Default)") : hg::text::cp1252ToUtf8(entry.name);
    if (entry.value.type != hg::RegistryValue::Type::String) {
        complain("value \"" + shownName + "\" holds no command line; deleted, nothing run");
        return false;
    }
    const std::optional<std::vector<std::string>> argv =
        hg::programForCommand(entry.value.text, context);
    if (!argv) {
        complain("value \"" + shownName + "\" holds an empty command line");
        return false;
    }
    const hg::Status started = hg::spawnDetached(*argv);
    if (!started) {
        complain("value \"" + shownName + "\": cannot " + started.error().message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (hg::cli::takeAppDirectory(argc, argv, i, given))
            continue;
        if (arg == "--help") {
            return hg::cli::printHelp(kTool);
        } else if (arg == "--version") {
            return hg::cli::printVersion(kTool);
        } else {
            return hg::cli::usageError(kTool, "unexpected argument \"" + std::string(arg) + "\"");
        }
    }
    const hg::Expected<std::string> directory = hg::cli::applicationDirectory(kTool, given);
    if (!directory) {
        complain(directory.error().message);
        return 1;
    }

    // On an installed system the entries are the keeper's to write and root's to run: a session
    // user can neither take one nor plant one.
    if (const auto refusal = hg::keeper::directChangeRefusal(*directory, "hgrunonce")) {
        std::fprintf(stderr, "%s\n", refusal->c_str());
        return 3;
    }
    // The hive is read through these files, so the name checked below is the name read.
    hg::LinuxFiles hiveFiles(*directory, hg::LinuxFiles::NewNames::AsGiven);
    hg::HiveStore store(hiveFiles, hg::text::upperCase);
    if (::geteuid() == 0) {
        const std::string hive = hiveFiles.resolve("\\registry\\HKEY_LOCAL_MACHINE.reg");
        if (const auto untrusted = hg::keeper::untrustedHive(*directory, hive)) {
            complain("refused: root runs no command from this registry store: " + *untrusted);
            return 3;
        }
    }
    const hg::LinuxFiles files(*directory);
    // Commands name the application directory the way the suite wrote it: in code page 1252.
    auto converted = hg::text::utf8ToCp1252(*directory);
    const std::string suiteDirectory = converted ? *converted : *directory;
    const hg::CommandContext context{suiteDirectory, files, store};

    const auto entries = store.values(hg::RegistryRoot::LocalMachine, kRunOnceKey);
    if (!entries)
        return 0;  // no key: nothing to run
    int status = 0;
    for (const hg::NamedRegistryValue& entry : *entries) {
        const hg::Status deleted =
            store.deleteValue(hg::RegistryRoot::LocalMachine, kRunOnceKey, entry.name);
        if (!deleted && deleted.error().kind == hg::IoError::Kind::NotFound)
            continue;  // another runner took it
        if (!deleted) {
            complain("cannot delete a value before running it: " + deleted.error().message);
            status = 1;
        }
        if (!runValue(entry, context))
            status = 1;
    }
    return status;
}
