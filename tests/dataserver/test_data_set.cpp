// The server's files: what a GET sends, a SAVE that fails on the disk changes nothing, the locker
// log grows in place, and the directory store's previous versions.
#include "dataserver/DataSet.h"

#include <gtest/gtest.h>

#include "accountstore/WireText.h"
#include "dataserver/DirectoryStore.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FailingFiles.h"
#include "platform/fake/core/FakeClock.h"
#include "platform/fake/core/TempDirectory.h"

namespace {

using hg::dataserver::DataSet;
using hg::dataserver::DirectoryStore;
using hg::dataserver::lockerLog;
using hg::dataserver::servedFileNamed;
using hg::fake::FailingFiles;
using Op = FailingFiles::Operation;

struct DataDirectory {
    hg::fake::TempDirectory dir;
    hg::LinuxFiles real{dir.path()};
    FailingFiles files{real};
    hg::fake::FakeClock clock{{2024, 3, 9}, {8, 5, 7}};
    DirectoryStore store{files};
    DataSet data{store, clock};
};

std::string replyOf(const DataSet& data, std::string_view getName) {
    return std::string(data.reply(*servedFileNamed(getName)).bytes);
}

TEST(DataSet, RepliesAreTheLinesEachEndedByCrAndNeverEmpty) {
    DataDirectory d;
    d.dir.writeFile("PFILE.INI",
                    "ALICE\xB5"
                    "6140\r\nBOB\xB5"
                    "5880");
    d.dir.writeFile("welcome.ini", "");
    EXPECT_TRUE(d.data.load().empty());
    EXPECT_EQ(replyOf(d.data, "PFILE.INI"),
              "ALICE\xB5"
              "6140\rBOB\xB5"
              "5880\r");
    // Every reply holds a byte; a lone LF holds no line. A file the store does not hold is
    // answered as an empty one.
    EXPECT_EQ(replyOf(d.data, "WELCOME.INI"), "\n");
    EXPECT_EQ(replyOf(d.data, "REPAIR.INI"), "\n");
    EXPECT_FALSE(d.data.holds(*servedFileNamed("REPAIR.INI")));
}

TEST(DataSet, AFileThatCannotBeReadIsAProblemNotAnEmptyFile) {
    DataDirectory d;
    d.dir.makeDirectory("pfile.ini");
    const std::vector<std::string> problems = d.data.load();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("pfile.ini"), std::string::npos) << problems[0];
}

TEST(DataSet, SavedFileIsWrittenAsADataFileAndServed) {
    DataDirectory d;
    d.dir.writeFile("usernams.ini", "old\r\n");
    d.data.load();
    const auto& file = *servedFileNamed("USERNAMS.INI");
    ASSERT_TRUE(d.data.save(file, "ann\r\nbob\rtrailing").ok());
    EXPECT_EQ(d.dir.readFile("usernams.ini"), "ann\r\n\nbob\r\n");
    EXPECT_EQ(d.dir.readFile("usernams.old"), "old\r\n");
    EXPECT_EQ(replyOf(d.data, "USERNAMS.INI"), "ann\r\nbob\r");
}

