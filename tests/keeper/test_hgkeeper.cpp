// The hgkeeper program itself, in an application directory of the test's own (the keeper then runs
// as the state's owner): a conversation of requests, refusals of what is no request, the checks it
// makes on its place, the wait of the fourth failed login in real time, and a clean start — no
// inherited descriptor, no environment read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "keeper/Message.h"
#include "platform/core/UniqueFd.h"
#include "tests/keeper/FakeDataServer.h"
#include "tests/keeper/KeeperRig.h"

namespace hg::keeper {
namespace {

namespace fs = std::filesystem;

// Everything one keeper run produced: the replies parsed in order, the raw wait status and the
// time from just before the spawn to just after the keeper was reaped.
struct Outcome {
    std::vector<Message> replies;
    std::string rest;  // what followed the last whole reply
    // Raw status as waitpid stores it, read through exitCode; -1 stays only if waitpid never fills
    // it.
    int status = -1;
    // Covers spawn, writing, reading and reaping, so any wait the keeper makes before answering
    // shows here; the throttle test depends on this.
    std::chrono::milliseconds took{0};
};

// Concatenates the encoded messages into one byte stream, so a single run carries a whole
// conversation; an empty list yields no bytes, which the keeper sees as an immediate end of input.
std::string requests(std::initializer_list<Message> messages) {
    std::string out;
    for (const Message& m : messages) out += encode(m);
    return out;
}

// Each test gets a fresh temporary directory holding the sample state, an empty policy directory
// and its own copy of the keeper binary, and every keeper the test starts is that copy.
class HgKeeper : public ::testing::Test {
protected:
    HgKeeper() {
        // A keeper that refuses to run ends before it reads: writing to it then fails instead of
        // ending the test.
        std::signal(SIGPIPE, SIG_IGN);
        testing::layOutSample(app);
        app.makeDirectory("policy");
        // copy_file fails if the target exists; a fresh directory per test keeps that from
        // happening.
        fs::copy_file(HG_KEEPER_BINARY, keeper());
    }
    std::string keeper() const { return app / "hgkeeper"; }

    // Starts the keeper with these arguments and environment, the given descriptor left open in it.
    pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                UniqueFd& toKeeper, UniqueFd& fromKeeper) {
        // Both pipes are close-on-exec, so the test's own ends never reach the keeper; only the
        // dup2 copies on 0 and 1 survive exec, because dup2 does not carry the flag over.
        // Descriptor 2 is inherited from the test as it is.
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        // The test keeps the write end of the keeper's stdin and the read end of its stdout; the
        // UniqueFd objects own and close them.
        toKeeper = UniqueFd(in[1]);
        fromKeeper = UniqueFd(out[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string program = keeper();
        // posix_spawn takes char* const arrays, so the strings are cast; they stay alive in
        // program, args and environment until the spawn returns.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The environment is exactly the given strings; the default empty vector starts the keeper
        // with no environment at all.
        std::vector<char*> envp;
        for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn does not search PATH, so argv[0] must be the full path of the copy.
        EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // The caller must reap this pid with waitpid.
        return pid;
    }

    // Spawns the keeper, writes all input, closes its stdin, reads its stdout to end of file,
    // reaps it, and only then parses the output.
    Outcome run(const std::string& input, const std::vector<std::string>& args = {},
                const std::vector<std::string>& environment = {}) {
        const auto began = std::chrono::steady_clock::now();
        UniqueFd to;
        UniqueFd from;
        const pid_t pid = start(args, environment, to, from);
        std::string_view rest = input;
        // Loops because write may take only part of the data; a failed write, such as EPIPE once
        // the keeper has exited (SIGPIPE is ignored), ends the loop and drops the rest.
        while (!rest.empty()) {
            const ssize_t n = ::write(to.get(), rest.data(), rest.size());
            if (n <= 0)
                break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        // Closing gives the keeper end of input after the last request, which is how a
        // conversation ends.
        to.close();
        std::string output;
        char buffer[65536];
        for (ssize_t n; (n = ::read(from.get(), buffer, sizeof buffer)) > 0;)
            output.append(buffer, n);
        Outcome result;
        ::waitpid(pid, &result.status, 0);
        result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - began);
        std::string_view view = output;
        // Takes complete messages from the front and stops at the first that is partial or bad.
        // For example, output "0:," followed by "12" yields one reply with no fields and rest
        // "12".
        for (Parsed p = parseMessage(view); p.state == Parsed::State::Complete;
             p = parseMessage(view)) {
            result.replies.push_back(p.message);
            view.remove_prefix(p.length);
        }
        result.rest = view;
        return result;
    }

    fake::TempDirectory app;
};

// Gives the exit code of a normal exit and -1 for anything else, such as death by a signal, so a
// crashed keeper matches none of the expected codes 0, 2 or 3.
int exitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HgKeeper, AnswersEachRequestOfAConversationInTurn) {
    const Outcome r =
        run(requests({Message{{"LOGIN", "bob", "abc"}},
                      Message{{"READ", "", "", "\\data\\usernams.ini"}}, Message{{"SESSIONEND"}}}));
    EXPECT_EQ(exitCode(r.status), 0);
    ASSERT_EQ(r.replies.size(), 3u);
    EXPECT_EQ(r.replies[0].fields, (std::vector<std::string>{"OK", "ONEGROUP", "Lab"}));
    ASSERT_EQ(r.replies[1].fields.size(), 3u);
    EXPECT_EQ(r.replies[1].fields[2], "alice\r\nbob\r\ncarol\r\ndave\r\n");
    EXPECT_EQ(r.replies[2].fields, (std::vector<std::string>{"OK"}));
    EXPECT_NE(app.readFile("logs/locker.txt").find("'bob' successfully logged in."),
              std::string::npos);
}

// A malformed input gets exit code 2 and exactly one REFUSED reply; in the unknown-verb case the
// following SESSIONEND is never answered.
TEST_F(HgKeeper, RefusesWhatIsNoRequestAndAnswersNothingAfterIt) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"garbage", "hello"},
        {"unknown verb", requests({Message{{"SETVALUE", "x"}}, Message{{"SESSIONEND"}}})},
        {"cut short", encode(Message{{"LOGIN", "bob", "abc"}}).substr(0, 10)},
    };
    // Each case starts a new keeper on the same application directory.
    for (const auto& c : cases) {
        const Outcome r = run(c.input);
        EXPECT_EQ(exitCode(r.status), 2) << c.name;
        ASSERT_EQ(r.replies.size(), 1u) << c.name;
        EXPECT_EQ(r.replies[0].fields[0], "REFUSED") << c.name;
        EXPECT_NE(r.replies[0].fields[1].find("request not understood"), std::string::npos);
    }
    // The locker log stays empty: the cut-short login never becomes a request, so no case logs
    // anything.
    EXPECT_EQ(app.readFile("logs/locker.txt"), "");
}

