// hgkeeper against the same work done in the program's own process, in one run, on an installation
// of 100,000 users laid out in a temporary application directory (the benchmark owns it, so the
// keeper runs as the state's owner, without set-user-ID).
//
// LoginDecision100k: the login decision for the last of the users through the keeper — a start of
// hgkeeper, one LOGIN request, its log line — against the decision in process plus the start of a
// program of the keeper's size that does nothing (hgkeeper refusing an argument at once).
// ratio = keeper / (in process + start); start_ms is that floor alone.
// LoginClickToGroups100k: the Login button of the locker on an installed system, pressed for a user
// in two groups, until the group dialog is up; median_ms is the median of the iterations (the goal
// is 50 ms), ratio = that click through the keeper / the same click in process.
// NewUserDone100k: the console's New User (Done) through the keeper's files (one conversation, a
// READ per file and a REPLACE per change, each compared with the version read) against the same
// operation in process. ratio = keeper / in process.
#include <benchmark/benchmark.h>
#include <spawn.h>

#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "accountstore/LoginDecision.h"
#include "accountstore/PasswordDigest.h"
#include "accountstore/Text.h"
#include "bench/NoLifetime.h"
#include "bench/PlainPosix.h"
#include "console/logic/UserAccounts.h"
#include "keeper/StoreAccess.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FakeClock.h"
#include "platform/fake/core/TempDirectory.h"
#include "platform/fake/qt/FakePlatform.h"
#include "sentry/Lifetime.h"
#include "sentry/Locker.h"
#include "sentry/windows/groupSelect.h"
#include "sentry/windows/lockScreen.h"

namespace {

std::string userName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "user%06d", i);
    return name;
}

// 100,000 users, all with the password "secret"; the last is "last", in group Lab; alice is the
// administrator. hgkeeper is copied in beside the data.
struct Installation {
    hg::fake::TempDirectory dir;
    hg::LinuxFiles files{dir.path()};
    hg::fake::FakeClock clock{{2000, 3, 2}, {9, 5, 3}};
    std::string keeper = dir / "hgkeeper";

    Installation() {
        for (const char* sub : {"data", "logs", "registry", "policy"}) dir.makeDirectory(sub);
        std::string names = "alice\r\n";
        std::string entries = hg::entryLine("alice", "abc") + "\r\n";
        for (int i = 0; i < 100000; ++i) {
            hg::text::appendLine(names, userName(i));
            hg::text::appendLine(entries, hg::entryLine(userName(i), "secret"));
        }
        hg::text::appendLine(names, "last");
        hg::text::appendLine(entries, hg::entryLine("last", "secret"));
        dir.writeFile("data/usernams.ini", names);
        dir.writeFile("data/pfile.ini", entries);
        dir.writeFile("data/cpass.ini", names);
        dir.writeFile("data/aprefs.ini", "alice\r\n");
        for (const char* list : {"disable.ini", "mcpass.ini"})
            dir.writeFile(std::string("data/") + list, "");
        dir.writeFile("data/groups.ini", "\xC6GROUP\xC6Lab\r\nUSER\xC6last\r\n~END~\r\n");
        std::filesystem::copy_file(HG_KEEPER_BINARY, keeper);
    }
    void emptyLogs() {
        dir.writeFile("logs/locker.txt", "");
        dir.writeFile("logs/admin.txt", "");
    }
};

// Starts the program with these arguments and no input, and waits for it.
void runOnce(const std::string& program, const char* argument) {
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument), nullptr};
    char* envp[] = {nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp) != 0)
        bench::fail("posix_spawn " + program);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        bench::fail("waitpid");
}

