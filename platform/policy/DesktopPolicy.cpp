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

constexpr std::string_view kProfile = "dconf/profile";
constexpr std::string_view kDatabase = "dconf/hallgard";
constexpr std::string_view kDatabaseTemp = "dconf/.hallgard.tmp";
constexpr std::string_view kKeyfileDir = "dconf/hallgard.d";
constexpr std::string_view kKeyfile = "dconf/hallgard.d/hallgard";
constexpr std::string_view kLocks = "dconf/hallgard.d/locks/hallgard";
constexpr std::string_view kConfigDir = "config";
constexpr std::string_view kKioskrc = "config/xfce4/kiosk/kioskrc";
constexpr std::string_view kApplications = "data/applications";

constexpr std::string_view kDirectories[] = {"dconf/hallgard.d/locks", "config/xfce4/kiosk",
                                             "data/applications"};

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

// Rows grouped by their group (first appearance order), each key once, rendered by `line`.
template <class Line>
std::string grouped(const std::vector<const DesktopSetting*>& rows, Line&& line,
                    std::string_view groupSuffix) {
    std::vector<std::string_view> groups;
    for (const DesktopSetting* row : rows) {
        if (std::find(groups.begin(), groups.end(), row->group) == groups.end())
            groups.push_back(row->group);
    }
    std::string out;
    for (std::string_view group : groups) {
        if (!out.empty())
            out += '\n';
        out += '[';
        out += group;
        out += ']';
        out += groupSuffix;
        out += '\n';
        std::vector<std::string_view> keys;
        for (const DesktopSetting* row : rows) {
            if (row->group != group || std::find(keys.begin(), keys.end(), row->key) != keys.end())
                continue;
            keys.push_back(row->key);
            out += line(*row);
        }
    }
    return out;
}

std::vector<const DesktopSetting*> only(const std::vector<const DesktopSetting*>& rows,
                                        Mechanism mechanism, std::string_view file = {}) {
    std::vector<const DesktopSetting*> out;
    for (const DesktopSetting* row : rows) {
        if (row->mechanism == mechanism && (file.empty() || row->file == file))
            out.push_back(row);
    }
    return out;
}

std::string keyValueLine(const DesktopSetting& row) {
    return std::string(row.key) + "=" + std::string(row.value) + "\n";
}

// The KDE files the table can write, so that apply removes those it no longer needs.
std::vector<std::string_view> kdeFiles() {
    std::vector<std::string_view> files;
    for (const DesktopSetting& row : desktopMapping()) {
        if (row.mechanism == Mechanism::KdeKiosk &&
            std::find(files.begin(), files.end(), row.file) == files.end())
            files.push_back(row.file);
    }
    return files;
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
    Status status = run({layout.dconfProgram, "compile", temporary, files.resolve(kKeyfileDir)});
    if (status)
        status = syncFile(temporary);
    if (status)
        status = files.rename(kDatabaseTemp, kDatabase);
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
    const std::string prefix = std::string(kApplications) + "/";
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
    return files.syncDirectory(kApplications);
}

struct EntryFacts {
    bool application = false;
    bool hidden = false;
    std::string exec;
};

EntryFacts readEntry(const fs::path& path) {
    EntryFacts facts;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool inMainGroup = false;
    bool sawType = false, sawHidden = false, sawExec = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = trimmed(std::string_view(line).substr(0, eq));
        const std::string value = trimmed(std::string_view(line).substr(eq + 1));
        if (key == "Type" && !sawType) {
            sawType = true;
            facts.application = value == "Application";
        } else if (key == "Hidden" && !sawHidden) {
            sawHidden = true;
            facts.hidden = value == "true";
        } else if (key == "Exec" && !sawExec) {
            sawExec = true;
            facts.exec = value;
        }
    }
    return facts;
}

}  // namespace

std::uint32_t PolicySettings::valueOf(std::string_view name) const {
    for (const auto& [valueName, data] : values) {
        if (valueName == name)
            return data;
    }
    return 0;
}

bool PolicySettings::isOn(std::string_view policyValue) const {
    return policyValue == kRestrictRun ? restrictRun : valueOf(policyValue) != 0;
}

std::string showPolicy(const PolicySettings& settings) {
    std::vector<std::string> names;
    for (const auto& entry : settings.values) names.push_back(entry.first);
    names.emplace_back(kRestrictRun);
    std::string out;
    for (const std::string& name : names) {
        const bool on = settings.isOn(name);
        out += name;
        if (name == kRestrictRun) {
            out += on ? ": in force, allowed programs:" : ": not in force";
            if (on) {
                for (const std::string& program : settings.allowedPrograms) out += " " + program;
            }
        } else {
            out += " = " + std::to_string(settings.valueOf(name)) + (on ? " (on)" : " (off)");
        }
        out += '\n';
        for (Desktop desktop : desktops()) {
            bool any = false;
            for (const DesktopSetting& row : desktopMapping()) {
                if (row.policyValue != name || row.desktop != desktop)
                    continue;
                out += "    " + std::string(desktopName(desktop)) + ": " + describe(row) + "\n";
                any = true;
            }
            if (name == kRestrictRun && desktop == Desktop::Menus) {
                out += "    " + std::string(desktopName(desktop)) +
                       ": every application entry whose program is not on the list hidden\n";
                any = true;
            }
            if (!any)
                out += "    " + std::string(desktopName(desktop)) +
                       ": no counterpart on this desktop\n";
        }
    }
    return out;
}

