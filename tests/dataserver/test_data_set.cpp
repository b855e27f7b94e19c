// The server's files: what a GET sends, and a SAVE that fails on the disk changes nothing.
#include "dataserver/DataSet.h"

#include <gtest/gtest.h>

#include "accountstore/WireText.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/FailingFiles.h"
#include "platform/fake/core/FakeClock.h"
#include "platform/fake/core/TempDirectory.h"

namespace {

using hg::dataserver::DataSet;
using hg::dataserver::lockerLog;
using hg::dataserver::servedFileNamed;
using hg::fake::FailingFiles;
using Op = FailingFiles::Operation;

struct DataDirectory {
    hg::fake::TempDirectory dir;
    hg::LinuxFiles real{dir.path()};
    FailingFiles files{real};
    hg::fake::FakeClock clock{{2024, 3, 9}, {8, 5, 7}};
    DataSet data{files, clock};
};

TEST(DataSet, RepliesAreTheLinesEachEndedByCr) {
    DataDirectory d;
    d.dir.writeFile("PFILE.INI",
                    "ALICE\xB5"
                    "6140\r\nBOB\xB5"
                    "5880");
    d.dir.writeFile("welcome.ini", "");
    EXPECT_TRUE(d.data.load().empty());
    EXPECT_EQ(*d.data.reply(*servedFileNamed("PFILE.INI")),
              "ALICE\xB5"
              "6140\rBOB\xB5"
              "5880\r");
    // Every reply holds a byte; a lone LF holds no line.
    EXPECT_EQ(*d.data.reply(*servedFileNamed("WELCOME.INI")), "\n");
    EXPECT_EQ(d.data.reply(*servedFileNamed("REPAIR.INI")), nullptr);
}

TEST(DataSet, SavedFileIsWrittenAsADataFileAndServed) {
    DataDirectory d;
    d.dir.writeFile("usernams.ini", "old\r\n");
    d.data.load();
    const auto& file = *servedFileNamed("USERNAMS.INI");
    ASSERT_TRUE(d.data.save(file, "ann\r\nbob\rtrailing").ok());
    EXPECT_EQ(d.dir.readFile("usernams.ini"), "ann\r\n\nbob\r\n");
    EXPECT_EQ(d.dir.readFile("usernams.old"), "old\r\n");
    EXPECT_EQ(*d.data.reply(file), "ann\r\nbob\r");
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
        EXPECT_EQ(*d.data.reply(file),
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
    EXPECT_EQ(*d.data.reply(lockerLog()), hg::wire::wireFromDataFile(expected));
    ASSERT_TRUE(d.data.clearLockerLog().ok());
    EXPECT_EQ(d.dir.readFile("LOCKER.TXT"), "");
    EXPECT_EQ(*d.data.reply(lockerLog()), "\n");
}

}  // namespace
