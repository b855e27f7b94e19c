// Account-store benchmarks. Each one times the library call and a plain baseline doing the same
// work with bare POSIX calls, alternately in the same iterations on the same files, and reports the
// time of the library call with the counter `ratio` = library time / baseline time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "accountstore/AccountStore.h"
#include "accountstore/GroupsFile.h"
#include "accountstore/PasswordDigest.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/Text.h"
#include "accountstore/UserRemoval.h"
#include "bench/PlainPosix.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FakeClock.h"
#include "platform/fake/core/TempDirectory.h"

namespace {

using namespace bench;

using Clock = std::chrono::steady_clock;

// Seconds summed over all iterations, library for the timed call and baseline for the plain
// version; time() returns one call's duration in seconds.
struct Timing {
    double library = 0;
    double baseline = 0;
    template <class F>
    static double time(F&& f) {
        const auto start = Clock::now();
        f();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    void report(benchmark::State& state) const {
        // Totals over totals, so this is the aggregate ratio. baseline_ms is the mean baseline per
        // iteration: 0.2 s over 100 iterations gives 2 ms.
        state.counters["ratio"] = library / baseline;
        state.counters["baseline_ms"] =
            benchmark::Counter(baseline * 1e3 / static_cast<double>(state.iterations()));
    }
};

// Zero-padded to six digits: 42 gives "user000042". The longest name used, "user099999", is 10
// characters plus the terminator, which fits in 16 bytes.
std::string userName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "user%06d", i);
    return name;
}

// A fresh temporary directory per row with data and logs inside. files reads it through the
// library, while put writes into data directly.
struct Installation {
    hg::fake::TempDirectory dir;
    hg::LinuxFiles files{dir.path()};
    // Real path of the data directory, used by put and by the baselines.
    std::string data = dir / "data";
    Installation() {
        dir.makeDirectory("data");
        dir.makeDirectory("logs");
    }
    void put(const std::string& name, const std::string& bytes) {
        writeFile(data + "/" + name, bytes, false);
    }
};

// The password whose bytes add up to `sum`: the digest is 20 x that sum, so distinct sums give
// distinct digests.
std::string passwordOfSum(int sum) {
    // The digest rule is above. For 1100: 1100 / 255 gives four 0xFF bytes (1020), and the
    // remainder 80 is appended as one byte, so the bytes sum to 1100. A multiple of 255 appends no
    // remainder byte.
    std::string password(static_cast<std::size_t>(sum / 255), '\xFF');
    if (sum % 255 != 0)
        password += static_cast<char>(sum % 255);
    return password;
}

// Digests chooses whether entries share one password or each has its own. Wanted chooses whether
// the login sought is the last entry or matches none.
enum class Digests { OneForAll, EachItsOwn };
enum class Wanted { Last, Absent };

// 100,000 entries, all with the password "pw" (as a class created with one initial password) or
// each with a digest of its own; the login looked for is the last user's, or one with a wrong
// password.
struct Logins {
    std::string pfile;
    std::string name = userName(99999);
    std::string password;
    std::string line;  // the entry line the plain scan looks for
    // Expected result for both the library call and the baseline.
    bool found;

    Logins(Digests digests, Wanted wanted) : found(wanted == Wanted::Last) {
        auto passwordOf = [&](int i) {
            // passwordOfSum(1000 + i) gives byte sums from 1000 to 100999, all distinct, so no two
            // entries share a digest.
            return digests == Digests::OneForAll ? std::string("pw") : passwordOfSum(1000 + i);
        };
        for (int i = 0; i < 100000; ++i)
            hg::text::appendLine(pfile, hg::entryLine(userName(i), passwordOf(i)));
        // "px" sums to 232 and "pw" to 231, and every EachItsOwn sum is at least 1000. So by the
        // rule above, the wrong password's line matches no entry in either layout.
        password = wanted == Wanted::Last ? passwordOf(99999) : std::string("px");
        // Built from the same name and password as the library call, so the baseline looks for
        // exactly the line the library should accept.
        line = hg::entryLine(name, password);
    }
};

// Each iteration times checkLogin reading through files against a plain read of the same file plus
// a line scan for the exact entry. The result of checkLogin is dereferenced, so it must hold a
// value.
void BM_LoginCheck(benchmark::State& state, Digests digests, Wanted wanted) {
    Installation app;
    const Logins logins(digests, wanted);
    app.put("pfile.ini", logins.pfile);
    const std::string path = app.data + "/pfile.ini";

    Timing t;
    for (auto _ : state) {
        bool found = false;
        const double library =
            Timing::time([&] { found = *hg::checkLogin(app.files, logins.name, logins.password); });
        bool plain = false;
        t.baseline += Timing::time([&] {
            const std::string bytes = readFile(path);
            scanLines(bytes, [&](std::string_view line) {
                plain = sameLine(line, logins.line);
                // Returning false stops the scan at the first matching line, so in the Last case
                // every line is read and the scan stops on the final one.
                return !plain;
            });
        });
        // Both sides must agree with the expected outcome; otherwise fail is called with the row's
        // name.
        if (found != logins.found || plain != logins.found)
            fail("login check");
        t.library += library;
        state.SetIterationTime(library);
    }
    t.report(state);
}

