// hgusers: the accounts of an application directory from the command line, written by the same
// store code as the console's New User, User Options and Delete, so the files and the lines in
// admin.txt are those the console would leave.
//
//   hgusers [--appdir DIR] add NAME [--password-stdin] [--admin] [--group GROUP]... [--must-change]
//                                   [--disabled]
//   hgusers [--appdir DIR] passwd NAME [--password-stdin]
//   hgusers [--appdir DIR] delete NAME
//   hgusers [--appdir DIR] list [--groups]
//   hgusers [--appdir DIR] admin add|remove NAME
//   hgusers [--appdir DIR] import FILE.csv
//   with any command: [--as ADMINISTRATOR [--admin-password-stdin]]
//
// Names, passwords and groups are UTF-8 here and code page 1252 in the store: text that code page
// 1252 cannot hold is refused, never replaced. A password comes from the first line of standard
// input with --password-stdin, else it is asked twice on the terminal without echo.
//
// On an installed system (keeper/Installation.h) the store is changed through hgkeeper, as the
// console changes it: root needs no administrator (the keeper writes as the state's owner, so every
// file keeps its owner and mode); anyone else names a product administrator with --as (or types
// the name on the terminal) and gives the password, asked on the terminal without echo or read
// from standard input with --admin-password-stdin (that line comes before a --password-stdin
// line). The keeper checks them, logs a refusal in admin.txt as it does the console's, and checks
// them again on every request. On an embedded directory no administrator is asked for; a password
// line of --admin-password-stdin is read all the same, so one script serves both.
//
// Exit status: 0 done, 1 failed (nothing is claimed that was not written), 2 usage error, 3 refused
// on an installed system (not an administrator, a wrong password, none named), as the other tools.
#include <getopt.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accountstore/AccountStore.h"
#include "accountstore/GroupsFile.h"
#include "accountstore/Text.h"
#include "accountstore/UserAccounts.h"
#include "accountstore/UserRemoval.h"
#include "keeper/Installation.h"
#include "keeper/KeeperFiles.h"
#include "keeper/StoreAccess.h"
#include "platform/core/Executable.h"
#include "platform/core/LinuxClock.h"
#include "platform/core/LinuxFiles.h"
#include "tools/hgusers/ClassList.h"

