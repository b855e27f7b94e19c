// hgusers run as a program on an application directory: each command against the console's own
// operation on a twin directory (same files, same admin.txt messages), the class-list import with
// its refusals, the command-line conventions, and the password asked on a terminal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "accountstore/GroupsFile.h"
#include "accountstore/UserAccounts.h"
#include "accountstore/UserRemoval.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FakeClock.h"
#include "platform/fake/core/MemoryFiles.h"
#include "platform/fake/core/RunProgram.h"
#include "platform/fake/core/TempDirectory.h"

namespace hg {
namespace {

using fake::ProgramOutcome;
using fake::TempDirectory;

// Every file of a directory with its bytes.
std::map<std::string, std::string> filesOf(const TempDirectory& dir, const std::string& sub) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir / sub)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.starts_with(".")) {  // not the writers' lock
            out[name] = dir.readFile(sub + "/" + name);
        }
    }
    return out;
}

// Only the .ini files: what the store holds, without the previous versions.
std::map<std::string, std::string> storeOf(const TempDirectory& dir) {
    std::map<std::string, std::string> out;
    for (auto& [name, bytes] : filesOf(dir, "data")) {
        if (name.ends_with(".ini"))
            out[name] = bytes;
    }
    return out;
}

// The messages of admin.txt, without the date and time that lead each line.
std::vector<std::string> adminMessages(const TempDirectory& dir) {
    std::vector<std::string> out;
    if (!dir.exists("logs/admin.txt"))
        return out;
    const std::string log = dir.readFile("logs/admin.txt");
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n", start);
        out.push_back(log.substr(start + 21, end - start - 21));
        start = end + 2;
    }
    return out;
}

// An application directory as the console leaves it: alice (administrator), Bob (disabled), Bobby
// (must change); groups Lab and Staff; a stale disable.ini line of a user who is gone, and a
// usernams.ini whose last line has no line end.
struct App {
    TempDirectory dir;
    TempDirectory scratch;
    std::string hgusers = dir / "hgusers";
    LinuxFiles files{dir.path()};
    fake::FakeClock clock{{2000, 3, 2}, {9, 5, 3}};

    App() {
        dir.makeDirectory("data");
        dir.makeDirectory("logs");
        std::filesystem::copy_file(HGUSERS_PATH, hgusers);
        put("usernams.ini", "alice\r\nBob\r\nBobby");
        put("pfile.ini",
            "ALICE\xB5"
            "5880\r\nBOB\xB5"
            "1940\r\nBOBBY\xB5"
            "5880\r\n");
        put("aprefs.ini", "alice\r\n");
        put("cpass.ini", "alice\r\nBob\r\n");
        put("mcpass.ini", "Bobby\r\n");
        put("disable.ini", "BOB\r\nu007\r\n");
        put("groups.ini",
            "\xC6GROUP\xC6Lab\r\nUSER\xC6"
            "Bob\r\n~END~\r\n"
            "\xC6GROUP\xC6Staff\r\nUSER\xC6"
            "alice\r\nPROGRAM\xC6\xC6"
            "ALL\r\n~END~\r\n");
    }
    void put(const std::string& name, std::string_view bytes) const {
        dir.writeFile("data/" + name, bytes);
    }
    ProgramOutcome operator()(std::vector<std::string> args,
                              std::optional<std::string> input = std::string()) const {
        return fake::runProgram(scratch, hgusers, args, input);
    }
};

// The console's New User (Next ->), then its Group Options Add --> for each group, after New Group
// where the group does not exist yet.
void consoleNewUser(Files& files, const Clock& clock, const std::string& name,
                    const std::string& password, UserFlags flags,
                    const std::vector<std::string>& groups) {
    ASSERT_EQ(createUser(files, clock, {name, password, password, flags, Placement::Last}).outcome,
              CreateOutcome::Created);
    for (const std::string& group : groups) {
        ASSERT_TRUE(createGroup(files, group).ok());
        ASSERT_TRUE(addMember(files, group, name).ok());
    }
}
void consoleNewUser(App& app, const std::string& name, const std::string& password, UserFlags flags,
                    const std::vector<std::string>& groups) {
    consoleNewUser(app.files, app.clock, name, password, flags, groups);
}

// The console's User Options, opened on the user and saved.
void consoleSave(App& app, const std::string& user, std::optional<std::string> password,
                 std::function<void(UserFlags&)> change) {
    const FillResult fill = readUserOptions(app.files, user);
    ASSERT_EQ(fill.outcome, FillOutcome::Found);
    UserEdit edit;
    edit.user = edit.name = user;
    edit.flags = fill.flags;
    if (password) {
        edit.password = edit.confirm = *password;
        edit.passwordChanged = true;
    }
    change(edit.flags);
    ASSERT_EQ(saveUserOptions(app.files, app.clock, edit).outcome, SaveOutcome::Saved);
}

