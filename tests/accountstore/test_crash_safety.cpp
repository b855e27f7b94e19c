// Rewrites under kills and under other writers: a writer SIGKILLed at random moments never leaves a
// data file missing or partial, and writers running at once (each in its own process) lose nothing,
// duplicate nothing, take turns, and never show a reader an empty or partial file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "accountstore/AccountStore.h"
#include "accountstore/GroupsFile.h"
#include "accountstore/SafeRewrite.h"
#include "platform/core/UniqueFd.h"
#include "tests/accountstore/KilledWriter.h"
#include "tests/accountstore/StoreFixture.h"

namespace hg {
namespace {

using Clock = std::chrono::steady_clock;
using testing::killedAfter;
using testing::spawn;
using testing::StoreTest;

// The user-name list as the store's file calls take it.
constexpr std::string_view kUsers = "\\data\\usernams.ini";

// "user00000" ... one line each, CR LF; `upper` spells them "User00000" ...
std::string numberedLines(int count, bool upper) {
    std::string out;
    char line[32];
    for (int i = 0; i < count; ++i) {
        // %05d gives every line the same length, so the lower and upper versions of 10000 lines
        // are the same size and differ only in each line's first letter.
        std::snprintf(line, sizeof line, "%s%05d\r\n", upper ? "User" : "user", i);
        out += line;
    }
    return out;
}

// One rewrite turning every line's spelling to the other case of its first letter.
RewriteReport flip(Files& files) {
    // Rewrites the whole file line by line. Successive flips alternate between the two known
    // versions, so after any kill the file must equal one of exactly two strings.
    return rewriteEachLine(files, kUsers, [](std::string_view line, NewCopy& out) {
        std::string flipped(line);
        // front() on an empty line would be undefined, so empty lines are passed on as they are.
        if (!flipped.empty())
            flipped.front() = flipped.front() == 'u' ? 'U' : 'u';
        out.line(flipped);
    });
}

bool exitedCleanly(pid_t child) {
    int status = 0;
    // True only for a normal exit with code 0. A signal or a non-zero return, such as the 1 or 2
    // the children return on failure, counts as failure.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(StoreTest, AWriterKilledAtRandomMomentsLeavesTheOldOrTheNewFile) {
    const std::string lower = numberedLines(10000, false);
    const std::string upper = numberedLines(10000, true);
    put("usernams.ini", lower);

    // How long one rewrite takes here, so the kills spread over whole rewrites.
    const auto start = Clock::now();
    // Two rewrites are timed and the time halved. After two flips the file is back in lower case.
    ASSERT_TRUE(flip(files).status().ok());
    ASSERT_TRUE(flip(files).status().ok());
    const auto oneRewrite =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start) / 2;

    // A fixed seed gives the same delays on every run.
    std::mt19937 random(11);
    // Kills fall anywhere from 0 to two rewrites plus 1 ms. For example, a 5 ms rewrite gives
    // delays of 0 to 11000 microseconds.
    std::uniform_int_distribution<long> delay(0, 2 * oneRewrite.count() + 1000);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int kills = 0;
    // Stops at 200 kills or after 10 s, whichever comes first; at least 20 kills are then
    // required.
    while (kills < 200 && Clock::now() < deadline) {
        // The child loops until it is killed. It returns 1 only if a rewrite fails, and
        // killedAfter then reports that it was not ended by the kill.
        const pid_t writer = spawn([&] {
            for (;;) {
                if (!flip(files).status().ok())
                    return 1;
            }
        });
        ASSERT_GT(writer, 0);
        ASSERT_TRUE(killedAfter(writer, delay(random))) << "the writer failed before it was killed";
        ++kills;

        ASSERT_TRUE(has("usernams.ini")) << "after kill " << kills;
        const std::string now = get("usernams.ini");
        // Any mix of old and new bytes would match neither string. Both versions have the same
        // size, so only the content tells them apart.
        ASSERT_TRUE(now == lower || now == upper)
            << "after kill " << kills << ": " << now.size() << " bytes";
        if (has("usernams.old")) {
            const std::string old = get("usernams.old");
            ASSERT_TRUE(old == lower || old == upper) << "after kill " << kills;
        }
    }
    EXPECT_GE(kills, 20);

