// A received set of files made live together: nothing live changes while the set arrives, a set
// that never arrives whole leaves the old one, a swap cut short (a failing rename, a kill at any
// moment) is finished before the files are used, and a list in the data directory renames nothing
// outside the set. The record of the whole set is there only while the live files are one set a
// swap made live, and only bytes that swap put there pass its check.
#include "accountstore/StagedSet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "accountstore/WholeSet.h"
#include "platform/fake/core/FailingFiles.h"
#include "tests/accountstore/KilledWriter.h"
#include "tests/accountstore/StoreFixture.h"

namespace hg {
namespace {

using fake::FailingFiles;
using testing::StoreTest;

const std::vector<std::string> kMembers = {"\\data\\groups.ini", "\\data\\pfile.ini",
                                           "\\data\\disable.ini", "\\data\\welcome.ini"};

class StagedSetTest : public StoreTest {
protected:
    StagedSetTest() {
        for (const char* name : {"groups", "pfile", "disable", "welcome"})
            put(std::string(name) + ".ini", "old " + std::string(name) + "\r\n");
        old = live();
    }
    // Every member's bytes, in the order of kMembers.
    std::vector<std::string> live() const {
        std::vector<std::string> files;
        for (const char* name : {"groups", "pfile", "disable", "welcome"})
            files.push_back(get(std::string(name) + ".ini"));
        return files;
    }
    bool whole() const { return checkWholeSet(files, "\\data").whole; }
    std::string whyNot() const { return checkWholeSet(files, "\\data").why; }
    bool leftovers() const {
        for (const char* name :
             {"groups.new", "pfile.new", "disable.new", "welcome.new", "newset.lst"})
            if (has(name))
                return true;
        return false;
    }
    std::vector<std::string> old;  // as the fixture wrote them
    FailingFiles failing{files};
    StagedSet set{failing, kMembers};
};

TEST_F(StagedSetTest, StagedFilesBecomeLiveTogetherAndOthersKeepTheirs) {
    ASSERT_TRUE(set.settle());
    ASSERT_TRUE(set.stage("\\data\\groups.ini", "new groups\r\n"));
    ASSERT_TRUE(set.stage("\\data\\pfile.ini", "first\r\n"));
    ASSERT_TRUE(set.stage("\\data\\pfile.ini", "new pfile\r\n"));  // a request asked again
    EXPECT_EQ(live(), old) << "nothing is live before the swap";
    EXPECT_EQ(get("pfile.new"), "new pfile\r\n");

    ASSERT_TRUE(set.swapIn());
    EXPECT_EQ(live(), (std::vector<std::string>{"new groups\r\n", "new pfile\r\n",
                                                "old disable\r\n", "old welcome\r\n"}));
    EXPECT_FALSE(leftovers());
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(has("pfile.old")) << "the server keeps the previous versions";

    ASSERT_TRUE(set.swapIn()) << "an empty set changes nothing";
    EXPECT_FALSE(set.stage("\\data\\other.ini", "x\r\n")) << "not a file of the set";
    EXPECT_FALSE(has("other.new"));
}

TEST_F(StagedSetTest, ADiscardedSetLeavesTheLiveFiles) {
    ASSERT_TRUE(set.stage("\\data\\groups.ini", "new\r\n"));
    ASSERT_TRUE(set.stage("\\data\\welcome.ini", "new\r\n"));
    ASSERT_TRUE(set.discard());
    EXPECT_EQ(live(), old);
    EXPECT_FALSE(leftovers());
}

// What a process that ended part-way leaves, and what settle() makes of it.
TEST_F(StagedSetTest, SettleFinishesAListedSwapAndDropsAnythingElse) {
    struct Case {
        const char* name;
        std::string list;  // "" : no list
        std::vector<std::string> expected;
    } cases[] = {
        {"staged copies without a list", "", old},
        {"a list cut short while written", "\\data\\groups.ini\r\n\\data\\pfile.ini\r\n", old},
        {"a whole list",
         "\\data\\groups.ini\r\n\\data\\pfile.ini\r\nend\r\n",
         {"staged groups\r\n", "staged pfile\r\n", "old disable\r\n", "old welcome\r\n"}},
        {"a list naming a file outside the set",
         "\\data\\usernams.ini\r\n\\data\\pfile.ini\r\nend\r\n",
         {"old groups\r\n", "staged pfile\r\n", "old disable\r\n", "old welcome\r\n"}},
    };
    put("usernams.new", "planted\r\n");
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < kMembers.size(); ++i) put(kMembers[i].substr(6), old[i]);
        put("groups.new", "staged groups\r\n");
        put("pfile.new", "staged pfile\r\n");
        if (!c.list.empty())
            put("newset.lst", c.list);
        ASSERT_TRUE(StagedSet(files, kMembers).settle()) << c.name;
        EXPECT_EQ(live(), c.expected) << c.name;
        EXPECT_FALSE(leftovers()) << c.name;
        EXPECT_FALSE(has("usernams.ini")) << c.name << ": never renamed over";
        EXPECT_TRUE(has("usernams.new")) << c.name << ": not the set's to remove";
    }
}

