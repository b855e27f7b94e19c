// Locker benchmarks. The login decision and the login click run on a pfile.ini of 100,000 entries
// (the user's line last, the worst case), each against a plain baseline in the same iterations: the
// file read whole and the entry line looked for with memmem. Under X11 (DISPLAY set) the
// logon-prompt check and the whole poll tick of the cover are timed with 20 other top-level windows
// on screen, against one bare X round trip. A row's time is the locker's alone; `baseline_ms` is
// the baseline's, `ratio` = locker time / baseline time. The offline login's row also gives
// `online_ratio`: its time against the online decision's in the same iterations (what checking the
// last whole set adds).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "accountstore/LoginDecision.h"
#include "accountstore/PasswordDigest.h"
#include "accountstore/Text.h"
#include "accountstore/WholeSet.h"
#include "bench/NoLifetime.h"
#include "bench/PlainPosix.h"
#include "keeper/StoreAccess.h"
#include "platform/fake/qt/FakePlatform.h"
#include "platform/qt/X11Desktop.h"
#include "sentry/Lifetime.h"
#include "sentry/Locker.h"
#include "sentry/logic/Routines.h"
#include "sentry/windows/lockScreen.h"

namespace {

using namespace bench;

using SteadyClock = std::chrono::steady_clock;
// Number of generated entries written before the final "LAST" entry, so the user the rows look for
// comes after all of them in pfile.ini.
constexpr int kEntries = 100000;

// Baseline for the login rows: readFile loads the whole file, and memmem reports whether the exact
// entry-line bytes occur anywhere in it. memmem returns null when they are absent, so a line built
// with a wrong password yields false.
bool baselineFinds(const std::string& path, const std::string& line) {
    const std::string bytes = readFile(path);
    return memmem(bytes.data(), bytes.size(), line.data(), line.size()) != nullptr;
}

// An installation whose pfile.ini holds 100,000 users; the last one, USER99999, has the password
// "secret" and is in no group, so a login ends at the no-groups message without touching the
// registry.
struct BigInstallation {
    // The generated entries get passwords "p0" to "p96" from i % 97, so passwords repeat every 97
    // entries; for example, i = 100 gives "p3".
    BigInstallation() {
        std::string pfile;
        for (int i = 0; i < kEntries; ++i) {
            hg::text::appendLine(
                pfile, hg::entryLine("USER" + std::to_string(i), "p" + std::to_string(i % 97)));
        }
        // Appended after the loop, so a login for this user has to pass every generated line
        // first.
        hg::text::appendLine(pfile, hg::entryLine("LAST", "secret"));
        fake.writeFile("\\data\\pfile.ini", pfile);
        // These files exist but are empty. An empty groups.ini gives the user no group, which is
        // why the decision rows expect NoGroups.
        for (const char* name : {"disable.ini", "mcpass.ini", "cpass.ini", "groups.ini"}) {
            fake.writeFile(std::string("\\data\\") + name, "");
        }
        fake.writeFile("\\data\\welcome.ini", "Welcome\r\n");
        // Real path of the same file. The baseline reads it with plain calls instead of through
        // the fake, and aborts the row through !found if nothing is there.
        pfilePath = fake.applicationDirectory() + "/data/pfile.ini";
    }
    // Keeps the log from growing without bound over millions of iterations.
    void emptyLog() { fake.writeFile("\\logs\\locker.txt", ""); }