void BM_LoginDecision100k(benchmark::State& state) {
    Installation app;
    const auto keeper = hg::keeper::keeperStoreAccess(app.dir.path(), app.keeper);
    double through = 0;
    double inProcess = 0;
    double start = 0;
    for (auto _ : state) {
        app.emptyLogs();
        const double once = bench::wallTimed([&] {
            if (keeper->decideLogin("last", "secret").verdict != hg::LoginVerdict::OneGroup)
                bench::fail("keeper login");
        });
        inProcess += bench::wallTimed([&] {
            if (hg::decideLogin(app.files, app.clock, "last", "secret").verdict !=
                hg::LoginVerdict::OneGroup)
                bench::fail("login");
        });
        start += bench::wallTimed([&] { runOnce(app.keeper, "--nothing"); });
        through += once;
        state.SetIterationTime(once);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ratio"] = through / (inProcess + start);
    state.counters["in_process_ms"] = inProcess * 1e3 / n;
    state.counters["start_ms"] = start * 1e3 / n;
}
BENCHMARK(BM_LoginDecision100k)->Unit(benchmark::kMillisecond)->UseManualTime();

// The Login click for "both" (in two groups, after 100,000 other users) on a fresh locker over
// `store`, timed until the group dialog is up.
double clickToGroups(hg::fake::FakePlatform& fake, hg::keeper::StoreAccess& store) {
    bench::NoLifetime lifetime;
    hg::sentry::RunState run;
    hg::sentry::Locker locker(fake.platform(), run, lifetime, store);
    auto& dialog = locker.windows().get<hg::sentry::lockScreen>();
    dialog.findChild<QLineEdit*>("userName")->setText("both");
    dialog.findChild<QLineEdit*>("password")->setText("secret");
    fake.writeFile("\\logs\\locker.txt", "");
    const double once =
        bench::wallTimed([&] { dialog.findChild<QPushButton*>("Command1")->click(); });
    if (!locker.windows().get<hg::sentry::groupSelect>().isVisible())
        bench::fail("no group dialog");
    return once;
}

void BM_LoginClickToGroups100k(benchmark::State& state) {
    hg::fake::FakePlatform fake{hg::text::upperCase};
    std::string entries;
    for (int i = 0; i < 100000; ++i)
        hg::text::appendLine(entries, hg::entryLine(userName(i), "secret"));
    hg::text::appendLine(entries, hg::entryLine("both", "secret"));
    fake.writeFile("\\data\\pfile.ini", entries);
    for (const char* name : {"disable.ini", "mcpass.ini", "cpass.ini", "welcome.ini"})
        fake.writeFile(std::string("\\data\\") + name, "");
    fake.writeFile("\\data\\groups.ini",
                   "\xC6GROUP\xC6Lab\r\nUSER\xC6"
                   "both\r\n~END~\r\n\xC6GROUP\xC6Staff\r\nUSER\xC6"
                   "both\r\n~END~\r\n");
    const std::string dir = fake.applicationDirectory();
    std::filesystem::create_directories(dir + "/registry");
    std::filesystem::copy_file(HG_KEEPER_BINARY, dir + "/hgkeeper");
    const auto keeper = hg::keeper::keeperStoreAccess(dir, dir + "/hgkeeper");
    const auto inProcess = hg::keeper::embeddedStoreAccess(dir, fake.files(), fake.registry(),
                                                           fake.lockdown(), fake.clock());
    std::vector<double> times;
    double through = 0;
    double own = 0;
    for (auto _ : state) {
        const double once = clickToGroups(fake, *keeper);
        own += clickToGroups(fake, *inProcess);
        times.push_back(once);
        through += once;
        state.SetIterationTime(once);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["ratio"] = through / own;
    state.counters["in_process_ms"] = own * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoginClickToGroups100k)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_NewUserDone100k(benchmark::State& state) {
    Installation app;
    const auto keeper = hg::keeper::keeperStoreAccess(app.dir.path(), app.keeper);
    if (!keeper->admitAdministrator("alice", "abc").check)
        bench::fail("administrator login");
    double through = 0;
    double inProcess = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string first = "new" + std::to_string(round++);
        const std::string second = "new" + std::to_string(round++);
        const auto create = [&](hg::Files& files, const std::string& name) {
            const hg::CreateResult result = hg::createUser(
                files, app.clock, {name, "secret", "secret", {}, hg::Placement::First});
            if (result.outcome != hg::CreateOutcome::Created)
                bench::fail("createUser " + name);
        };
        const double once = bench::wallTimed([&] { create(keeper->files(), first); });
        inProcess += bench::wallTimed([&] { create(app.files, second); });
        through += once;
        state.SetIterationTime(once);
    }
    state.counters["ratio"] = through / inProcess;
    state.counters["in_process_ms"] = inProcess * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NewUserDone100k)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