    // The next rewrite gets through whatever the last kill left behind.
    const std::string before = get("usernams.ini");
    ASSERT_TRUE(flip(files).status().ok());
    EXPECT_EQ(get("usernams.ini"), before == lower ? upper : lower);
    EXPECT_EQ(get("usernams.old"), before);
    // Once a rewrite completes, no .tmp from a killed writer remains.
    EXPECT_FALSE(has("usernams.tmp"));
}

TEST_F(StoreTest, WritersAtOnceLoseNothingAndReadersNeverSeeAPartialFile) {
    const std::string initial = numberedLines(1000, false);
    put("usernams.ini", initial);
    // Each of two writer processes appends 60 names of its own, w0_0 to w1_59, so any lost or
    // duplicated name shows.
    constexpr int kNames = 60;

    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        writers.push_back(spawn([&, w] {
            for (int i = 0; i < kNames; ++i) {
                const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                if (!addName(files, DataFile::UserNames, name))
                    return 1;
            }
            return 0;
        }));
        ASSERT_GT(writers.back(), 0);
    }

    // Read all the while: every read is a whole version, holding all it held before.
    int reads = 0;
    std::size_t seen = initial.size();
    std::vector<int> statuses(writers.size(), -1);
    for (bool running = true; running;) {
        running = false;
        for (std::size_t w = 0; w < writers.size(); ++w) {
            // With WNOHANG, waitpid returns 0 while the child still runs. Its status goes back to
            // -1 so the child is polled again on the next pass.
            if (statuses[w] == -1 && ::waitpid(writers[w], &statuses[w], WNOHANG) == 0) {
                statuses[w] = -1;
                running = true;
            }
        }
        // This read also runs on the pass where both writers have just been reaped, so the final
        // state is checked as well.
        auto bytes = files.readAll(kUsers);
        ASSERT_TRUE(bytes) << bytes.error().message;
        ++reads;
        // Names are only ever appended, so each read must start with the original 1000 lines, end
        // in CR LF and be no shorter than the read before.
        ASSERT_TRUE(bytes->starts_with(initial)) << "read " << reads << ": " << bytes->size();
        ASSERT_TRUE(bytes->ends_with("\r\n")) << "read " << reads;
        ASSERT_GE(bytes->size(), seen) << "read " << reads << " lost a name";
        seen = bytes->size();
    }
    for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string all = get("usernams.ini");
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < kNames; ++i) {
            const std::string line = "w" + std::to_string(w) + "_" + std::to_string(i) + "\r\n";
            const std::size_t at = all.find(line);
            ASSERT_NE(at, std::string::npos) << line;
            // A second search from just past the first hit must fail, so each name appears exactly
            // once.
            EXPECT_EQ(all.find(line, at + 1), std::string::npos) << line;
        }
    }
    // The 1000 starting lines plus the 120 names added, each line ending in LF.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1000 + 2 * kNames);
    EXPECT_GT(reads, 1);
}

