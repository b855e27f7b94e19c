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

#include "platform/core/LinuxFiles.h"
#include "platform/core/UniqueFd.h"

extern char** environ;

namespace hg::policy {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDatabaseTemp = "dconf/.hallgard.tmp";

// A larger "desktop entry" is no menu entry; it is left alone rather than read whole.
constexpr std::uintmax_t kLargestEntry = 1 << 20;

IoError failure(std::string message) {
    return IoError{IoError::Kind::Failed, std::move(message)};
}

std::string trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

std::string parentOf(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(relative.substr(0, slash));
}

std::string temporaryOf(std::string_view relative) {
    const std::size_t slash = relative.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(relative.substr(0, start)) + "." + std::string(relative.substr(start)) +
           ".tmp";
}

// Replaces the file whole; a file that already holds these bytes is left as it is.
Status replaceWhole(Files& files, std::string_view relative, std::string_view bytes) {
    const Expected<std::string> current = files.readAll(relative);
    if (current && *current == bytes)
        return success();
    const std::string temporary = temporaryOf(relative);
    Status status = files.writeAll(temporary, bytes, true);
    if (status)
        status = files.rename(temporary, relative);
    if (!status) {
        (void)files.remove(temporary);
        return status;
    }
    return files.syncDirectory(parentOf(relative));
}

Status removeIfPresent(Files& files, std::string_view relative) {
    Status removed = files.remove(relative);
    if (!removed) {
        return removed.error().kind == IoError::Kind::NotFound ? success() : removed;
    }
    return files.syncDirectory(parentOf(relative));
}

// Writes the file when it has content, removes it when it has none.
Status replaceOrRemove(Files& files, std::string_view relative, std::string_view bytes) {
    return bytes.empty() ? removeIfPresent(files, relative) : replaceWhole(files, relative, bytes);
}

// Runs the program without a shell and waits; its error output goes into the message.
Status run(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return failure(argv[0] + ": pipe: " + std::strerror(errno));
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 2);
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
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return failure(argv[0] + ": waitpid: " + std::strerror(errno));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return success();
    std::string message = argv[0] + " " + argv[1] + " failed";
    if (WIFEXITED(status))
        message += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    const std::string detail = trimmed(said);
    if (!detail.empty())
        message += ": " + detail;
    return failure(message);
}

Status syncFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        return ioError("open", path, errno);
    if (::fsync(fd.get()) != 0)
        return ioError("fsync", path, errno);
    return success();
}

// `dconf compile` into a temporary file, made durable, renamed over the database.
Status compileDatabase(Files& files, const BridgeLayout& layout) {
    const std::string temporary = files.resolve(kDatabaseTemp);
    (void)files.remove(kDatabaseTemp);
    Status status =
        run({layout.dconfProgram, "compile", temporary, files.resolve(kKeyfileDirectory)});
    if (status)
        status = syncFile(temporary);
    if (status)
        status = files.rename(kDatabaseTemp, kDatabasePath);
    if (!status) {
        (void)files.remove(kDatabaseTemp);
        return status;
    }
    return files.syncDirectory("dconf");
}

// The hidden-entry overrides: exactly `wanted`, every other .desktop file of ours removed.
Status replaceHiddenEntries(Files& files, const std::string& applications,
                            const std::set<std::string>& wanted) {
    std::error_code ec;
    std::vector<std::string> stale;
    for (fs::directory_iterator it(applications, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".desktop") && !wanted.contains(name))
            stale.push_back(name);
    }
    if (ec)
        return failure("reading " + applications + ": " + ec.message());
    const std::string prefix = std::string(kApplicationsDirectory) + "/";
    for (const std::string& name : stale) {
        Status removed = files.remove(prefix + name);
        if (!removed && removed.error().kind != IoError::Kind::NotFound)
            return removed;
    }
    // Every override is a second name of one durable copy: a link costs no fsync of its own.
    const std::string model = prefix + ".hidden";
    if (Status s = replaceWhole(files, model, hiddenEntry()); !s)
        return s;
    for (const std::string& name : wanted) {
        const std::string relative = prefix + name;
        const Expected<std::string> current = files.readAll(relative);
        if (current && *current == hiddenEntry())
            continue;
        const std::string temporary = temporaryOf(relative);
        (void)files.remove(temporary);
        Status status = files.link(model, temporary);
        if (!status)
            status = files.writeAll(temporary, hiddenEntry(), true);
        if (status)
            status = files.rename(temporary, relative);
        if (!status) {
            (void)files.remove(temporary);
            return status;
        }
    }
    return files.syncDirectory(kApplicationsDirectory);
}

}  // namespace

std::vector<std::string> entriesOutsideList(const std::vector<std::string>& dataDirectories,
                                            const std::vector<std::string>& allowedPrograms) {
    std::set<std::string> allowed;
    for (const std::string& program : allowedPrograms) allowed.insert(programKey(program));
    std::set<std::string> decided;
    std::vector<std::string> outside;
    for (const std::string& directory : dataDirectories) {
        const fs::path applications = fs::path(directory) / "applications";
        std::error_code ec;
        for (fs::recursive_directory_iterator
                 it(applications, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            const fs::path& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(ec) ||
                it->file_size(ec) > kLargestEntry)
                continue;
            std::string id = path.lexically_relative(applications).string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (!decided.insert(id).second)
                continue;
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            if (outsideList(readEntry(bytes), allowed))
                outside.push_back(id);
        }
    }
    std::sort(outside.begin(), outside.end());
    return outside;
}

DesktopPolicyBridge::DesktopPolicyBridge(BridgeLayout layout) : layout_(std::move(layout)) {}

Status DesktopPolicyBridge::apply(const PolicySettings& settings) {
    const fs::path root(layout_.policyDirectory);
    for (std::string_view directory : kPolicyDirectories) {
        std::error_code ec;
        fs::create_directories(root / directory, ec);
        if (ec)
            return failure("cannot create " + (root / directory).string() + ": " + ec.message());
    }
    LinuxFiles files(layout_.policyDirectory, LinuxFiles::NewNames::AsGiven);

    if (!files.exists(kProfilePath)) {
        if (Status written =
                replaceWhole(files, kProfilePath, dconfProfile(files.resolve(kDatabasePath)));
            !written)
            return written;
    }

    const std::vector<const DesktopSetting*> rows = settingsInForce(settings);
    for (const LockdownFile& file : lockdownFiles(rows)) {
        const Status written = file.removable ? replaceOrRemove(files, file.path, file.bytes)
                                              : replaceWhole(files, file.path, file.bytes);
        if (!written)
            return written;
    }
    if (Status s = compileDatabase(files, layout_); !s)
        return s;

    std::vector<std::string> names = hiddenByName(rows);
    std::set<std::string> hidden(names.begin(), names.end());
    if (settings.restrictRun) {
        for (std::string& id :
             entriesOutsideList(layout_.applicationSources, settings.allowedPrograms))
            hidden.insert(std::move(id));
    }
    return replaceHiddenEntries(files, (root / kApplicationsDirectory).string(), hidden);
}

std::vector<std::string> applicationSourcesFromEnvironment(const std::string& policyDirectory) {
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