namespace {

using namespace hg;

constexpr const char* kUsage =
    "usage: hgusers [--appdir DIR] add NAME [--password-stdin] [--admin] [--group GROUP]...\n"
    "                                   [--must-change] [--disabled]\n"
    "       hgusers [--appdir DIR] passwd NAME [--password-stdin]\n"
    "       hgusers [--appdir DIR] delete NAME\n"
    "       hgusers [--appdir DIR] list [--groups]\n"
    "       hgusers [--appdir DIR] admin add|remove NAME\n"
    "       hgusers [--appdir DIR] import FILE.csv\n"
    "       hgusers --help | --version\n"
    "  any command on an installed system: --as ADMINISTRATOR [--admin-password-stdin]\n";

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
constexpr int kRefused = 3;

struct Options {
    std::string appDirectory;
    std::optional<std::string> administrator;  // --as, as typed
    bool adminPasswordStdin = false;
    bool passwordStdin = false;
    UserFlags flags;
    bool flagGiven = false;  // --admin, --must-change or --disabled
    std::vector<std::string> groups;
    bool listGroups = false;
    std::vector<std::string> words;  // the command and its operands
};

int usageError(const std::string& reason) {
    std::fprintf(stderr, "hgusers: %s\n%s", reason.c_str(), kUsage);
    return kUsageError;
}

int failed(const std::string& reason) {
    std::fprintf(stderr, "hgusers: %s\n", reason.c_str());
    return kFailed;
}

int refused(const std::string& reason) {
    std::fprintf(stderr, "hgusers: refused: %s\n", reason.c_str());
    return kRefused;
}

std::string shown(std::string_view cp1252) {
    return text::cp1252ToUtf8(cp1252);
}

std::string troubleText(const Files& files, const FileTrouble& trouble) {
    // The console's words for a change the keeper refused because the file changed since it was
    // read.
    if (keeper::changedSinceRead(trouble.error))
        return "This information was changed by someone else. Please try again.";
    return "the file " + files.resolve(trouble.path) + std::string(outcomeText(trouble.stage)) +
           " (" + trouble.error.message + ")";
}

// --- passwords -------------------------------------------------------------------------------

// The terminal's settings while echo is off, so that a signal puts them back before the end.
termios gSavedTerminal;
volatile std::sig_atomic_t gEchoOff = 0;

void restoreTerminal(int signal) {
    if (gEchoOff)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// One line of standard input without its line end; none at the end of the input.
std::optional<std::string> readLine() {
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n')
            break;
        line += c;
        if (line.size() > 4096)
            break;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> askWithoutEcho(const char* prompt) {
    termios quiet{};
    if (::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0)
        return std::nullopt;
    quiet = gSavedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, restoreTerminal);
    // Echo goes off before the prompt shows, so nothing typed after the prompt is echoed or lost.
    gEchoOff = 1;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        gEchoOff = 0;
        return std::nullopt;
    }
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    std::optional<std::string> line = readLine();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    gEchoOff = 0;
    std::fputs("\n", stderr);
    return line;
}

// The new password in code page 1252, or the exit status of the refusal.
struct Password {
    std::string cp1252;
    int status = kDone;
};

Password readPassword(bool fromStdin) {
    std::optional<std::string> typed;
    if (fromStdin) {
        typed = readLine();
        if (!typed)
            return {{}, failed("no password on standard input")};
    } else {
        if (!::isatty(STDIN_FILENO))
            return {{},
                    failed("no terminal to ask for the password on; give it with "
                           "--password-stdin")};
        typed = askWithoutEcho("Password: ");
        const std::optional<std::string> again = askWithoutEcho("Confirm password: ");
        if (!typed || !again)
            return {{}, failed("the password could not be read from the terminal")};
        if (*typed != *again)
            return {{}, failed("the two passwords do not match; nothing was changed")};
    }
    Password out;
    if (std::string why = users::unstorable("the password", *typed, out.cp1252); !why.empty())
        return {{}, failed(why)};
    return out;
}

// --- the commands -----------------------------------------------------------------------------

struct Store {
    Files& files;
    LinuxClock clock;
};

// --- the administrator on an installed system ------------------------------------------------

// One line typed on the terminal after the prompt, with echo.
std::optional<std::string> askWithEcho(const char* prompt) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    return readLine();
}

// Proves to the keeper that the caller may change the accounts, as the console's login does; the
// keeper then gets the name and password with every request. The exit status of a refusal, or
// kDone.
int admitAdministrator(keeper::StoreAccess& store, const Options& options) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    if (!options.administrator && ::getuid() == 0)
        return kDone;  // root's requests need no administrator
    std::optional<std::string> typed = options.administrator;
    if (!typed && terminal)
        typed = askWithEcho("Administrator: ");
    if (!typed) {
        return refused(options.appDirectory +
                       " is an installed system: only root or an administrator changes its "
                       "accounts; name the administrator with --as NAME");
    }
    std::string name;
    if (std::string why = users::unstorable("the administrator's name", *typed, name, 0);
        !why.empty())
        return failed(why);
    std::optional<std::string> password;
    if (options.adminPasswordStdin)
        password = readLine();
    else if (terminal)
        password = askWithoutEcho(("Password of " + *typed + ": ").c_str());
    else
        return refused("no terminal to ask for the password of " + *typed +
                       " on; give it with --admin-password-stdin");
    if (!password)
        return failed("no password of " + *typed + " on standard input");
    std::string secret;
    if (std::string why = users::unstorable("the administrator's password", *password, secret, 0);
        !why.empty())
        return failed(why);
    const keeper::Admission admission = store.admitAdministrator(name, secret);
    if (!admission.check)
        return failed(admission.check.error().message);
    switch (*admission.check) {
        case AdminCheck::Accepted:
            return kDone;
        case AdminCheck::NotAdministrator:
            return refused(*typed + " is not an administrator");
        case AdminCheck::WrongPassword:
            return refused("the password of " + *typed + " is not right");
        case AdminCheck::PasswordFileMissing:
            break;
    }
    return failed("the file " + store.files().resolve(dataFilePath(DataFile::Passwords)) +
                  " is missing, so no administrator can be checked");
}

