// The console's user changes on large installations, each against a plain baseline doing the same
// file work with bare POSIX calls on copies of the same files, alternately in the same iterations.
// `ratio` = console time / baseline time (wall clock: the work is mostly writes and fsyncs).
//
// NewUserDone: New User with Done among 100,000 users — usernams.ini and pfile.ini get the user as
// their first line, the four name lists are rewritten, admin.txt gets its line.
// DeleteHundred: Delete (menu variant, no confirmation) of 100 users selected among 10,000 — the
// six account files rewritten once per user, and a log line each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "accountstore/PasswordDigest.h"
#include "accountstore/Text.h"
#include "accountstore/UserAccounts.h"
#include "bench/PlainPosix.h"
#include "console/logic/Deletion.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FakeClock.h"
#include "platform/fake/core/TempDirectory.h"

namespace {

using namespace bench;

std::string userName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "user%06d", i);
    return name;
}

// The four name lists in the order the console writes them, and who is in each.
constexpr const char* kLists[] = {"aprefs", "disable", "cpass", "mcpass"};

// An installation of `users` users, its files twice: as "X.ini" for the console and as "pX.ini"
// for the baseline. Every user may change the password; one in a hundred is an administrator,
// disabled, or must change the password.
struct Installation {
    hg::fake::TempDirectory dir;
    hg::LinuxFiles files{dir.path()};
    std::string data = dir / "data";
    hg::fake::FakeClock clock{{2000, 3, 2}, {9, 5, 3}};

    explicit Installation(int users) {
        dir.makeDirectory("data");
        dir.makeDirectory("logs");
        std::string names, entries, everyone, some;
        for (int i = 0; i < users; ++i) {
            hg::text::appendLine(names, userName(i));
            hg::text::appendLine(entries, hg::entryLine(userName(i), "secret"));
            if (i % 100 == 7)
                hg::text::appendLine(some, userName(i));
        }
        put("usernams", names);
        put("pfile", entries);
        put("cpass", names);
        for (const char* list : {"aprefs", "disable", "mcpass"}) put(list, some);
    }
    void put(const std::string& stem, const std::string& bytes) {
        writeFile(data + "/" + stem + ".ini", bytes, false);
        writeFile(data + "/p" + stem + ".ini", bytes, false);
    }
    std::string path(const std::string& stem) const { return data + "/" + stem + ".ini"; }
    void plainLog(const std::string& line) const {
        const std::string log = dir / "logs/plain.txt";
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            ::close(fd) != 0) {
            fail("log");
        }
    }
};

// The baseline's copy of a file without the lines equal to the name, ignoring case.
std::string withoutName(std::string_view bytes, std::string_view name) {
    std::string copy;
    copy.reserve(bytes.size());
    scanLines(bytes, [&](std::string_view line) {
        if (!hg::text::equalIgnoringCase(line, name)) {
            copy.append(line);
            copy.append("\r\n");
        }
        return true;
    });
    return copy;
}

void BM_NewUserDone(benchmark::State& state) {
    Installation app(100000);
    double library = 0;
    double baseline = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string name = "new" + std::to_string(round++);
        const double once = bench::wallTimed([&] {
            const hg::CreateResult result = hg::createUser(
                app.files, app.clock, {name, "secret", "secret", {}, hg::Placement::First});
            if (result.outcome != hg::CreateOutcome::Created)
                fail("createUser");
        });
        baseline += bench::wallTimed([&] {
            std::string bytes[4];
            const std::string names = readFile(app.path("pusernams"));
            const std::string entries = readFile(app.path("ppfile"));
            for (int i = 0; i < 4; ++i) bytes[i] = readFile(app.path(std::string("p") + kLists[i]));
            bool taken = false;
            scanLines(names, [&](std::string_view line) {
                taken = hg::text::equalIgnoringCase(line, name);
                return !taken;
            });
            if (taken)
                fail("baseline name");
            std::string first;
            hg::text::appendLine(first, name);
            plainReplace(app.data, "pusernams", first + names);
            first.clear();
            hg::text::appendLine(first, hg::entryLine(name, "secret"));
            plainReplace(app.data, "ppfile", first + entries);
            for (int i = 0; i < 4; ++i) {
                std::string copy = withoutName(bytes[i], name);
                if (std::string_view(kLists[i]) == "cpass")
                    hg::text::appendLine(copy, name);
                plainReplace(app.data, std::string("p") + kLists[i], copy);
            }
            app.plainLog("03-02-2000   09:05:03   - User added - '" + name + "'\r\n");
        });
        library += once;
        state.SetIterationTime(once);
    }
    state.counters["ratio"] = library / baseline;
    state.counters["baseline_ms"] = baseline * 1e3 / static_cast<double>(state.iterations());
}

void BM_DeleteHundred(benchmark::State& state) {
    constexpr int kUsers = 10000;
    Installation app(kUsers);
    std::vector<std::string> selected;
    for (int i = 0; i < kUsers; i += kUsers / 100) selected.push_back(userName(i));
    const std::string files[] = {"usernams", "pfile", "aprefs", "cpass", "mcpass", "disable"};
    std::string original[6];
    for (int f = 0; f < 6; ++f) original[f] = readFile(app.path(files[f]));

    double library = 0;
    double baseline = 0;
    for (auto _ : state) {
        for (int f = 0; f < 6; ++f) app.put(files[f], original[f]);
        const double once = bench::wallTimed([&] {
            const hg::console::DeleteResult result =
                hg::console::deleteSelected(app.files, app.clock,
                                            {.variant = hg::console::DeleteVariant::Menu,
                                             .groups = false,
                                             .selected = selected,
                                             .confirm = false},
                                            [](const hg::console::Notice&) { return true; });
            if (!result.refresh || result.trouble)
                fail("deleteSelected");
        });
        baseline += bench::wallTimed([&] {
            for (const std::string& name : selected) {
                const std::string entry = hg::text::upperCase(name) + "\xB5";
                for (const std::string& stem : files) {
                    const std::string bytes = readFile(app.path("p" + stem));
                    std::string copy;
                    if (stem == "pfile") {
                        copy.reserve(bytes.size());
                        scanLines(bytes, [&](std::string_view line) {
                            if (!hg::text::startsWithIgnoringCase(line, entry)) {
                                copy.append(line);
                                copy.append("\r\n");
                            }
                            return true;
                        });
                    } else {
                        copy = withoutName(bytes, name);
                    }
                    plainReplace(app.data, "p" + stem, copy);
                }
                app.plainLog("03-02-2000   09:05:03   - User deleted - '" + name + "'\r\n");
            }
        });
        library += once;
        state.SetIterationTime(once);
    }
    state.counters["ratio"] = library / baseline;
    state.counters["baseline_ms"] = baseline * 1e3 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_NewUserDone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DeleteHundred)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