// Arguments alone make the keeper exit with 3; with logs removed it exits with 3 again, and the
// only reply, even to a SESSIONEND, is FAILED naming the missing directory.
TEST_F(HgKeeper, RefusesToRunWithArgumentsOrWithoutItsState) {
    EXPECT_EQ(exitCode(run("", {"--appdir", "/tmp"}).status), 3);
    fs::remove_all(app / "logs");
    const Outcome r = run(requests({Message{{"SESSIONEND"}}}));
    EXPECT_EQ(exitCode(r.status), 3);
    ASSERT_EQ(r.replies.size(), 1u);
    EXPECT_EQ(r.replies[0].fields[0], "FAILED");
    EXPECT_NE(r.replies[0].fields[1].find("logs is not a directory"), std::string::npos);
}

// The fourth attempt runs in a separate keeper process, so the failure count the wait depends on
// has to outlast the process that made the first three.
TEST_F(HgKeeper, FourthFailedLoginOfANameWaitsASecond) {
    const Message wrong{{"LOGIN", "bob", "wrong"}};
    const Outcome three = run(requests({wrong, wrong, wrong}));
    ASSERT_EQ(three.replies.size(), 3u);
    const Outcome fourth = run(requests({wrong}));
    ASSERT_EQ(fourth.replies.size(), 1u);
    EXPECT_EQ(fourth.replies[0].fields[1], "INCORRECT");
    // Without the wait a login takes milliseconds; the exact turns are the throttle's own test.
    EXPECT_GE(fourth.took, std::chrono::milliseconds{900});
    // Another name is not held up.
    const Outcome other = run(requests({Message{{"LOGIN", "alice", "wrong"}}}));
    // alice has no earlier failures, so her wrong login is answered without the wait.
    EXPECT_LT(other.took, std::chrono::milliseconds{1000});
}

