/*
 * Carries policy settings onto disk for the desktops to enforce. apply opens the policy tree,
 * creates its directories, writes the dconf profile once, writes or removes each lockdown file
 * built from the rows in force, compiles the dconf database, and finally makes the hidden menu
 * overrides match the wanted set. A failing step returns at once, so the steps after it are not
 * done. run starts external programs without a shell and folds their error output into the
 * failure. When the allowed-program list is in force, entriesOutsideList and
 * applicationSourcesFromEnvironment supply the system menu entries that must also be hidden.
 */
#include "platform/policy/DesktopPolicy.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <utility>

#include "platform/core/UniqueFd.h"
#include "platform/policy/PolicyTree.h"

// The process environment is passed to posix_spawnp, so the started program inherits the same
// variables, including the PATH searched for a bare name such as "dconf".
extern char** environ;

namespace hg::policy {
namespace fs = std::filesystem;

namespace {

// Sits beside the database in the same dconf directory, so the final rename stays within one
// directory; the part after the last slash is the name dconf is told to write.
constexpr std::string_view kDatabaseTemp = "dconf/.hallgard.tmp";

// A larger "desktop entry" is no menu entry; it is left alone rather than read whole.
constexpr std::uintmax_t kLargestEntry = 1 << 20;

// Every error built in this file has kind Failed, so callers never mistake it for NotFound.
IoError failure(std::string message) {
    return IoError{IoError::Kind::Failed, std::move(message)};
}

// "dconf/hallgard.d/hallgard" gives "dconf/hallgard.d"; a path without a slash gives the empty
// string.
std::string parentOf(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(relative.substr(0, slash));
}

// Removes the file when it is there, making the removal durable.
Status removeIfPresent(PolicyTree& tree, std::string_view relative) {
    // A NotFound from exists counts as nothing to remove; any other error is returned.
    const Expected<bool> present = tree.exists(relative);
    if (!present)
        return present.error().kind == IoError::Kind::NotFound ? success()
                                                               : Status(present.error());
    if (!*present)
        return success();
    if (Status removed = tree.remove(relative); !removed)
        return removed;
    // The parent is synced because the unlink is a change to the directory; this sync is what
    // makes the removal survive a crash.
    return tree.syncDirectory(parentOf(relative));
}

// A descriptor the started program finds at `target` (/proc/self/fd/<target>).
struct Inherited {
    int source;
    // The number the child sees the copy under. It must differ from every source still to be
    // copied and from 2, because the dup2 actions run in order.
    int target;
};

// Runs the program without a shell and waits; its error output goes into the message.
Status run(const std::vector<std::string>& argv, const std::vector<Inherited>& inherited = {}) {
    // Only standard error is piped, and standard output stays as this process has it. O_CLOEXEC
    // keeps both pipe ends out of the child except the copy placed on descriptor 2.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return failure(argv[0] + ": pipe: " + std::strerror(errno));
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end becomes the child's standard error before the inherited descriptors are
    // placed, since file actions run in the order they are added.
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
    // dup2 to another number leaves the copy open across exec, unlike the close-on-exec source.
    for (const Inherited& fd : inherited)
        posix_spawn_file_actions_adddup2(&actions, fd.source, fd.target);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    (void)writeEnd.close();
    if (spawned != 0)
        return failure(argv[0] + ": cannot be started: " + std::strerror(spawned));
    std::string said;
    char buffer[512];
    // The loop reads to end of file even after keeping about the first 4 KiB (at most 4096 bytes
    // plus one chunk), so a talkative child never blocks on a full pipe. EINTR retries the read;
    // any other error stops reading.
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) {
            if (said.size() < 4096)
                said.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    int status = 0;
    // Retried on EINTR so a signal cannot leave the child unreaped; any other error fails with its
    // message.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return failure(argv[0] + ": waitpid: " + std::strerror(errno));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return success();
    // Gives e.g. "dconf compile failed (exit status 1): <error text>"; a child ended by a signal
    // gets no exit-status part. argv must hold at least two words, since argv[1] is read here.
    std::string message = argv[0] + " " + argv[1] + " failed";
    if (WIFEXITED(status))
        message += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    // Trailing newlines, carriage returns and spaces are dropped so the message ends on the error
    // text itself.
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
        said.pop_back();
    if (!said.empty())
        message += ": " + said;
    return failure(message);
}

// `dconf compile` into a temporary file, made durable, renamed over the database. dconf reaches
// our directories through descriptors opened without following links, never by their paths.
Status compileDatabase(PolicyTree& tree, const BridgeLayout& layout) {
    // Both directories are opened before anything is started, so a missing one leaves the old
    // database untouched.
    Expected<UniqueFd> dconfDirectory = tree.openDirectory(parentOf(kDatabasePath));
    if (!dconfDirectory)
        return dconfDirectory.error();
    Expected<UniqueFd> keyfiles = tree.openDirectory(kKeyfileDirectory);
    if (!keyfiles)
        return keyfiles.error();
    // A temporary left by an earlier run is removed first; the call returns that removal's status
    // if it fails.
    if (Status cleared = tree.remove(kDatabaseTemp); !cleared)
        return cleared;
    // Numbers above every descriptor that the program's own actions use.
    const int output = std::max({dconfDirectory->get(), keyfiles->get(), 2}) + 1;
    const int input = output + 1;
    const std::string temporaryName(kDatabaseTemp.substr(kDatabaseTemp.rfind('/') + 1));
    Status status = run({layout.dconfProgram, "compile",
                         "/proc/self/fd/" + std::to_string(output) + "/" + temporaryName,
                         "/proc/self/fd/" + std::to_string(input)},
                        {{dconfDirectory->get(), output}, {keyfiles->get(), input}});
    // The temporary is synced before the rename, so the file that takes the database's name is
    // complete on disk.
    if (status)
        status = tree.syncFile(kDatabaseTemp);
    if (status)
        status = tree.rename(kDatabaseTemp, kDatabasePath);
    // On any failure the temporary is removed, ignoring that removal's own status, and the first
    // error is returned; the old database stays in place.
    if (!status) {
        (void)tree.remove(kDatabaseTemp);
        return status;
    }
    // The directory sync makes the rename itself durable.
    return tree.syncDirectory(parentOf(kDatabasePath));
}

// The hidden-entry overrides: exactly `wanted`, every other .desktop file of ours removed.
Status replaceHiddenEntries(PolicyTree& tree, const std::set<std::string>& wanted) {
    // Any .desktop name of ours that is not wanted is removed first; the model's name .hidden does
    // not end in .desktop, so this sweep leaves it.
    const Expected<std::vector<std::string>> names = tree.list(kApplicationsDirectory);
    if (!names)
        return names.error();
    const std::string prefix = std::string(kApplicationsDirectory) + "/";
    for (const std::string& name : *names) {
        if (name.ends_with(".desktop") && !wanted.contains(name)) {
            if (Status removed = tree.remove(prefix + name); !removed)
                return removed;
        }
    }
    // Every override is a second name of one durable copy: a link costs no fsync of its own.
    const std::string model = prefix + ".hidden";
    // The model is written before any link, so each new override gets the full hidden text.
    if (Status s = tree.replace(model, hiddenEntry()); !s)
        return s;
    for (const std::string& name : wanted) {
        const std::string relative = prefix + name;
        const Expected<std::string> current = tree.read(relative);
        // An override that already holds the hidden text is skipped, whether it is a link or a
        // copy; a read error other than NotFound stops the whole step.
        if (current && *current == hiddenEntry())
            continue;
        if (!current && current.error().kind != IoError::Kind::NotFound)
            return current.error();
        if (Status linked = tree.linkOver(model, relative); !linked)
            return linked;
    }
    // One directory sync at the end covers every removal and link made above.
    return tree.syncDirectory(kApplicationsDirectory);
}

}  // namespace

// Allowed programs are reduced to their keys, so "C:\Apps\Tool.exe" and "tool" both match an entry
// whose Exec starts with /opt/bin/tool.
std::vector<std::string> entriesOutsideList(const std::vector<std::string>& dataDirectories,
                                            const std::vector<std::string>& allowedPrograms) {
    std::set<std::string> allowed;
    for (const std::string& program : allowedPrograms) allowed.insert(programKey(program));
    std::set<std::string> decided;
    std::vector<std::string> outside;
    for (const std::string& directory : dataDirectories) {
        const fs::path applications = fs::path(directory) / "applications";
        // ec is shared by the walk and the checks below; a missing or unreadable applications
        // directory sets it and ends the walk for that directory, while permission-denied
        // subdirectories are skipped.
        std::error_code ec;
        for (fs::recursive_directory_iterator
                 it(applications, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            // Only regular .desktop files of at most kLargestEntry bytes are considered; others
            // are passed over before their ID is recorded, so they claim no ID.
            if (path.extension() != ".desktop" || !it->is_regular_file(ec) ||
                it->file_size(ec) > kLargestEntry)
                continue;
            // The ID is the path under applications with slashes turned into dashes:
            // kde4/editor.desktop gives "kde4-editor.desktop".
            std::string id = path.lexically_relative(applications).string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The first directory to hold an ID decides it even when its entry is hidden or not an
            // application, so a later file with the same ID is never read.
            if (!decided.insert(id).second)
                continue;
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            if (outsideList(readEntry(bytes), allowed))
                outside.push_back(id);
        }
    }
    // Sorted so that the result does not depend on the order in which a walk meets files.
    std::sort(outside.begin(), outside.end());
    return outside;
}

DesktopPolicyBridge::DesktopPolicyBridge(BridgeLayout layout) : layout_(std::move(layout)) {}

Status DesktopPolicyBridge::apply(const PolicySettings& settings) {
    Expected<PolicyTree> opened = PolicyTree::open(layout_.policyDirectory, true);
    if (!opened)
        return opened.error();
    PolicyTree& tree = *opened;
    // Every directory is created before any file is written, so each replace finds its parent.
    for (std::string_view directory : kPolicyDirectories) {
        if (Status made = tree.makeDirectories(directory); !made)
            return made;
    }

    // The profile is written once and then left as it is (an administrator may have widened it).
    const Expected<std::string> profile = tree.read(kProfilePath);
    // A read error other than NotFound aborts rather than overwrite a profile that could not be
    // read; only a missing profile is written, with file-db set to the database's full path.
    if (!profile && profile.error().kind != IoError::Kind::NotFound)
        return profile.error();
    if (!profile) {
        if (Status written = tree.replace(kProfilePath, dconfProfile(tree.path(kDatabasePath)));
            !written)
            return written;
    }

    // Pointers into the static table, valid for as long as the program runs.
    const std::vector<const DesktopSetting*> rows = settingsInForce(settings);
    for (const LockdownFile& file : lockdownFiles(rows)) {
        // Removable files with empty content are deleted; those are the KDE files and kioskrc when
        // none of their rows is in force. The dconf keyfile and locks are never removable, so they
        // are always written, even when empty.
        const Status written = file.removable && file.bytes.empty()
                                   ? removeIfPresent(tree, file.path)
                                   : tree.replace(file.path, file.bytes);
        if (!written)
            return written;
    }
    // Compiled only after the keyfile and locks are written, so the database reflects this call's
    // rows.
    if (Status s = compileDatabase(tree, layout_); !s)
        return s;

    std::vector<std::string> names = hiddenByName(rows);
    std::set<std::string> hidden(names.begin(), names.end());
    // Entries outside the allowed list join the named ones only while the list is in force; the
    // set keeps each ID once.
    if (settings.restrictRun) {
        for (std::string& id :
             entriesOutsideList(layout_.applicationSources, settings.allowedPrograms))
            hidden.insert(std::move(id));
    }
    // Overrides left by an earlier apply that are no longer wanted are removed here, so clear
    // leaves none.
    return replaceHiddenEntries(tree, hidden);
}

std::vector<std::string> applicationSourcesFromEnvironment(const std::string& policyDirectory) {
    // An unset or empty XDG_DATA_DIRS falls back to the default list. Entries are split on ':' and
    // empty ones skipped, so "/usr/share/::/opt/data" gives two. An entry that resolves, after
    // weakly_canonical, to <policyDirectory>/data is dropped, so the policy tree's own data
    // directory is never scanned as a source.
    const char* variable = std::getenv("XDG_DATA_DIRS");
    std::string_view list =
        variable != nullptr && *variable != '\0' ? variable : "/usr/local/share/:/usr/share/";
    std::error_code ec;
    const fs::path ours = fs::weakly_canonical(fs::path(policyDirectory) / "data", ec);
    std::vector<std::string> sources;
    while (!list.empty()) {
        const std::size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        if (entry.empty())
            continue;
        if (fs::weakly_canonical(fs::path(entry), ec) == ours)
            continue;
        sources.emplace_back(entry);
    }
    return sources;
}

}  // namespace hg::policy