// The name as usernams.ini spells it (the console acts on the name its list shows), or nothing.
Expected<std::optional<std::string>> storedName(const Files& files, std::string_view name) {
    Expected<std::string> names = files.readAll(dataFilePath(DataFile::UserNames));
    if (!names)
        return names.error();
    std::optional<std::string> found;
    text::forEachLine(*names, [&](std::string_view line) {
        if (!line.empty() && text::equalIgnoringCase(line, name))
            found = std::string(line);
        return !found;
    });
    return found;
}

// The user named on the command line, as stored, or the exit status that refused it.
struct Named {
    std::string name;
    int status = kDone;
};

Named existingUser(Store& store, const std::string& utf8) {
    std::string name;
    if (std::string why = users::unstorable("the name", utf8, name, 0); !why.empty())
        return {{}, failed(why)};
    Expected<std::optional<std::string>> stored = storedName(store.files, name);
    if (!stored) {
        return {{},
                failed(troubleText(store.files, {FileTrouble::Stage::Reading,
                                                 std::string(dataFilePath(DataFile::UserNames)),
                                                 stored.error()}))};
    }
    if (!*stored)
        return {{}, failed("there is no user " + utf8)};
    return {std::move(**stored)};
}

int reportCreatedGroups(const std::vector<std::string>& groups) {
    for (const std::string& group : groups)
        std::printf("Created the group %s.\n", shown(group).c_str());
    return kDone;
}

int add(Store& store, const Options& options) {
    std::string name;
    if (std::string why = users::unstorable("the name", options.words[1], name); !why.empty())
        return failed(why);
    std::vector<std::string> groups;
    for (const std::string& group : options.groups) {
        std::string converted;
        if (std::string why = users::unstorable("the group " + group, group, converted, 0);
            !why.empty()) {
            return failed(why);
        }
        if (converted.empty())
            return failed("a group needs a name");
        groups.push_back(std::move(converted));
    }
    const Password password = readPassword(options.passwordStdin);
    if (password.status != kDone)
        return password.status;

    Expected<WriterLock> lock = store.files.lockWriters(kDataDirectory);
    if (!lock)
        return failed(lock.error().message);
    const CreateResult created =
        createUser(store.files, store.clock,
                   {name, password.cp1252, password.cp1252, options.flags, Placement::Last});
    switch (created.outcome) {
        case CreateOutcome::Created:
            break;
        case CreateOutcome::BlankName:
            return failed("a user needs a name");
        case CreateOutcome::NameTaken:
            return failed("the user " + options.words[1] + " exists already");
        case CreateOutcome::PasswordsDiffer:
        case CreateOutcome::Failed:
            return failed(created.trouble ? troubleText(store.files, *created.trouble)
                                          : "the user could not be created");
    }
    if (groups.empty())
        return kDone;
    std::vector<Membership> memberships;
    for (const std::string& group : groups) memberships.push_back({group, name});
    Expected<std::vector<std::string>> added = addMemberships(store.files, memberships);
    if (!added) {
        return failed("the user " + options.words[1] +
                      " was created, but not put in the groups: " + added.error().message);
    }
    return reportCreatedGroups(*added);
}

// A User Options Save of the user with the flags they have, changed by `change`; with a new
// password when one is given.
template <class Change>
int saveOptions(Store& store, const std::string& utf8, std::optional<std::string> password,
                Change&& change) {
    Expected<WriterLock> lock = store.files.lockWriters(kDataDirectory);
    if (!lock)
        return failed(lock.error().message);
    const Named user = existingUser(store, utf8);
    if (user.status != kDone)
        return user.status;
    const FillResult fill = readUserOptions(store.files, user.name);
    if (fill.outcome != FillOutcome::Found) {
        return failed(fill.trouble ? troubleText(store.files, *fill.trouble)
                                   : "there is no user " + utf8);
    }
    UserEdit edit;
    edit.user = user.name;
    edit.name = user.name;
    edit.flags = fill.flags;
    if (password) {
        edit.password = *password;
        edit.confirm = *password;
        edit.passwordChanged = true;
    }
    change(edit.flags);
    const SaveResult saved = saveUserOptions(store.files, store.clock, edit);
    if (saved.outcome != SaveOutcome::Saved) {
        return failed(saved.trouble ? troubleText(store.files, *saved.trouble)
                                    : "the user's options could not be saved");
    }
    return kDone;
}