// A disk that fails at any step before the swap leaves the live file and the copy served whole.
TEST(DataSet, FailedSaveKeepsTheOldFile) {
    const struct {
        const char* name;
        Op operation;
        std::string path;
    } failures[] = {
        {"temporary file not written", Op::WriteAll, "\\pfile.tmp"},
        {"swap refused", Op::Rename, "\\pfile.ini"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        DataDirectory d;
        d.dir.writeFile("pfile.ini",
                        "ANN\xB5"
                        "100\r\n");
        d.data.load();
        d.files.fail({.operation = f.operation, .path = f.path, .bytesWrittenFirst = 3});
        const auto& file = *servedFileNamed("PFILE.INI");
        EXPECT_FALSE(d.data
                         .save(file,
                               "EVE\xB5"
                               "1\r")
                         .ok());
        EXPECT_EQ(d.dir.readFile("pfile.ini"),
                  "ANN\xB5"
                  "100\r\n");
        EXPECT_EQ(replyOf(d.data, "PFILE.INI"),
                  "ANN\xB5"
                  "100\r");
        EXPECT_FALSE(d.dir.exists("pfile.tmp"));
    }
}

TEST(DataSet, LockerLogLinesAndClear) {
    DataDirectory d;
    d.dir.writeFile("LOCKER.TXT", "03-08-2024   17:00:00   - earlier\r\n");
    d.data.load();
    ASSERT_TRUE(d.data.logLockerLine("   - Data files sent to 192.0.2.7").ok());
    const std::string expected =
        "03-08-2024   17:00:00   - earlier\r\n03-09-2024   08:05:07   - Data files sent to "
        "192.0.2.7\r\n";
    EXPECT_EQ(d.dir.readFile("LOCKER.TXT"), expected);
    EXPECT_EQ(replyOf(d.data, "LOCKER.TXT"), hg::wire::wireFromDataFile(expected));
    ASSERT_TRUE(d.data.clearLockerLog().ok());
    EXPECT_EQ(d.dir.readFile("LOCKER.TXT"), "");
    EXPECT_EQ(d.dir.readFile("locker.old"), expected);
    EXPECT_EQ(replyOf(d.data, "LOCKER.TXT"), "\n");
    // The next line goes to the new, empty file, not to the one kept as locker.old.
    ASSERT_TRUE(d.data.logLockerLine("   - after").ok());
    EXPECT_EQ(d.dir.readFile("LOCKER.TXT"), "03-09-2024   08:05:07   - after\r\n");
    EXPECT_EQ(d.dir.readFile("locker.old"), expected);
}

// Lines are added in place: a reply taken earlier still holds exactly what it held, however the
// log grows (its buffer included), and the disk and wire forms stay one file.
TEST(DataSet, LockerLogGrowsUnderRepliesInFlight) {
    const struct {
        const char* name;
        std::string before;  // locker.txt at start; empty: no file
    } starts[] = {
        {"no log yet", ""},
        {"whole lines", "x\r\n"},
        {"last line left open by hand", "x\r\nhalf"},
        {"LF inside a line", "a\nb\r\n"},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        DataDirectory d;
        if (!start.before.empty())
            d.dir.writeFile("locker.txt", start.before);
        d.data.load();
        const hg::dataserver::Reply first = d.data.reply(lockerLog());
        const std::string firstBytes(first.bytes);
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(
                d.data.logLockerLine("   - Data files sent to 192.0.2." + std::to_string(i % 250))
                    .ok());
        const hg::dataserver::Reply middle = d.data.reply(lockerLog());
        const std::string middleBytes(middle.bytes);
        ASSERT_TRUE(d.data.logLockerLine("   - one more").ok());
        EXPECT_EQ(first.bytes, firstBytes);
        EXPECT_EQ(middle.bytes, middleBytes);
        const std::string disk = d.dir.readFile("locker.txt");
        EXPECT_EQ(replyOf(d.data, "LOCKER.TXT"), hg::wire::wireFromDataFile(disk));
        EXPECT_TRUE(disk.ends_with("08:05:07   - one more\r\n"));
    }
}

// What a shared store reports replaces the copy served, or adds to the locker log; the wire form
// stays the disk form's, an open last line included, and a reply in flight keeps its bytes.
TEST(DataSet, ChangesReportedByASharedStoreReachTheCopyServed) {
    const struct {
        const char* name;
        std::string before;
        std::string lines;
    } cases[] = {
        {"nothing logged yet", "", "a\r\n"},
        {"after whole lines", "x\r\n", "a\r\nb\r\n"},
        {"after a last line left open", "x\r\nhalf", "a\r\n"},
        {"lines of which the last is open", "x\r\n", "a\r\nopen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataDirectory d;
        if (!c.before.empty())
            d.dir.writeFile("locker.txt", c.before);
        d.data.load();
        const hg::dataserver::Reply before = d.data.reply(lockerLog());
        const std::string beforeBytes(before.bytes);
        d.data.adoptLogLines(c.lines);
        EXPECT_EQ(replyOf(d.data, "LOCKER.TXT"), hg::wire::wireFromDataFile(c.before + c.lines));
        EXPECT_EQ(before.bytes, beforeBytes);
        EXPECT_TRUE(d.data.holds(lockerLog()));
    }
    DataDirectory d;
    d.data.load();
    d.data.adopt(*servedFileNamed("PFILE.INI"),
                 "BOB\xB5"
                 "5880\r\n");
    EXPECT_EQ(replyOf(d.data, "PFILE.INI"),
              "BOB\xB5"
              "5880\r");
    EXPECT_FALSE(d.dir.exists("pfile.ini")) << "the shared store has it; nothing is written here";
}

TEST(DirectoryStore, RestorePutsThePreviousVersionBackAndASecondRestoreUndoesIt) {
    DataDirectory d;
    d.dir.writeFile("pfile.ini", "GOOD\r\n");
    d.data.load();
    ASSERT_TRUE(d.data.save(*servedFileNamed("PFILE.INI"), "HALF\r").ok());
    const auto& pfile = *servedFileNamed("PFILE.INI");
    ASSERT_TRUE(d.store.restorePrevious(pfile).ok());
    EXPECT_EQ(d.dir.readFile("pfile.ini"), "GOOD\r\n");
    EXPECT_EQ(d.dir.readFile("pfile.old"), "HALF\r\n");
    ASSERT_TRUE(d.store.restorePrevious(pfile).ok());
    EXPECT_EQ(d.dir.readFile("pfile.ini"), "HALF\r\n");

    const hg::Status none = d.store.restorePrevious(*servedFileNamed("WELCOME.INI"));
    ASSERT_FALSE(none.ok());
    EXPECT_NE(none.error().message.find("no previous version"), std::string::npos);
}

TEST(DirectoryStore, OneProcessAtATimeClaimsADirectory) {
    DataDirectory d;
    ASSERT_TRUE(d.store.claim().ok());
    hg::LinuxFiles files(d.dir.path());
    DirectoryStore second(files);
    const hg::Status refused = second.claim();
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message.find("another hgserver"), std::string::npos);
}

}  // namespace