// A rename that fails half-way leaves a list: the next settle() finishes the set, so the files are
// used only as one set.
TEST_F(StagedSetTest, ASwapCutShortIsFinishedBySettle) {
    for (const std::string& member : kMembers) ASSERT_TRUE(set.stage(member, "new\r\n"));
    failing.failNthCall(FailingFiles::Operation::Rename, 3, EIO);
    const Status swapped = set.swapIn();
    ASSERT_FALSE(swapped);
    EXPECT_NE(swapped.error().message.find("rename"), std::string::npos);
    EXPECT_TRUE(has("newset.lst"));

    failing.clear();
    ASSERT_TRUE(set.discard()) << "nothing left to discard once the set is decided";
    EXPECT_TRUE(has("disable.new") || has("welcome.new"));
    ASSERT_TRUE(set.settle());
    EXPECT_EQ(live(), std::vector<std::string>(4, "new\r\n"));
    EXPECT_FALSE(leftovers());
}

// Before the list is durable nothing is decided: a failure leaves the old set, and discard()
// removes the staged copies.
TEST_F(StagedSetTest, AFailureBeforeTheListIsDurableLeavesTheOldSet) {
    const struct {
        const char* name;
        FailingFiles::Operation operation;
        std::string path;
    } failures[] = {
        {"the staged copy", FailingFiles::Operation::WriteAll, "\\data\\pfile.new"},
        {"the list", FailingFiles::Operation::WriteAll, "\\data\\newset.lst"},
        {"the directory sync", FailingFiles::Operation::SyncDirectory, ""},
        {"the writers' lock", FailingFiles::Operation::Lock, ""},
    };
    for (const auto& f : failures) {
        failing.clear();
        StagedSet fresh(failing, kMembers);
        ASSERT_TRUE(fresh.settle()) << f.name;
        ASSERT_TRUE(fresh.stage("\\data\\groups.ini", "new\r\n")) << f.name;
        failing.fail({f.operation, f.path, 0, EIO, 3});
        Status result = fresh.stage("\\data\\pfile.ini", "new\r\n");
        if (result)
            result = fresh.swapIn();
        EXPECT_FALSE(result) << f.name;
        EXPECT_EQ(live(), old) << f.name;
        failing.clear();
        ASSERT_TRUE(fresh.discard()) << f.name;
        EXPECT_FALSE(has("pfile.new")) << f.name << ": no half-written copy";
        ASSERT_TRUE(StagedSet(files, kMembers).settle()) << f.name;
        EXPECT_EQ(live(), old) << f.name;
        EXPECT_FALSE(leftovers()) << f.name;
    }
}

// The swap writes the record last; anything that changes a member afterwards, a swap under way or
// cut short, and a set that never arrived leave no whole set.
TEST_F(StagedSetTest, OnlyTheBytesAWholeSwapMadeLiveCountAsAWholeSet) {
    EXPECT_FALSE(whole()) << "files laid out by hand are no received set";
    EXPECT_NE(whyNot().find("no whole set"), std::string::npos) << whyNot();

    ASSERT_TRUE(set.stage("\\data\\pfile.ini", "new pfile\r\n"));
    ASSERT_TRUE(set.swapIn());
    EXPECT_TRUE(whole()) << whyNot();
    EXPECT_EQ(get("wholeset.lst").substr(get("wholeset.lst").size() - 5), "end\r\n");

    // A set that never arrives whole leaves the last one whole.
    ASSERT_TRUE(set.stage("\\data\\groups.ini", "half\r\n"));
    ASSERT_TRUE(set.discard());
    EXPECT_TRUE(whole()) << whyNot();

    // A swap that fails after its list is written leaves no whole set until settle() finishes it.
    for (const std::string& member : kMembers) ASSERT_TRUE(set.stage(member, "next\r\n"));
    failing.failNthCall(FailingFiles::Operation::Rename, 2, EIO);
    ASSERT_FALSE(set.swapIn());
    EXPECT_FALSE(whole());
    EXPECT_FALSE(has("wholeset.lst"));
    failing.clear();
    put("wholeset.lst", get("newset.lst"));  // even a record planted beside the list
    EXPECT_NE(whyNot().find("cut short"), std::string::npos) << whyNot();
    ASSERT_TRUE(StagedSet(files, kMembers).settle());
    EXPECT_EQ(live(), std::vector<std::string>(4, "next\r\n"));
    EXPECT_TRUE(whole()) << whyNot();

    // A member changed afterwards, or removed, is named.
    put("disable.ini", "bob\r\n");
    EXPECT_NE(whyNot().find("\\data\\disable.ini was changed"), std::string::npos) << whyNot();
    put("disable.ini", "next\r\n");
    EXPECT_TRUE(whole()) << whyNot();
    ASSERT_TRUE(files.remove("\\data\\welcome.ini"));
    EXPECT_FALSE(whole());
}