// The same check over bytes already in memory: the line scan alone, against memchr and memcmp.
void BM_LoginScan(benchmark::State& state, Digests digests, Wanted wanted) {
    // Built once outside the loop. Both sides scan the same bytes in memory, so no file reading is
    // timed.
    const Logins logins(digests, wanted);

    Timing t;
    for (auto _ : state) {
        bool found = false;
        const double library = Timing::time(
            [&] { found = hg::holdsLoginLine(logins.pfile, logins.name, logins.password); });
        bool plain = false;
        t.baseline += Timing::time([&] {
            scanLines(logins.pfile, [&](std::string_view line) {
                plain = sameLine(line, logins.line);
                return !plain;
            });
        });
        if (found != logins.found || plain != logins.found)
            fail("login scan");
        t.library += library;
        state.SetIterationTime(library);
    }
    t.report(state);
}

// A 100,000-line file rewritten copying every line.
void BM_SafeRewrite(benchmark::State& state) {
    Installation app;
    std::string names;
    for (int i = 0; i < 100000; ++i) hg::text::appendLine(names, userName(i));
    // Identical copies: the library rewrites usernams.ini and the baseline rewrites plain.ini, so
    // neither side touches the other's file.
    app.put("usernams.ini", names);
    app.put("plain.ini", names);

    Timing t;
    for (auto _ : state) {
        const double library = Timing::time([&] {
            const auto report = hg::rewriteEachLine(
                app.files, "\\data\\usernams.ini",
                [](std::string_view line, hg::NewCopy& out) { out.line(line); });
            if (!report.status().ok())
                fail("rewrite");
        });
        t.baseline += Timing::time([&] {
            const std::string bytes = readFile(app.data + "/plain.ini");
            std::string copy;
            // Reserved to the input size; each line gets CRLF back, and plainReplace swaps the
            // copy in for the file.
            copy.reserve(bytes.size());
            scanLines(bytes, [&](std::string_view line) {
                copy.append(line);
                copy.append("\r\n");
                return true;
            });
            plainReplace(app.data, "plain", copy);
        });
        t.library += library;
        state.SetIterationTime(library);
    }
    t.report(state);
}