int passwd(Store& store, const Options& options) {
    const Password password = readPassword(options.passwordStdin);
    if (password.status != kDone)
        return password.status;
    return saveOptions(store, options.words[1], password.cp1252, [](UserFlags&) {});
}

int admin(Store& store, const Options& options) {
    const bool on = options.words[1] == "add";
    return saveOptions(store, options.words[2], std::nullopt,
                       [on](UserFlags& flags) { flags.administrator = on; });
}

// As the console's toolbar Delete: the six account files, then the user's member lines, so that
// a user created later under the same name does not find themselves in old groups.
int remove(Store& store, const Options& options) {
    Expected<WriterLock> lock = store.files.lockWriters(kDataDirectory);
    if (!lock)
        return failed(lock.error().message);
    const Named user = existingUser(store, options.words[1]);
    if (user.status != kDone)
        return user.status;
    const RemoveUserReport removed = removeUser(store.files, store.clock, user.name);
    for (const FileResult& file : removed.files) {
        if (!file.status) {
            return failed(troubleText(
                store.files, {FileTrouble::Stage::Writing, std::string(dataFilePath(file.file)),
                              file.status.error()}));
        }
    }
    if (!removed.log) {
        return failed(troubleText(
            store.files, {FileTrouble::Stage::Writing, std::string(logFilePath(LogFile::Admin)),
                          removed.log.error()}));
    }
    if (const Status out = removeUserFromGroups(store.files, user.name); !out) {
        return failed(
            troubleText(store.files, {FileTrouble::Stage::Writing,
                                      std::string(dataFilePath(DataFile::Groups)), out.error()}));
    }
    return kDone;
}

// One user a line in usernams.ini's order: the name, a tab, the flags as an import writes them;
// with --groups a tab and the groups.
int list(Store& store, const Options& options) {
    std::map<DataFile, std::string> bytes;
    for (DataFile file : {DataFile::UserNames, DataFile::Administrators,
                          DataFile::MustChangePassword, DataFile::Disabled}) {
        Expected<std::string> read = store.files.readAll(dataFilePath(file));
        if (!read) {
            return failed(troubleText(
                store.files,
                {FileTrouble::Stage::Reading, std::string(dataFilePath(file)), read.error()}));
        }
        bytes[file] = std::move(*read);
    }
    std::map<std::string, std::string> groupsOf;  // upper-cased name -> "Lab;Staff"
    if (options.listGroups) {
        Expected<std::vector<GroupRecord>> records = readGroupRecords(store.files);
        if (!records) {
            return failed(troubleText(
                store.files, {FileTrouble::Stage::Reading,
                              std::string(dataFilePath(DataFile::Groups)), records.error()}));
        }
        for (const GroupRecord& record : *records) {
            std::vector<std::string> seen;
            for (const std::string& line : record.lines) {
                if (!text::startsWithIgnoringCase(line, kMemberPrefix))
                    continue;
                std::string key = text::upperCase(line.substr(kMemberPrefix.size()));
                bool listed = false;
                for (const std::string& s : seen) listed = listed || s == key;
                if (listed)
                    continue;
                seen.push_back(key);
                std::string& groups = groupsOf[key];
                groups += groups.empty() ? "" : ";";
                groups += record.name;
            }
        }
    }
    std::string out;
    text::forEachLine(bytes[DataFile::UserNames], [&](std::string_view name) {
        if (name.empty())
            return true;
        std::string flags;
        auto flag = [&](bool on, std::string_view word) {
            if (on)
                (flags += flags.empty() ? "" : ";") += word;
        };
        flag(holdsName(bytes[DataFile::Administrators], name), "admin");
        flag(holdsName(bytes[DataFile::MustChangePassword], name), "must-change");
        flag(holdsName(bytes[DataFile::Disabled], name), "disabled");
        out += shown(name) + "\t" + flags;
        if (options.listGroups)
            out += "\t" + shown(groupsOf[text::upperCase(name)]);
        out += "\n";
        return true;
    });
    std::fputs(out.c_str(), stdout);
    return kDone;
}