TEST_F(HgKeeper, KeepsNoInheritedDescriptorAndReadsNoEnvironment) {
    // A descriptor the caller leaves open, and data directories of the caller's that name a
    // program the group does not allow.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // open returns the lowest free descriptor, at least 3 while 0 to 2 are open; it lacks
    // close-on-exec, so the spawned keeper inherits it.
    ASSERT_GE(leaked, 3);
    app.makeDirectory("share");
    app.makeDirectory("share/applications");
    app.writeFile("share/applications/sneaky.desktop",
                  "[Desktop Entry]\nType=Application\nExec=sneaky\n");
    UniqueFd to;
    UniqueFd from;
    // XDG_DATA_DIRS points at the directory holding sneaky.desktop and DCONF_PROFILE at a path
    // that does not exist; a keeper that read its environment would pick them up.
    const pid_t pid =
        start({}, {"XDG_DATA_DIRS=" + (app / "share"), "DCONF_PROFILE=/nonexistent"}, to, from);
    ::close(leaked);
    std::set<std::string> open;
    // Polls up to 500 times, 10 ms apart, about five seconds in all, since the keeper may not yet
    // have dropped the descriptor when first looked at.
    for (int tries = 0; tries < 500; ++tries) {
        open.clear();
        // With an error_code, a missing /proc entry gives an empty listing instead of an
        // exception, and the loop simply tries again.
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
            open.insert(entry.path().filename().string());
        // Exactly 0, 1 and 2: the inherited stderr must stay open while the extra descriptor must
        // be gone.
        if (open == std::set<std::string>{"0", "1", "2"})
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    EXPECT_EQ(open, (std::set<std::string>{"0", "1", "2"}));
    // A right login for bob in his own group, so the apply goes ahead and would copy whatever
    // desktop entries the keeper found.
    const std::string request = encode(Message{{"APPLY", "bob", "abc", "Lab"}});
    ASSERT_EQ(::write(to.get(), request.data(), request.size()),
              static_cast<ssize_t>(request.size()));
    to.close();
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(from.get(), buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only the first reply is parsed; the output carries the diagnostic if it is incomplete.
    const Parsed reply = parseMessage(output);
    ASSERT_EQ(reply.state, Parsed::State::Complete) << output;
    EXPECT_EQ(reply.message.fields[0], "OK")
        << (reply.message.fields.size() > 1 ? reply.message.fields[1] : std::string());
    // Had the keeper used the caller's XDG_DATA_DIRS, sneaky.desktop would have landed here.
    EXPECT_FALSE(app.exists("policy/data/applications/sneaky.desktop"));
}

// The download through the program: a note for each step of each row, then the reply, and the
// set live. Then a caller that goes away while a row is silent: the keeper sees its end at once
// (long before the 10 s the silence may last) and leaves the files as they were.
TEST_F(HgKeeper, DownloadsWithNotesAndStopsWhenItsCallerGoes) {
    // Every download row gets the same answer, so each downloaded file should hold the served
    // text.
    testing::Answers answers;
    for (const wire::DownloadRow& row : wire::downloadRows())
        answers[std::string(row.request)] = {testing::Answer::reply("served\r")};
    testing::FakeDataServer server(answers);
    {
        // The store is opened inside a block, so its lifetime ends before the keeper starts and
        // reads the same settings.
        HiveStore registry = mdlRegistry::openStore(app.path());
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"useServer", "1"},
                                          {"serverIP", server.address()}})
            mdlRegistry::setKeyValue(registry, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey, name,
                                     value, mdlRegistry::REG_SZ);
    }
    const Outcome r = run(requests({Message{{"DOWNLOAD", "LOCKER"}}}));
    EXPECT_EQ(exitCode(r.status), 0);
    // Three notes per row plus the final OK; with N rows that is 3N + 1 replies.
    ASSERT_EQ(r.replies.size(), 3 * wire::downloadRows().size() + 1);
    EXPECT_EQ(r.replies.front().fields, (std::vector<std::string>{"NOTE", "CONNECTED", "1"}));
    EXPECT_EQ(r.replies.back().fields, (std::vector<std::string>{"OK"}));
    // The stored file ends in "\r\n" although the server sent only "served\r".
    EXPECT_EQ(app.readFile("data/pfile.ini"), "served\r\n");

    // The PFILE.INI request now gets nothing back while its connection is held open; the other
    // rows still answer as before.
    answers["GET\xC6PFILE.INI"] = {testing::Answer::cutBy(testing::Answer::Ending::Hold, "")};
    testing::FakeDataServer silent(answers);
    {
        HiveStore registry = mdlRegistry::openStore(app.path());
        mdlRegistry::setKeyValue(registry, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey,
                                 "serverIP", silent.address(), mdlRegistry::REG_SZ);
    }
    // Known old contents show afterwards that neither file was replaced.
    app.writeFile("data/pfile.ini", "before\r\n");
    app.writeFile("data/groups.ini", "before\r\n");
    UniqueFd to;
    UniqueFd from;
    // Started directly rather than through run, so the test can abandon it halfway; its stdin
    // stays open.
    const pid_t pid = start({}, {}, to, from);
    const std::string request = encode(Message{{"DOWNLOAD", "LOCKER"}});
    ASSERT_EQ(::write(to.get(), request.data(), request.size()),
              static_cast<ssize_t>(request.size()));
    // Until the note that PFILE.INI's connection is made.
    const std::string pfileConnected = encode(Message{{"NOTE", "CONNECTED", "7"}});
    std::string output;
    char buffer[4096];
    // Reads until the note has arrived or the output ends; nothing more is read after it.
    for (ssize_t n; output.find(pfileConnected) == std::string::npos &&
                    (n = ::read(from.get(), buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    ASSERT_NE(output.find(pfileConnected), std::string::npos) << output;
    // Timing starts at the moment the caller goes away.
    const auto gone = std::chrono::steady_clock::now();
    // From here on the keeper's stdout has no reader.
    from.close();
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Far below the 10 s a silent row may last, so the keeper stopped because its caller left
    // rather than because the server timed out.
    EXPECT_LT(std::chrono::steady_clock::now() - gone, std::chrono::seconds(2));
    EXPECT_EQ(app.readFile("data/pfile.ini"), "before\r\n");
    EXPECT_EQ(app.readFile("data/groups.ini"), "before\r\n");
    // No new or staging files remain from the interrupted download.
    EXPECT_FALSE(app.exists("data/groups.new"));
    EXPECT_FALSE(app.exists("data/newset.lst"));
}

}  // namespace
}  // namespace hg::keeper