std::vector<const DesktopSetting*> settingsInForce(const PolicySettings& settings) {
    std::vector<const DesktopSetting*> rows;
    for (const DesktopSetting& row : desktopMapping()) {
        if (settings.isOn(row.policyValue))
            rows.push_back(&row);
    }
    return rows;
}

std::string dconfKeyfile(const std::vector<const DesktopSetting*>& rows) {
    return grouped(only(rows, Mechanism::Dconf), keyValueLine, "");
}

std::string dconfLocks(const std::vector<const DesktopSetting*>& rows) {
    std::vector<std::string> locks;
    for (const DesktopSetting* row : only(rows, Mechanism::Dconf)) {
        std::string lock = "/" + std::string(row->group) + "/" + std::string(row->key) + "\n";
        if (std::find(locks.begin(), locks.end(), lock) == locks.end())
            locks.push_back(std::move(lock));
    }
    std::string out;
    for (const std::string& lock : locks) out += lock;
    return out;
}

std::string kdeKioskFile(const std::vector<const DesktopSetting*>& rows, std::string_view file) {
    return grouped(only(rows, Mechanism::KdeKiosk, file), keyValueLine, "[$i]");
}

std::string xfceKioskrc(const std::vector<const DesktopSetting*>& rows) {
    return grouped(only(rows, Mechanism::XfceKiosk), keyValueLine, "");
}

std::string_view hiddenEntry() {
    return "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nHidden=true\n";
}

std::string programKey(std::string_view program) {
    const std::size_t sep = program.find_last_of("/\\");
    if (sep != std::string_view::npos)
        program.remove_prefix(sep + 1);
    std::string key;
    key.reserve(program.size());
    for (char c : program) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    if (key.ends_with(".EXE") || key.ends_with(".COM"))
        key.resize(key.size() - 4);
    return key;
}

std::string execProgram(std::string_view execLine) {
    const std::size_t start = execLine.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    execLine.remove_prefix(start);
    std::string word;
    if (execLine.front() == '"') {
        for (std::size_t i = 1; i < execLine.size(); ++i) {
            const char c = execLine[i];
            if (c == '"')
                break;
            if (c == '\\' && i + 1 < execLine.size())
                ++i;
            word += execLine[i];
        }
        return word;
    }
    return std::string(execLine.substr(0, execLine.find_first_of(" \t")));
}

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
            const EntryFacts facts = readEntry(path);
            if (!facts.application || facts.hidden)
                continue;
            const std::string program = execProgram(facts.exec);
            if (program.empty() || !allowed.contains(programKey(program)))
                outside.push_back(id);
        }
    }
    std::sort(outside.begin(), outside.end());
    return outside;
}

DesktopPolicyBridge::DesktopPolicyBridge(BridgeLayout layout) : layout_(std::move(layout)) {}

Status DesktopPolicyBridge::apply(const PolicySettings& settings) {
    const fs::path root(layout_.policyDirectory);
    for (std::string_view directory : kDirectories) {
        std::error_code ec;
        fs::create_directories(root / directory, ec);
        if (ec)
            return failure("cannot create " + (root / directory).string() + ": " + ec.message());
    }
    LinuxFiles files(layout_.policyDirectory, LinuxFiles::NewNames::AsGiven);

    if (!files.exists(kProfile)) {
        const std::string profile = "user-db:user\nfile-db:" + files.resolve(kDatabase) + "\n";
        if (Status written = replaceWhole(files, kProfile, profile); !written)
            return written;
    }

    const std::vector<const DesktopSetting*> rows = settingsInForce(settings);
    if (Status s = replaceWhole(files, kKeyfile, dconfKeyfile(rows)); !s)
        return s;
    if (Status s = replaceWhole(files, kLocks, dconfLocks(rows)); !s)
        return s;
    if (Status s = compileDatabase(files, layout_); !s)
        return s;

    for (std::string_view file : kdeFiles()) {
        const std::string relative = std::string(kConfigDir) + "/" + std::string(file);
        if (Status s = replaceOrRemove(files, relative, kdeKioskFile(rows, file)); !s)
            return s;
    }
    if (Status s = replaceOrRemove(files, kKioskrc, xfceKioskrc(rows)); !s)
        return s;

    std::set<std::string> hidden;
    for (const DesktopSetting* row : only(rows, Mechanism::HiddenEntry))
        hidden.insert(std::string(row->key));
    if (settings.restrictRun) {
        for (std::string& id :
             entriesOutsideList(layout_.applicationSources, settings.allowedPrograms))
            hidden.insert(std::move(id));
    }
    return replaceHiddenEntries(files, (root / kApplications).string(), hidden);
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