int import(Store& store, const Options& options) {
    const std::string& path = options.words[1];
    std::string bytes;
    {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr)
            return failed("cannot open " + path + ": " + std::strerror(errno));
        char buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
        const bool bad = std::ferror(in) != 0;
        if (std::fclose(in) != 0 || bad)
            return failed("cannot read " + path);
    }
    users::ClassList classList = users::parseClassList(bytes);
    if (classList.problems.empty() && classList.users.empty())
        return failed(path + " lists no user; nothing was changed");

    Expected<WriterLock> lock = store.files.lockWriters(kDataDirectory);
    if (!lock)
        return failed(lock.error().message);
    // Every problem at once, each with its line: the class list's own, then the store's.
    std::multimap<std::size_t, std::string> problems;
    auto report = [&] {
        for (const auto& [line, what] : problems)
            std::fprintf(stderr, "hgusers: %s:%zu: %s\n", path.c_str(), line, what.c_str());
        return failed(path + " was not imported; nothing was changed");
    };
    if (!classList.problems.empty()) {
        for (users::ClassListProblem& p : classList.problems)
            problems.emplace(p.line, std::move(p.what));
        Expected<std::string> names = store.files.readAll(dataFilePath(DataFile::UserNames));
        if (names) {
            for (const ImportProblem& p : importProblems(*names, classList.users))
                problems.emplace(p.line, users::describe(p));
        }
        return report();
    }

    const ImportResult result = importUsers(store.files, store.clock, classList.users);
    if (result.trouble)
        return failed(troubleText(store.files, *result.trouble));
    if (!result.problems.empty()) {
        for (const ImportProblem& p : result.problems) problems.emplace(p.line, users::describe(p));
        return report();
    }
    reportCreatedGroups(result.createdGroups);
    std::printf("Imported %zu users.\n", classList.users.size());
    return kDone;
}

// --- the command line ---------------------------------------------------------------------------

enum Option {
    kAppDir = 1,
    kAs,
    kAdminPasswordStdin,
    kPasswordStdin,
    kAdmin,
    kGroup,
    kMustChange,
    kDisabled,
    kGroups,
    kHelp,
    kVersion
};

// Which options each command takes.
struct CommandShape {
    std::string_view word;
    std::size_t operands;  // after the command word
    std::vector<int> options;
};

const std::vector<CommandShape>& commandShapes() {
    static const std::vector<CommandShape> shapes = {
        {"add", 1, {kPasswordStdin, kAdmin, kGroup, kMustChange, kDisabled}},
        {"passwd", 1, {kPasswordStdin}},
        {"delete", 1, {}},
        {"list", 0, {kGroups}},
        {"admin", 2, {}},
        {"import", 1, {}},
    };
    return shapes;
}

constexpr const char* kOptionNames[] = {"",
                                        "--appdir",
                                        "--as",
                                        "--admin-password-stdin",
                                        "--password-stdin",
                                        "--admin",
                                        "--group",
                                        "--must-change",
                                        "--disabled",
                                        "--groups",
                                        "--help",
                                        "--version"};