    // The files, clock, registry, lockdown and platform used by every row all come from this one
    // fake, which is handed hg::text::upperCase.
    hg::fake::FakePlatform fake{hg::text::upperCase};
    std::string pfilePath;
};

// Built on the first call and shared by every row. It is never deleted, so the 100,000-entry file
// is generated once per process and outlives all benchmarks.
BigInstallation& installation() {
    static BigInstallation* big = new BigInstallation;
    return *big;
}

// Both durations are totals over all iterations. So ratio is total locker time over total baseline
// time: 3 s against 1.5 s gives 2. baseline_ms is the baseline total per iteration: 1.5 s over 500
// iterations is 3 ms. A zero baseline gives ratio 0 instead of a division by zero.
void reportRatio(benchmark::State& state, SteadyClock::duration mine, SteadyClock::duration base) {
    const double m = std::chrono::duration<double>(mine).count();
    const double b = std::chrono::duration<double>(base).count();
    state.counters["ratio"] = b > 0 ? m / b : 0;
    state.counters["baseline_ms"] =
        benchmark::Counter(b * 1000 / static_cast<double>(state.iterations()));
}

// Each iteration times decideLogin and then the baseline, back to back on the same file. Only the
// decision's span goes to SetIterationTime, so the reported time excludes emptyLog and the
// baseline.
void BM_LoginDecision_LastOf100k(benchmark::State& state) {
    BigInstallation& big = installation();
    const std::string line = hg::entryLine("last", "secret") + "\r\n";
    SteadyClock::duration mine{}, base{};
    for (auto _ : state) {
        // Cleared outside the timed span, so the log's size never differs from one decision to the
        // next.
        big.emptyLog();
        const auto t0 = SteadyClock::now();
        const hg::LoginDecision decision =
            hg::decideLogin(big.fake.files(), big.fake.clock(), "last", "secret");
        const auto t1 = SteadyClock::now();
        const bool found = baselineFinds(big.pfilePath, line);
        const auto t2 = SteadyClock::now();
        // A wrong verdict or a missing baseline match aborts the whole run, so no time is reported
        // for work that took a different path.
        if (decision.verdict != hg::LoginVerdict::NoGroups || !found)
            std::abort();
        mine += t1 - t0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        base += t2 - t1;
    }
    reportRatio(state, mine, base);
}
BENCHMARK(BM_LoginDecision_LastOf100k)->Unit(benchmark::kMillisecond)->UseManualTime();

// The entry line built with "wrong" is absent from the file, so the baseline scans all of it and
// finds nothing. The decision must answer Incorrect; both outcomes are checked.
void BM_LoginDecision_WrongPassword100k(benchmark::State& state) {
    BigInstallation& big = installation();
    const std::string line = hg::entryLine("last", "wrong") + "\r\n";
    SteadyClock::duration mine{}, base{};
    for (auto _ : state) {
        big.emptyLog();
        const auto t0 = SteadyClock::now();
        const hg::LoginDecision decision =
            hg::decideLogin(big.fake.files(), big.fake.clock(), "last", "wrong");
        const auto t1 = SteadyClock::now();
        const bool found = baselineFinds(big.pfilePath, line);
        const auto t2 = SteadyClock::now();
        if (decision.verdict != hg::LoginVerdict::Incorrect || found)
            std::abort();
        mine += t1 - t0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        base += t2 - t1;
    }
    reportRatio(state, mine, base);
}
BENCHMARK(BM_LoginDecision_WrongPassword100k)->Unit(benchmark::kMillisecond)->UseManualTime();

// Offline, every member of the last whole set is read and its SHA-256 compared before the decision.
void BM_OfflineLoginDecision_LastOf100k(benchmark::State& state) {
    BigInstallation& big = installation();
    // The six data files recorded as the whole set. recordWholeSet runs once, untimed, before the
    // loop, and a failure aborts before any iteration.
    const std::vector<std::string> members = {"\\data\\pfile.ini",  "\\data\\disable.ini",
                                              "\\data\\mcpass.ini", "\\data\\cpass.ini",
                                              "\\data\\groups.ini", "\\data\\welcome.ini"};
    if (!hg::recordWholeSet(big.fake.files(), "\\data", members))
        std::abort();
    const std::string line = hg::entryLine("last", "secret") + "\r\n";
    // Three totals per row: the offline decision, the online decision run right after it in the
    // same iteration, and the baseline.
    SteadyClock::duration mine{}, online{}, base{};
    for (auto _ : state) {
        big.emptyLog();
        const auto t0 = SteadyClock::now();
        const hg::LoginDecision decision =
            hg::decideOfflineLogin(big.fake.files(), big.fake.clock(), "last", "secret");
        const auto t1 = SteadyClock::now();
        const hg::LoginDecision usual =
            hg::decideLogin(big.fake.files(), big.fake.clock(), "last", "secret");
        const auto t2 = SteadyClock::now();
        const bool found = baselineFinds(big.pfilePath, line);
        const auto t3 = SteadyClock::now();
        if (decision.verdict != hg::LoginVerdict::NoGroups ||
            usual.verdict != hg::LoginVerdict::NoGroups || !found)
            std::abort();
        mine += t1 - t0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        online += t2 - t1;
        base += t3 - t2;
    }
    reportRatio(state, mine, base);
    // Offline total over online total: 6 ms against 4 ms gives 1.5, meaning checking the whole set
    // adds half again.
    state.counters["online_ratio"] =
        std::chrono::duration<double>(mine).count() / std::chrono::duration<double>(online).count();
}
BENCHMARK(BM_OfflineLoginDecision_LastOf100k)->Unit(benchmark::kMillisecond)->UseManualTime();

// The Login button as the user presses it: boxes read, decision, log line, the message shown.
void BM_LoginClick_LastOf100k(benchmark::State& state) {
    BigInstallation& big = installation();
    // Declared before locker, so both are destroyed after it. Locker is given them together with a
    // store built from the same fake's files, registry, lockdown and clock.
    NoLifetime lifetime;
    hg::sentry::RunState run;
    const auto store =
        hg::keeper::embeddedStoreAccess(big.fake.applicationDirectory(), big.fake.files(),
                                        big.fake.registry(), big.fake.lockdown(), big.fake.clock());
    hg::sentry::Locker locker(big.fake.platform(), run, lifetime, *store);
    hg::sentry::lockScreen& dialog = locker.windows().get<hg::sentry::lockScreen>();
    // The widgets are looked up by object name once, before the loop; findChild returns null when
    // no child has that name.
    auto* userName = dialog.findChild<QLineEdit*>("userName");
    auto* password = dialog.findChild<QLineEdit*>("password");
    auto* login = dialog.findChild<QPushButton*>("Command1");
    const std::string line = hg::entryLine("last", "secret") + "\r\n";
    SteadyClock::duration mine{}, base{};
    for (auto _ : state) {
        big.emptyLog();
        // Refilled before each click and outside the timed span, so every click reads the same
        // name and password.
        userName->setText("last");
        password->setText("secret");
        const auto t0 = SteadyClock::now();
        // QAbstractButton::click emits clicked synchronously, so the whole handler runs between t0
        // and t1. Only the baseline's result is checked in this row.
        login->click();
        const auto t1 = SteadyClock::now();
        const bool found = baselineFinds(big.pfilePath, line);
        const auto t2 = SteadyClock::now();
        if (!found)
            std::abort();
        mine += t1 - t0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        base += t2 - t1;
    }
    reportRatio(state, mine, base);
}
BENCHMARK(BM_LoginClick_LastOf100k)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- X11: the poll tick of the cover ----

struct X11Scene {
    // Null when X11Desktop::create fails; main then registers no X11 rows.
    std::unique_ptr<hg::X11Desktop> desktop;
    // The running QApplication's own XCB connection, used for flushing and for the baseline round
    // trip.
    xcb_connection_t* connection = nullptr;
    // Twenty shown top-level windows that the prompt check has to look past; the first one also
    // acts as the cover in the poll tick.
    std::vector<std::unique_ptr<QWidget>> others;
    // The window titled like the login dialog, made the attention window, the pointer's
    // confinement and topmost.
    std::unique_ptr<QWidget> dialog;
};

X11Scene* x11Scene() {
    // Built once by this lambda. If create fails, the scene is returned with a null desktop and no
    // connection, so callers check desktop first.
    static X11Scene* scene = [] {
        auto* s = new X11Scene;
        s->desktop = hg::X11Desktop::create();
        if (!s->desktop)
            return s;
        // QNativeInterface::QX11Application needs a running QApplication, which main constructs
        // before the first call.
        s->connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        for (int i = 0; i < 20; ++i) {
            auto window = std::make_unique<QWidget>();
            window->setWindowTitle(QString("Other window %1").arg(i));
            window->setGeometry(10 * i, 10 * i, 120, 80);
            window->show();
            s->others.push_back(std::move(window));
        }
        s->dialog = std::make_unique<QWidget>();
        s->dialog->setWindowTitle("Hallgard Pro Login");
        s->dialog->setGeometry(400, 300, 245, 161);
        s->dialog->show();
        // Lets Qt handle the pending show and geometry events before the desktop calls below act
        // on these windows.
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        s->desktop->setScreenSaverRunning(true);
        s->desktop->setAttentionWindow(s->dialog.get());
        s->desktop->confinePointer(*s->dialog);
        s->desktop->setTopmost(*s->dialog, true);
        return s;
    }();
    return scene;
}

// One synchronous request: the input-focus query is sent, its reply awaited and freed. The error
// pointer is null, so errors are not collected.
void roundTrip(xcb_connection_t* connection) {
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The scene holds no logon prompt, so the check must come back empty and a found prompt aborts.
// Each iteration times the check alone against one round trip.
void BM_LogonPromptCheck_X11(benchmark::State& state) {
    X11Scene& scene = *x11Scene();
    SteadyClock::duration mine{}, base{};
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        const bool found = hg::sentry::findLogonPrompt(*scene.desktop).has_value();
        const auto t1 = SteadyClock::now();
        roundTrip(scene.connection);
        const auto t2 = SteadyClock::now();
        if (found)
            std::abort();
        mine += t1 - t0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        base += t2 - t1;
    }
    reportRatio(state, mine, base);
}

// What the cover does every 50 ms: the check, the cover raised, the locks re-taken and the topmost
// dialog raised.
void BM_PollTick_X11(benchmark::State& state) {
    X11Scene& scene = *x11Scene();
    // The first of the other windows is raised each tick as the cover.
    QWidget& cover = *scene.others.front();
    SteadyClock::duration mine{}, base{};
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        if (hg::sentry::findLogonPrompt(*scene.desktop))
            std::abort();
        cover.raise();
        scene.desktop->refresh();
        // Sends the buffered requests before t1, so their cost is inside the timed span; no
        // replies are awaited.
        xcb_flush(scene.connection);
        const auto t1 = SteadyClock::now();
        roundTrip(scene.connection);
        const auto t2 = SteadyClock::now();
        mine += t1 - t0;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        base += t2 - t1;
        // Runs after t2, outside both spans, so events queued by the tick do not pile up across
        // iterations.
        QApplication::processEvents();
    }
    reportRatio(state, mine, base);
}

}  // namespace

int main(int argc, char** argv) {
    // The X11 rows need DISPLAY and no platform already chosen. In every other case, including a
    // QT_QPA_PLATFORM already set, Qt is forced to offscreen so the widget rows still run.
    const bool x11 = std::getenv("DISPLAY") != nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr;
    if (!x11)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Registered at run time, after QApplication exists, and only when the desktop was created.
    // This call also builds the scene before any benchmark runs.
    if (x11 && x11Scene()->desktop) {
        benchmark::RegisterBenchmark("BM_LogonPromptCheck_X11", BM_LogonPromptCheck_X11)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark("BM_PollTick_X11", BM_PollTick_X11)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
    }
    // Initialize takes the benchmark flags out of argv; anything left over is reported and the
    // program exits with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