// Two writers looping over their changes for 3 s: each gets its turn (the lock is not won again and
// again by the one that just let it go), none of their changes is lost, and a reader never sees a
// partial file.
TEST_F(StoreTest, WritersInALoopBothMakeProgress) {
    const std::string initial = numberedLines(100, false);
    put("usernams.ini", initial);
    const auto deadline = Clock::now() + std::chrono::seconds(3);

    // Each writer reports how many names it added through a pipe of its own.
    std::vector<pid_t> writers;
    std::vector<UniqueFd> reports;
    for (int w = 0; w < 2; ++w) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        UniqueFd readEnd(ends[0]);
        UniqueFd writeEnd(ends[1]);
        // The child gets copies of both pipe ends through fork and writes its count through
        // writeEnd after the deadline passes.
        writers.push_back(spawn([&, w] {
            int added = 0;
            while (Clock::now() < deadline) {
                if (!addName(files, DataFile::UserNames,
                             "w" + std::to_string(w) + "_" + std::to_string(added)))
                    return 1;
                ++added;
            }
            // Exit code 2 marks a failed report, apart from a failed add, which returns 1.
            return ::write(writeEnd.get(), &added, sizeof added) == sizeof added ? 0 : 2;
        }));
        ASSERT_GT(writers.back(), 0);
        reports.push_back(std::move(readEnd));
    }

    int reads = 0;
    // The parent reads until the same deadline the writers use.
    while (Clock::now() < deadline) {
        auto bytes = files.readAll(kUsers);
        ASSERT_TRUE(bytes) << bytes.error().message;
        ++reads;
        ASSERT_TRUE(bytes->starts_with(initial)) << "read " << reads << ": " << bytes->size();
        ASSERT_TRUE(bytes->ends_with("\r\n")) << "read " << reads;
    }
    std::vector<int> added(writers.size(), -1);
    for (std::size_t w = 0; w < writers.size(); ++w) {
        EXPECT_TRUE(exitedCleanly(writers[w])) << "writer " << w;
        EXPECT_EQ(::read(reports[w].get(), &added[w], sizeof added[w]),
                  static_cast<ssize_t>(sizeof added[w]))
            << "writer " << w;
    }
    RecordProperty("changes_of_writer_0", added[0]);
    RecordProperty("changes_of_writer_1", added[1]);
    // Neither writer may have more than three times the other's changes. For example, 300 against
    // 90 fails, since 3 × 90 = 270.
    EXPECT_GE(3 * added[0], added[1]) << added[0] << " against " << added[1];
    EXPECT_GE(3 * added[1], added[0]) << added[1] << " against " << added[0];
    // Together with the check above, added[0] > 0 also forces added[1] > 0.
    EXPECT_GT(added[0], 0);

    const std::string all = get("usernams.ini");
    for (int w = 0; w < 2; ++w) {
        for (int i = 0; i < added[w]; ++i) {
            const std::string line = "w" + std::to_string(w) + "_" + std::to_string(i) + "\r\n";
            ASSERT_NE(all.find(line), std::string::npos) << line;
        }
    }
    // The 100 starting lines plus every name the writers reported.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 100 + added[0] + added[1]);
}

TEST_F(StoreTest, CreatingGroupsWhileTheFileIsRewrittenDuplicatesAndDropsNothing) {
    // One record, Lab, with the allow-all line and an end marker; both children rewrite this same
    // file.
    put("groups.ini",
        "\xC6GROUP\xC6Lab\r\nPROGRAM\xC6\xC6"
        "ALL\r\n~END~\r\n");
    constexpr int kCount = 40;
    const pid_t creator = spawn([&] {
        for (int i = 0; i < kCount; ++i) {
            if (!createGroup(files, "G" + std::to_string(i)))
                return 1;
            // Both children create Shared halfway through. A name already taken is an outcome, not
            // an error, so the loser's call still passes this check.
            if (i == kCount / 2 && !createGroup(files, "Shared"))
                return 1;
        }
        return 0;
    });
    // The editor's rewrites of Lab interleave with the creator's new records.
    const pid_t editor = spawn([&] {
        for (int i = 0; i < kCount; ++i) {
            if (!addMember(files, "Lab", "m" + std::to_string(i)))
                return 1;
            if (i == kCount / 2 && !createGroup(files, "Shared"))
                return 1;
        }
        return 0;
    });
    ASSERT_GT(creator, 0);
    ASSERT_GT(editor, 0);
    EXPECT_TRUE(exitedCleanly(creator));
    EXPECT_TRUE(exitedCleanly(editor));

    auto names = listGroupNames(files);
    ASSERT_TRUE(names);
    std::vector<std::string> expected = {"Lab"};
    for (int i = 0; i < kCount; ++i) expected.push_back("G" + std::to_string(i));
    expected.push_back("Shared");
    std::sort(names->begin(), names->end());
    std::sort(expected.begin(), expected.end());
    // The result is sorted because the two children's order is not fixed. Shared must appear once
    // and no G group may be lost.
    EXPECT_EQ(*names, expected);
    auto members = readGroupMembers(files, "Lab");
    ASSERT_TRUE(members);
    // Every one of the 40 members added while groups were being created must still be in Lab.
    EXPECT_EQ(members->size(), static_cast<std::size_t>(kCount));
}

}  // namespace
}  // namespace hg
