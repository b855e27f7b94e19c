// hgusers import of a class of 10,000 into a store of 100,000 users, as the program does it (the
// class list read and checked, the store checked, each file replaced once, admin.txt appended),
// against the raw I/O of rewriting the six account files once: each read, its new bytes (made
// beforehand, outside the time) written to a fresh file and fsynced, the old one linked as X.old,
// the rename and the directory's fsync. `ratio` is the import over that floor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "accountstore/PasswordDigest.h"
#include "accountstore/Text.h"
#include "accountstore/UserAccounts.h"
#include "bench/PlainPosix.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FakeClock.h"
#include "platform/fake/core/TempDirectory.h"
#include "tools/hgusers/ClassList.h"

namespace {

using namespace bench;
std::string userName(const char* prefix, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%06d", prefix, i);
    return name;
}

constexpr const char* kFiles[] = {"usernams", "pfile", "aprefs", "cpass", "mcpass", "disable"};

void BM_ImportTenThousandIntoHundredThousand(benchmark::State& state) {
    constexpr int kStore = 100000;
    constexpr int kClass = 10000;
    hg::fake::TempDirectory dir;
    dir.makeDirectory("data");
    dir.makeDirectory("logs");
    const std::string data = dir / "data";
    hg::LinuxFiles files{dir.path()};
    hg::fake::FakeClock clock{{2000, 3, 2}, {9, 5, 3}};

    // The store: everyone may change the password; one in a hundred is an administrator, disabled,
    // or must change the password.
    std::string original[6];
    for (int i = 0; i < kStore; ++i) {
        const std::string name = userName("user", i);
        hg::text::appendLine(original[0], name);
        hg::text::appendLine(original[1], hg::entryLine(name, "secret"));
        hg::text::appendLine(original[3], name);
        if (i % 100 == 7) {
            for (int f : {2, 4, 5}) hg::text::appendLine(original[f], name);
        }
    }
    // The class: flags on some, no groups, so the six account files are all it changes.
    std::string csv = "name,password,groups,flags\r\n";
    for (int i = 0; i < kClass; ++i) {
        csv += userName("pupil", i) + ",pw" + std::to_string(i % 997) + ",,";
        csv += i % 50 == 0 ? "admin" : i % 9 == 0 ? "must-change" : i % 13 == 0 ? "disabled" : "";
        csv += "\r\n";
    }

    // The floor's new bytes: those the import leaves, read once after a first import.
    auto reset = [&] {
        for (int f = 0; f < 6; ++f) writeFile(data + "/" + kFiles[f] + ".ini", original[f], false);
        writeFile(dir / "logs/admin.txt", "", false);
        // Neither side pays for flushing the set-up's writes in its first fsync.
        ::sync();
    };
    reset();
    {
        const hg::users::ClassList list = hg::users::parseClassList(csv);
        if (!list.problems.empty() || !hg::importUsers(files, clock, list.users).imported())
            fail("first import");
    }
    std::string imported[6];
    for (int f = 0; f < 6; ++f) imported[f] = readFile(data + "/" + kFiles[f] + ".ini");

    double library = 0;
    double baseline = 0;
    for (auto _ : state) {
        reset();
        const double once = wallTimed([&] {
            const hg::users::ClassList list = hg::users::parseClassList(csv);
            if (!list.problems.empty())
                fail("class list");
            const hg::ImportResult result = hg::importUsers(files, clock, list.users);
            if (!result.imported())
                fail("import");
        });
        reset();
        baseline += wallTimed([&] {
            for (int f = 0; f < 6; ++f) {
                if (readFile(data + "/" + kFiles[f] + ".ini").size() != original[f].size())
                    fail("floor read");
                plainReplace(data, kFiles[f], imported[f]);
            }
        });
        library += once;
        state.SetIterationTime(once);
    }
    state.counters["ratio"] = library / baseline;
    state.counters["baseline_ms"] = baseline * 1e3 / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_ImportTenThousandIntoHundredThousand)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_MAIN();