// removeUser on six files of 100,000 users each (a user in none of them, so the files stay as they
// are); the baseline filters the same six files with byte comparison and the same swaps.
void BM_RemoveUser(benchmark::State& state) {
    Installation app;
    std::string names, pfile;
    for (int i = 0; i < 100000; ++i) {
        hg::text::appendLine(names, userName(i));
        hg::text::appendLine(pfile, hg::entryLine(userName(i), "pw"));
    }
    // Each list is written under the name the library uses and again with a "p" prefix for the
    // baseline, so both sides filter files of equal size.
    const char* lists[] = {"usernams", "aprefs", "cpass", "mcpass", "disable"};
    for (const char* list : lists) {
        app.put(std::string(list) + ".ini", names);
        app.put(std::string("p") + list + ".ini", names);
    }
    app.put("pfile.ini", pfile);
    app.put("ppfile.ini", pfile);
    hg::fake::FakeClock clock;
    const std::string gone = "nobody";
    // Baseline prefix for pfile entries: the uppercased name followed by byte 0xB5. Lines starting
    // with it are dropped.
    const std::string goneEntry = hg::text::upperCase(gone) + "\xB5";

    Timing t;
    for (auto _ : state) {
        const double library = Timing::time([&] {
            // "nobody" is in none of the files, so each call leaves them as they were and every
            // iteration sees identical input.
            if (!hg::removeUser(app.files, clock, gone).status().ok())
                fail("removeUser");
        });
        t.baseline += Timing::time([&] {
            // Reads stem.ini, keeps the lines accepted by keep with CRLF re-added, and swaps the
            // result in through plainReplace.
            auto filter = [&](const std::string& stem, auto&& keep) {
                const std::string bytes = readFile(app.data + "/" + stem + ".ini");
                std::string copy;
                copy.reserve(bytes.size());
                scanLines(bytes, [&](std::string_view line) {
                    if (keep(line)) {
                        copy.append(line);
                        copy.append("\r\n");
                    }
                    return true;
                });
                plainReplace(app.data, stem, copy);
            };
            auto notName = [&](std::string_view line) { return !sameLine(line, gone); };
            filter("pusernams", notName);
            filter("ppfile", [&](std::string_view line) {
                return line.substr(0, goneEntry.size()) != goneEntry;
            });
            for (const char* list : {"paprefs", "pcpass", "pmcpass", "pdisable"}) {
                filter(list, notName);
            }
            // One short log append per iteration, so the baseline also pays an open, a write and a
            // close.
            const int fd = ::open((app.dir / "logs/plain.txt").c_str(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
            if (fd < 0 || ::write(fd, "x\r\n", 3) != 3 || ::close(fd) != 0)
                fail("log");
        });
        t.library += library;
        state.SetIterationTime(library);
    }
    t.report(state);
}

// 10,000 groups of 10 members each; the user looked up is a member of the last group only.
std::string groupsFile() {
    std::string bytes;
    for (int g = 0; g < 10000; ++g) {
        // Each group is a header line, 10 USER lines, a PROGRAM line and ~END~, so 13 lines per
        // group and 130,000 in all. Group g holds users g*10 to g*10+9.
        hg::text::appendLine(bytes, "\xC6GROUP\xC6group" + std::to_string(g));
        for (int m = 0; m < 10; ++m) {
            hg::text::appendLine(bytes, "USER\xC6" + userName(g * 10 + m));
        }
        hg::text::appendLine(bytes,
                             "PROGRAM\xC6\xC6"
                             "ALL");
        hg::text::appendLine(bytes, "~END~");
    }
    return bytes;
}

void BM_ListGroupsOfUser(benchmark::State& state) {
    Installation app;
    app.put("groups.ini", groupsFile());
    // 99995 = 9999 * 10 + 5, so this user is a member of the last group only and the expected
    // count is 1.
    const std::string user = userName(99995);
    const std::string member = "USER\xC6" + user;
    const std::string path = app.data + "/groups.ini";

    Timing t;
    for (auto _ : state) {
        std::size_t found = 0;
        const double library =
            Timing::time([&] { found = hg::listGroupsOfUser(app.files, user)->size(); });
        std::size_t plain = 0;
        t.baseline += Timing::time([&] {
            const std::string bytes = readFile(path);
            scanLines(bytes, [&](std::string_view line) {
                // Each match adds 1. The callback always returns true, so the whole file is
                // scanned and a duplicate line would be counted twice.
                plain += sameLine(line, member);
                return true;
            });
        });
        if (found != 1 || plain != 1)
            fail("listGroupsOfUser");
        t.library += library;
        state.SetIterationTime(library);
    }
    t.report(state);
}

// A new member of the last group; the file is put back untimed after each round.
void BM_AddMember(benchmark::State& state) {
    Installation app;
    const std::string original = groupsFile();
    // Header of the last group; the baseline inserts the member before the first ~END~ after it.
    const std::string header = "\xC6GROUP\xC6group9999";
    const std::string member = "USER\xC6newcomer";

    Timing t;
    for (auto _ : state) {
        state.PauseTiming();
        // Both files are restored from the same original each round, outside both timed spans, so
        // every addMember sees the group without the newcomer.
        app.put("groups.ini", original);
        app.put("plain.ini", original);
        state.ResumeTiming();
        const double library = Timing::time([&] {
            if (!hg::addMember(app.files, "group9999", "newcomer").ok())
                fail("addMember");
        });
        t.baseline += Timing::time([&] {
            const std::string bytes = readFile(app.data + "/plain.ini");
            std::string copy;
            copy.reserve(bytes.size() + member.size() + 2);
            bool inside = false;
            // The header sets inside. At the first ~END~ after it, the member line is written
            // before ~END~ itself, making the newcomer the group's last member.
            scanLines(bytes, [&](std::string_view line) {
                if (sameLine(line, header))
                    inside = true;
                if (inside && sameLine(line, "~END~")) {
                    copy.append(member);
                    copy.append("\r\n");
                    inside = false;
                }
                copy.append(line);
                copy.append("\r\n");
                return true;
            });
            plainReplace(app.data, "plain", copy);
        });
        t.library += library;
        state.SetIterationTime(library);
    }
    t.report(state);
}

// The login rows: each digest layout with the right entry last and with a wrong password.
const bool kLoginRows = [] {
    struct Row {
        const char* name;
        Digests digests;
        Wanted wanted;
    };
    for (const Row& row : {Row{"one_password_last", Digests::OneForAll, Wanted::Last},
                           Row{"one_password_wrong", Digests::OneForAll, Wanted::Absent},
                           Row{"own_digests_last", Digests::EachItsOwn, Wanted::Last},
                           Row{"own_digests_wrong", Digests::EachItsOwn, Wanted::Absent}}) {
        for (const auto& [kind, function] : {std::pair{"BM_LoginCheck/", &BM_LoginCheck},
                                             std::pair{"BM_LoginScan/", &BM_LoginScan}}) {
            // The row's digests and wanted values are passed to the function each time the
            // benchmark runs.
            benchmark::RegisterBenchmark((std::string(kind) + row.name).c_str(), function,
                                         row.digests, row.wanted)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();
BENCHMARK(BM_SafeRewrite)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveUser)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListGroupsOfUser)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddMember)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