TEST(Hgusers, EachCommandLeavesWhatTheConsolesOperationLeaves) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::function<void(App&)> console;
    };
    const std::vector<Case> cases = {
        {"add with every flag and two groups, one new",
         {"add", "Erin", "--password-stdin", "--admin", "--must-change", "--disabled", "--group",
          "lab", "--group", "Night Class"},
         "s3cret\n",
         [](App& a) {
             consoleNewUser(a, "Erin", "s3cret",
                            {.administrator = true,
                             .mayLogIn = false,
                             .mayChangePassword = true,
                             .mustChangePassword = true},
                            {"lab", "Night Class"});
         }},
        {"add with an administrator named, on a directory of the caller's own: that password line "
         "is read and not needed",
         {"--as", "alice", "--admin-password-stdin", "add", "Erin", "--password-stdin"},
         "not-used\ns3cret\n",
         [](App& a) { consoleNewUser(a, "Erin", "s3cret", {}, {}); }},
        {"add of the gone user whose disable.ini line stayed",
         {"add", "u007", "--password-stdin"},
         "x\r\n",
         [](App& a) { consoleNewUser(a, "u007", "x", {}, {}); }},
        {"add of a name in code page 1252",
         {"add", "Ren\xC3\xA9", "--password-stdin"},
         "caf\xC3\xA9\n",
         [](App& a) { consoleNewUser(a, "Ren\xE9", "caf\xE9", {}, {}); }},
        {"passwd on the name in other letter case",
         {"passwd", "BOB", "--password-stdin"},
         "new\n",
         [](App& a) { consoleSave(a, "Bob", "new", [](UserFlags&) {}); }},
        {"admin add",
         {"admin", "add", "bobby"},
         "",
         [](App& a) {
             consoleSave(a, "Bobby", std::nullopt, [](UserFlags& f) { f.administrator = true; });
         }},
        {"admin remove",
         {"admin", "remove", "alice"},
         "",
         [](App& a) {
             consoleSave(a, "alice", std::nullopt, [](UserFlags& f) { f.administrator = false; });
         }},
        {"delete, as the toolbar's Delete",
         {"delete", "bob"},
         "",
         [](App& a) {
             ASSERT_TRUE(removeUser(a.files, a.clock, "Bob").status().ok());
             ASSERT_TRUE(removeUserFromGroups(a.files, "Bob").ok());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App tool;
        App console;
        const ProgramOutcome r = tool(c.args, c.input);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        c.console(console);
        EXPECT_EQ(storeOf(tool.dir), storeOf(console.dir));
        EXPECT_EQ(adminMessages(tool.dir), adminMessages(console.dir));
    }
}

TEST(Hgusers, RefusesWhatTheConsoleRefusesAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a name that exists in other letter case",
         {"add", "ALICE", "--password-stdin"},
         "x\n",
         "hgusers: the user ALICE exists already\n"},
        {"a name code page 1252 cannot hold",
         {"add",
          "Zo\xC5\x82"
          "a",
          "--password-stdin"},
         "x\n",
         "hgusers: the name holds U+0142, which code page 1252 cannot hold\n"},
        {"a name longer than the console's box",
         {"add", "abcdefghijklmnopqrs", "--password-stdin"},
         "x\n",
         "hgusers: the name is longer than 18 characters\n"},
        {"a password longer than the console's box",
         {"add", "erin", "--password-stdin"},
         "abcdefghijklmnopqrs\n",
         "hgusers: the password is longer than 18 characters\n"},
        {"no password on standard input",
         {"add", "erin", "--password-stdin"},
         "",
         "hgusers: no password on standard input\n"},
        {"no terminal to ask on",
         {"add", "erin"},
         "abc\n",
         "hgusers: no terminal to ask for the password on; give it with --password-stdin\n"},
        {"passwd of nobody",
         {"passwd", "zed", "--password-stdin"},
         "x\n",
         "hgusers: there is no user zed\n"},
        {"delete of nobody", {"delete", "zed"}, "", "hgusers: there is no user zed\n"},
        {"admin of nobody", {"admin", "add", "zed"}, "", "hgusers: there is no user zed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        const auto before = filesOf(app.dir, "data");
        const ProgramOutcome r = app(c.args, c.input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(filesOf(app.dir, "data"), before);
        EXPECT_FALSE(app.dir.exists("logs/admin.txt"));
    }
}

TEST(Hgusers, ListsUsersInTheirOrderWithFlagsAndGroups) {
    App app;
    app.put("groups.ini",
            "\xC6GROUP\xC6Lab\r\nUSER\xC6"
            "bob\r\nUSER\xC6"
            "Bob\r\n~END~\r\n"
            "\xC6GROUP\xC6"
            "Caf\xE9\r\nUSER\xC6"
            "BOB\r\nUSER\xC6"
            "alice\r\n~END~\r\n");
    app.put("usernams.ini", "alice\r\n\r\nBob\r\nBobby\r\n");
    ProgramOutcome r = app({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "alice\tadmin\nBob\tdisabled\nBobby\tmust-change\n");
    r = app({"list", "--groups"});
    EXPECT_EQ(r.out,
              "alice\tadmin\tCaf\xC3\xA9\nBob\tdisabled\tLab;Caf\xC3\xA9\nBobby\tmust-change\t\n");
}

TEST(Hgusers, FollowsTheCommandLineConventions) {
    App app;
    ProgramOutcome r = app({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("usage: hgusers")) << r.out;
    EXPECT_EQ(r.err, "");
    r = app({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "hgusers (Hallgard Pro) " HG_VERSION "\n");

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, "hgusers: no command"},
        {"an unknown command", {"rename", "a", "b"}, "hgusers: unknown command rename"},
        {"an unknown option", {"list", "--all"}, "hgusers: unknown option --all"},
        {"an option of another command",
         {"delete", "bob", "--admin"},
         "hgusers: --admin does not go with delete"},
        {"a missing operand", {"add"}, "hgusers: wrong number of operands for add"},
        {"an operand too many",
         {"delete", "a", "b"},
         "hgusers: wrong number of operands for delete"},
        {"admin without add or remove",
         {"admin", "make", "bob"},
         "hgusers: admin takes add or remove"},
        {"--group without its group", {"add", "bob", "--group"}, "hgusers: --group needs a value"},
        {"the administrator's password without the administrator",
         {"--admin-password-stdin", "list"},
         "hgusers: --admin-password-stdin goes with --as ADMINISTRATOR"},
        {"two administrators",
         {"--as", "alice", "--as", "bob", "list"},
         "hgusers: --as given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = filesOf(app.dir, "data");
        r = app(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine);
        EXPECT_NE(r.err.find("usage: hgusers"), std::string::npos);
        EXPECT_EQ(filesOf(app.dir, "data"), before);
    }
}

// --- import ------------------------------------------------------------------------------------

struct Row {
    std::string name;  // UTF-8 as in the file
    std::string password;
    std::vector<std::string> groups;
    UserFlags flags;
};

// A class of 500: every 50th an administrator, every 7th must change, every 11th disabled; Lab for
// the even, a new group for every third; a password with a comma and a quote, a name with "é".
std::vector<Row> classOf500() {
    std::vector<Row> rows;
    for (int i = 0; i < 500; ++i) {
        Row row;
        row.name = "u" + std::string(i < 100 ? "0" : "") + std::string(i < 10 ? "0" : "") +
                   std::to_string(i);
        row.password = "pw" + std::to_string(i * 37 % 1000);
        row.flags.administrator = i % 50 == 0;
        row.flags.mustChangePassword = i % 7 == 0;
        row.flags.mayLogIn = i % 11 != 0;
        if (i % 2 == 0)
            row.groups.push_back("Lab");
        if (i % 3 == 0)
            row.groups.push_back("Class of 2026");
        rows.push_back(std::move(row));
    }
    rows[1].password = "a,\"b";
    rows[2].name = "Ren\xC3\xA9";
    return rows;
}

std::string csvOf(const std::vector<Row>& rows) {
    std::string out = "name,password,groups,flags\r\n";
    for (const Row& row : rows) {
        std::string password = "\"";
        for (char c : row.password) password += c == '"' ? std::string("\"\"") : std::string(1, c);
        password += "\"";
        std::string groups;
        for (const std::string& g : row.groups) groups += (groups.empty() ? "" : ";") + g;
        std::string flags;
        auto flag = [&](bool on, const char* word) {
            if (on)
                flags += (flags.empty() ? "" : "; ") + std::string(word);
        };
        flag(row.flags.administrator, "admin");
        flag(row.flags.mustChangePassword, "must-change");
        flag(!row.flags.mayLogIn, "disabled");
        out += row.name + "," + password + "," + groups + "," + flags + "\r\n";
    }
    return out;
}

TEST(HgusersImport, AClassOf500IsOneRewritePerFileWithTheBytesOf500NewUsers) {
    const std::vector<Row> rows = classOf500();
    App tool;
    const auto before = storeOf(tool.dir);
    tool.dir.writeFile("class.csv", csvOf(rows));
    const ProgramOutcome r = tool({"import", tool.dir / "class.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Created the group Class of 2026.\nImported 500 users.\n");

    // The console's side in memory: the same store code, without 4,000 synced rewrites on disk.
    fake::MemoryFiles console;
    for (const auto& [name, bytes] : before) console.writeAll("\\data\\" + name, bytes, false);
    const App reference;
    for (const Row& row : rows) {
        std::string name = row.name == "Ren\xC3\xA9" ? "Ren\xE9" : row.name;
        consoleNewUser(console, reference.clock, name, row.password, row.flags, row.groups);
    }
    std::map<std::string, std::string> consoleStore;
    for (const auto& [path, bytes] : console.contents()) {
        if (path.starts_with("/data/") && path.ends_with(".ini"))
            consoleStore[path.substr(6)] = bytes;
    }
    EXPECT_EQ(storeOf(tool.dir), consoleStore);
    std::vector<std::string> consoleLog;
    const std::string log = console.contents().at("/logs/admin.txt");
    for (std::size_t start = 0; start < log.size(); start = log.find("\r\n", start) + 2)
        consoleLog.push_back(log.substr(start + 21, log.find("\r\n", start) - start - 21));
    EXPECT_EQ(adminMessages(tool.dir), consoleLog);
    // One rewrite per file: each previous version is the file as it was before the import.
    for (const auto& [name, bytes] : before) {
        const std::string old = name.substr(0, name.size() - 4) + ".old";
        ASSERT_TRUE(tool.dir.exists("data/" + old)) << old;
        EXPECT_EQ(tool.dir.readFile("data/" + old), bytes) << old;
    }
}

TEST(HgusersImport, ABadRowWritesNothingAndNamesItsLine) {
    const std::string header = "name,password,groups,flags\n";
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::string> problems;  // the lines on stderr before the last
    };
    const std::vector<Case> cases = {
        {"a duplicate name",
         header + "ann,a,,\nbob2,b,,\nANN,c,Lab,\n",
         {"class.csv:4: the name repeats line 2 (letter case does not count)"}},
        {"a name already in the store",
         header + "ann,a,,\nbobby,b,,\n",
         {"class.csv:3: a user of that name exists already"}},
        {"a blank line", header + "ann,a,,\n\nben,b,,\n", {"class.csv:3: a blank line"}},
        {"a bad flag",
         header + "ann,a,,admin;teacher\n",
         {"class.csv:2: the flag 'teacher' is none of admin, must-change, disabled"}},
        {"a character outside code page 1252",
         header + "ann,a,,\n\xE6\x9D\x8E,b,,\n",
         {"class.csv:3: the name holds U+674E, which code page 1252 cannot hold"}},
        {"a blank name", header + ",a,,\n", {"class.csv:2: the name is blank"}},
        {"a field too many and an unclosed quote",
         header + "ann,a,,,\nben,\"b,,\n",
         {"class.csv:2: 5 fields where the header has 4",
          "class.csv:3: a quoted field is not closed"}},
        {"no header",
         "ann,a,,\n",
         {"class.csv:1: the first line must be the header name,password,groups,flags"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        const auto before = filesOf(app.dir, "data");
        app.scratch.writeFile("class.csv", c.csv);
        const ProgramOutcome r = app({"import", app.scratch / "class.csv"});
        EXPECT_EQ(r.status, 1);
        std::string expected;
        for (const std::string& p : c.problems)
            expected += "hgusers: " + app.scratch.path() + "/" + p + "\n";
        expected +=
            "hgusers: " + (app.scratch / "class.csv") + " was not imported; nothing was changed\n";
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(filesOf(app.dir, "data"), before);
        EXPECT_FALSE(app.dir.exists("logs/admin.txt"));
    }
}

// --- the password on a terminal ------------------------------------------------------------------

// Reads from the terminal's master side until `text` has come, the child is gone, or 10 s of
// silence.
std::string readUntil(int master, std::string_view text) {
    std::string seen;
    char buffer[256];
    while (seen.find(text) == std::string::npos) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 10000) != 1)
            break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return seen;
}

TEST(Hgusers, AsksForThePasswordTwiceOnATerminalWithoutEcho) {
    App app;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(app.hgusers.c_str(), app.hgusers.c_str(), "add", "erin", nullptr);
        ::_exit(127);
    }
    std::string said = readUntil(master, "Password: ");
    ASSERT_NE(said.find("Password: "), std::string::npos) << said;
    ASSERT_EQ(::write(master, "s3cret\n", 7), 7);
    said = readUntil(master, "Confirm password: ");
    ASSERT_EQ(::write(master, "s3cret\n", 7), 7);
    said += readUntil(master, "\x04");  // to the end of the output
    ::close(master);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_EQ(said.find("s3cret"), std::string::npos) << "the password was echoed: " << said;
    EXPECT_NE(app.dir.readFile("data/pfile.ini")
                  .find("ERIN\xB5" + std::to_string(20 * (115 + 51 + 99 + 114 + 101 + 116))),
              std::string::npos);
}

}  // namespace
}  // namespace hg