int run(int argc, char** argv) {
    static const option kLong[] = {
        {"appdir", required_argument, nullptr, kAppDir},
        {"as", required_argument, nullptr, kAs},
        {"admin-password-stdin", no_argument, nullptr, kAdminPasswordStdin},
        {"password-stdin", no_argument, nullptr, kPasswordStdin},
        {"admin", no_argument, nullptr, kAdmin},
        {"group", required_argument, nullptr, kGroup},
        {"must-change", no_argument, nullptr, kMustChange},
        {"disabled", no_argument, nullptr, kDisabled},
        {"groups", no_argument, nullptr, kGroups},
        {"help", no_argument, nullptr, kHelp},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    std::vector<int> given;
    opterr = 0;
    for (;;) {
        const int c = ::getopt_long(argc, argv, "", kLong, nullptr);
        if (c == -1)
            break;
        switch (c) {
            case kHelp:
                std::fputs(kUsage, stdout);
                return kDone;
            case kVersion:
                std::printf("hgusers (Hallgard Pro) %s\n", HG_VERSION);
                return kDone;
            case kAppDir:
                if (!options.appDirectory.empty())
                    return usageError("--appdir given twice");
                options.appDirectory = optarg;
                break;
            case kAs:
                if (options.administrator)
                    return usageError("--as given twice");
                options.administrator = optarg;
                break;
            case kAdminPasswordStdin:
                options.adminPasswordStdin = true;
                break;
            case kPasswordStdin:
                options.passwordStdin = true;
                break;
            case kAdmin:
                options.flags.administrator = true;
                break;
            case kMustChange:
                options.flags.mustChangePassword = true;
                break;
            case kDisabled:
                options.flags.mayLogIn = false;
                break;
            case kGroup:
                options.groups.emplace_back(optarg);
                break;
            case kGroups:
                options.listGroups = true;
                break;
            default: {
                // getopt has moved past the word it did not take.
                const char* word = argv[optind - 1];
                if (optopt != 0 && optopt >= kAppDir)
                    return usageError(std::string(kOptionNames[optopt]) + " needs a value");
                return usageError(std::string("unknown option ") + word);
            }
        }
        if (c != kAppDir && c != kAs && c != kAdminPasswordStdin)
            given.push_back(c);
    }
    for (int i = optind; i < argc; ++i) options.words.emplace_back(argv[i]);
    if (options.words.empty())
        return usageError("no command");

    const CommandShape* shape = nullptr;
    for (const CommandShape& s : commandShapes()) {
        if (options.words[0] == s.word)
            shape = &s;
    }
    if (shape == nullptr)
        return usageError("unknown command " + options.words[0]);
    if (options.words.size() != shape->operands + 1)
        return usageError("wrong number of operands for " + options.words[0]);
    for (int option : given) {
        bool allowed = false;
        for (int o : shape->options) allowed = allowed || o == option;
        if (!allowed)
            return usageError(std::string(kOptionNames[option]) + " does not go with " +
                              options.words[0]);
    }
    if (shape->word == "admin" && options.words[1] != "add" && options.words[1] != "remove")
        return usageError("admin takes add or remove");
    if (options.adminPasswordStdin && !options.administrator)
        return usageError("--admin-password-stdin goes with --as ADMINISTRATOR");

    if (options.appDirectory.empty()) {
        const std::optional<std::string> dir = executableDirectory();
        if (!dir)
            return failed("cannot find the directory of hgusers; give --appdir DIR");
        options.appDirectory = *dir;
    }
    // On an installed system every read and change of the store is a request to the keeper.
    LinuxFiles own(options.appDirectory);
    std::unique_ptr<keeper::StoreAccess> keeper;
    Files* files = &own;
    if (keeper::storeModeOf(options.appDirectory) == keeper::StoreMode::Installed) {
        keeper = keeper::keeperStoreAccess(options.appDirectory,
                                           keeper::keeperProgram(options.appDirectory));
        if (const int status = admitAdministrator(*keeper, options); status != kDone)
            return status;
        files = &keeper->files();
    } else if (options.adminPasswordStdin && !readLine()) {
        return failed("no password of " + *options.administrator + " on standard input");
    }
    Store store{*files, LinuxClock()};
    const std::string_view command = shape->word;
    if (command == "add")
        return add(store, options);
    if (command == "passwd")
        return passwd(store, options);
    if (command == "delete")
        return remove(store, options);
    if (command == "list")
        return list(store, options);
    if (command == "admin")
        return admin(store, options);
    return import(store, options);
}

}  // namespace

int main(int argc, char** argv) {
    return run(argc, argv);
}