// A member that was not there when the set was made live must still be absent; a torn list
// (cut short while written) renames nothing and leaves no record.
TEST_F(StagedSetTest, AnAbsentMemberAndATornListKeepTheirMeaning) {
    ASSERT_TRUE(files.remove("\\data\\welcome.ini"));
    ASSERT_TRUE(set.stage("\\data\\pfile.ini", "new\r\n"));
    ASSERT_TRUE(set.swapIn());
    EXPECT_TRUE(whole()) << whyNot();
    put("welcome.ini", "planted\r\n");
    EXPECT_FALSE(whole());
    ASSERT_TRUE(files.remove("\\data\\welcome.ini"));

    put("newset.lst", "\\data\\pfile.ini\r\n");
    put("pfile.new", "staged\r\n");
    EXPECT_FALSE(whole());
    (void)forgetWholeSet(files, "\\data");  // as the swap that wrote the list did
    ASSERT_TRUE(StagedSet(files, kMembers).settle());
    EXPECT_EQ(get("pfile.ini"), "new\r\n");
    EXPECT_FALSE(whole()) << "the old set was whole once, but no swap says so now";
}

TEST_F(StagedSetTest, ADamagedRecordIsNoWholeSet) {
    ASSERT_TRUE(set.stage("\\data\\pfile.ini", "new\r\n"));
    ASSERT_TRUE(set.swapIn());
    const std::string record = get("wholeset.lst");
    const std::string firstLine = record.substr(0, record.find("\r\n"));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no end line", record.substr(0, record.rfind("end"))},
        {"nothing but the end", "end\r\n"},
        {"empty", ""},
        {"a digest that is not one", "xyz \\data\\pfile.ini\r\nend\r\n"},
        {"a file outside the directory", firstLine.substr(0, 65) + "\\logs\\locker.txt\r\nend\r\n"},
        {"a path that climbs out", firstLine.substr(0, 65) + "\\data\\..\r\nend\r\n"},
        {"no path", firstLine.substr(0, 64) + "\r\nend\r\n"},
    };
    for (const auto& c : cases) {
        put("wholeset.lst", c.bytes);
        EXPECT_FALSE(whole()) << c.name;
    }
    put("wholeset.lst", record);
    EXPECT_TRUE(whole()) << whyNot();
}

// A downloader SIGKILLed at random moments, again and again: after settle() every file is of one
// set, never some of one and some of the next.
TEST_F(StagedSetTest, AKillAtAnyMomentLeavesOneWholeSetAfterSettle) {
    auto swapSet = [&](int number) {
        StagedSet one(files, kMembers);
        for (const std::string& member : kMembers)
            if (!one.stage(member, "set " + std::to_string(number) + "\r\n"))
                return false;
        return one.swapIn().ok();
    };
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    ASSERT_TRUE(swapSet(0));
    const auto oneSet = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);

    std::mt19937 random(16);
    std::uniform_int_distribution<long> delay(0, 2 * oneSet.count() + 500);
    const auto deadline = Clock::now() + std::chrono::seconds(8);
    int kills = 0;
    int wholeAfterSettle = 0;
    while (kills < 50 && Clock::now() < deadline) {
        const pid_t writer = testing::spawn([&] {
            for (int number = 1;; ++number)
                if (!swapSet(number))
                    return 1;
        });
        ASSERT_GT(writer, 0);
        ASSERT_TRUE(testing::killedAfter(writer, delay(random)))
            << "the writer failed before it was killed";
        ++kills;

        // What an offline login would find before anything is settled: whole only as one set.
        if (whole()) {
            const std::vector<std::string> before = live();
            for (const std::string& file : before)
                ASSERT_EQ(file, before.front()) << "after kill " << kills << ": a mix passed";
        }
        ASSERT_TRUE(StagedSet(files, kMembers).settle()) << "after kill " << kills;
        const std::vector<std::string> now = live();
        for (const std::string& file : now)
            ASSERT_EQ(file, now.front()) << "after kill " << kills << ": a mix of sets";
        ASSERT_FALSE(leftovers()) << "after kill " << kills;
        ASSERT_TRUE(!has("wholeset.lst") || whole()) << "after kill " << kills << ": " << whyNot();
        wholeAfterSettle += whole() ? 1 : 0;
    }
    EXPECT_GT(wholeAfterSettle, 0);
    EXPECT_GE(kills, 20);
}

}  // namespace
}  // namespace hg
