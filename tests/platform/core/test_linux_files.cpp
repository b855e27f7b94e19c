// LinuxFiles: Windows-style relative paths matched against the disk without regard to case,
// whole-file operations, and the errors they give.
#include "platform/core/LinuxFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/core/UniqueFd.h"
#include "platform/fake/core/TempDirectory.h"

namespace hg {
namespace {

using fake::TempDirectory;

// Each case pairs a relative path with the spelling it must resolve to. Backslashes and slashes
// both separate components. Existing entries are matched whatever their case. Components found
// nowhere are lower-cased, even under an existing directory. For example, "\\data\\PFILE.TMP"
// keeps the disk's "DATA" and adds "pfile.tmp".
TEST(LinuxFilesResolve, MatchesExistingEntriesIgnoringCaseAndLowerCasesNewOnes) {
    TempDirectory dir;
    dir.makeDirectory("DATA");
    dir.writeFile("DATA/PFILE.INI", "x");
    dir.makeDirectory("Logs");
    LinuxFiles files(dir.path());

    struct Case {
        const char* relative;
        const char* onDisk;
    } cases[] = {
        {"\\data\\pfile.ini", "DATA/PFILE.INI"},
        {"\\DATA\\PFILE.INI", "DATA/PFILE.INI"},
        {"\\Data\\PFile.Ini", "DATA/PFILE.INI"},
        {"data/pfile.ini", "DATA/PFILE.INI"},
        {"\\data\\PFILE.TMP", "DATA/pfile.tmp"},  // new file: lower case, in the existing directory
        {"\\LOGS\\Locker.TXT", "Logs/locker.txt"},
        {"\\NoSuchDir\\File.INI", "nosuchdir/file.ini"},
        {"\\data\\\xC4.ini", "DATA/\xC4.ini"},  // bytes outside ASCII are kept as they are
        {"", ""},
    };
    for (const Case& c : cases) {
        // An empty onDisk means the root itself, so it is compared with dir.path() as it stands
        // rather than joined with an empty name.
        const std::string expected = c.onDisk[0] == '\0' ? dir.path() : dir / c.onDisk;
        // Streaming c.relative names the failing case in the test output.
        EXPECT_EQ(files.resolve(c.relative), expected) << c.relative;
    }
}

// Three directories differ only in case, so resolve must choose among them. An exact spelling is
// taken first. Otherwise the case-insensitive match that sorts first by bytes is taken.
TEST(LinuxFilesResolve, ExactSpellingWinsOverOtherMatches) {
    TempDirectory dir;
    dir.makeDirectory("data");
    dir.makeDirectory("DATA");
    dir.makeDirectory("Data");
    LinuxFiles files(dir.path());
    EXPECT_EQ(files.resolve("\\Data"), dir / "Data");
    EXPECT_EQ(files.resolve("\\data"), dir / "data");
    // No directory is spelled "dAtA". Comparing "DATA", "Data" and "data" byte by byte, the second
    // byte 'A' (0x41) sorts before 'a' (0x61), so "DATA" wins.
    EXPECT_EQ(files.resolve("\\dAtA"), dir / "DATA");  // first in byte order
}

TEST(LinuxFilesResolve, NonAsciiBytesCompareExactly) {
    TempDirectory dir;
    dir.writeFile("\xC3\xA4.ini", "x");  // "ä" in UTF-8
    LinuxFiles files(dir.path());
    // The request differs from the file on disk in its second byte, so nothing matches and it is a
    // new name. Only the ASCII ".INI" is lower-cased.
    EXPECT_EQ(files.resolve("\\\xC3\x84.INI"), dir / "\xC3\x84.ini");  // "Ä" is another name
}

TEST(LinuxFilesResolve, AsGivenKeepsTheSpellingOfNewNames) {
    TempDirectory dir;
    dir.makeDirectory("Registry");
    // AsGiven still matches the existing "Registry" without regard to case, but keeps the new file
    // name exactly as written.
    LinuxFiles files(dir.path(), LinuxFiles::NewNames::AsGiven);
    EXPECT_EQ(files.resolve("\\registry\\HKEY_LOCAL_MACHINE.reg"),
              dir / "Registry/HKEY_LOCAL_MACHINE.reg");
}

TEST(LinuxFiles, WholeFileOperationsOnMixedCaseDirectories) {
    TempDirectory dir;
    dir.makeDirectory("Data");
    LinuxFiles files(dir.path());

    // Every whole-file call resolves its path first, so this lands in the existing "Data" under
    // the lower-cased name "users.ini".
    ASSERT_TRUE(files.writeAll("\\data\\Users.ini", "a\r\nb\r\n", true));
    EXPECT_TRUE(dir.exists("Data/users.ini"));
    EXPECT_TRUE(files.exists("\\DATA\\USERS.INI"));
    // The second writeAll replaces the content, leaving only "c\r\n" (3 bytes) before the append.
    ASSERT_TRUE(files.writeAll("\\DATA\\USERS.INI", "c\r\n", false));  // truncates
    // The explicit length 5 keeps the embedded NUL; built from a bare literal, the string would
    // stop after "d".
    ASSERT_TRUE(files.append("\\data\\users.ini", std::string("d\0e\r\n", 5)));
    auto content = files.readAll("\\data\\users.ini");
    ASSERT_TRUE(content);
    // The 8 bytes are the 3 written plus the 5 appended, with the NUL and the CRLF endings kept
    // unchanged.
    EXPECT_EQ(*content, std::string("c\r\nd\0e\r\n", 8));

    ASSERT_TRUE(files.append("\\data\\new.txt", "line\r\n"));  // append creates
    EXPECT_EQ(dir.readFile("Data/new.txt"), "line\r\n");

    // The old name resolves to the existing users.ini. The new name does not exist yet, so
    // "users.OLD" becomes "users.old".
    ASSERT_TRUE(files.rename("\\data\\USERS.ini", "\\data\\users.OLD"));
    EXPECT_FALSE(dir.exists("Data/users.ini"));
    EXPECT_EQ(dir.readFile("Data/users.old"), std::string("c\r\nd\0e\r\n", 8));
    ASSERT_TRUE(files.link("\\data\\users.old", "\\DATA\\Users.Bak"));
    EXPECT_EQ(dir.readFile("Data/users.bak"), std::string("c\r\nd\0e\r\n", 8));
    // users.bak now exists, so the second link fails. The message gives both resolved paths and
    // then the system's error text.
    const Status linkedAgain = files.link("\\data\\users.old", "\\data\\users.bak");
    ASSERT_FALSE(linkedAgain);  // the new name exists
    EXPECT_EQ(linkedAgain.error().message, "link " + (dir / "Data/users.old") + " to " +
                                               (dir / "Data/users.bak") + ": File exists");
    // "Users.Old" resolves to the existing users.old, so the remove reaches it.
    ASSERT_TRUE(files.remove("\\Data\\Users.Old"));
    EXPECT_FALSE(dir.exists("Data/users.old"));
    EXPECT_TRUE(files.syncDirectory("\\DATA"));

    // An empty file reads back as success with empty content, not as an error.
    ASSERT_TRUE(files.writeAll("\\data\\empty.ini", "", true));
    content = files.readAll("\\data\\empty.ini");
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, "");
}

TEST(LinuxFiles, MissingFilesAndDirectoriesGiveClearErrorsAndCreateNothing) {
    TempDirectory dir;
    dir.makeDirectory("data");
    LinuxFiles files(dir.path());
    // No directory "NoDir" exists, so the expected path uses the lower-cased "nodir" that resolve
    // produces.
    const std::string missingDir = dir / "nodir/x.ini";

    const Status write = files.writeAll("\\NoDir\\X.INI", "data", true);
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().kind, IoError::Kind::NotFound);
    EXPECT_EQ(write.error().message, "open " + missingDir + ": No such file or directory");
    // Both spellings are checked to show that writeAll created no parent directory.
    EXPECT_FALSE(dir.exists("nodir"));
    EXPECT_FALSE(dir.exists("NoDir"));

    const Status appended = files.append("\\nodir\\x.ini", "data");
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error().kind, IoError::Kind::NotFound);
    EXPECT_FALSE(dir.exists("nodir"));

    const auto read = files.readAll("\\data\\pfile.ini");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, IoError::Kind::NotFound);
    EXPECT_EQ(read.error().message,
              "open " + (dir / "data/pfile.ini") + ": No such file or directory");

    // remove reports its failures under the name of the system call, "unlink".
    const Status removed = files.remove("\\data\\pfile.ini");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind, IoError::Kind::NotFound);
    EXPECT_EQ(removed.error().message,
              "unlink " + (dir / "data/pfile.ini") + ": No such file or directory");

    const Status renamed = files.rename("\\data\\a.ini", "\\data\\b.ini");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().message, "rename " + (dir / "data/a.ini") + " to " +
                                           (dir / "data/b.ini") + ": No such file or directory");

    // syncDirectory and exists report a missing target only as false.
    EXPECT_FALSE(files.syncDirectory("\\nodir"));
    EXPECT_FALSE(files.exists("\\data\\pfile.ini"));
}

// Refusals that are not about a missing entry come back as Kind::Failed. A directory gets the
// class's own "not a regular file" text. A path through a regular file carries the system text
// instead.
TEST(LinuxFiles, OtherFailuresAreFailedNotNotFound) {
    TempDirectory dir;
    dir.makeDirectory("data");
    dir.writeFile("plain", "x");
    LinuxFiles files(dir.path());

    const auto readDirectory = files.readAll("\\data");
    ASSERT_FALSE(readDirectory);
    EXPECT_EQ(readDirectory.error().kind, IoError::Kind::Failed);
    EXPECT_EQ(readDirectory.error().message,
              "open " + (dir / "data") + ": not a regular file (a directory)");

    const Status underFile = files.writeAll("\\plain\\x.ini", "x", false);
    ASSERT_FALSE(underFile);
    EXPECT_EQ(underFile.error().kind, IoError::Kind::Failed);
    EXPECT_EQ(underFile.error().message, "open " + (dir / "plain/x.ini") + ": Not a directory");
}

// A call that would wait for ever (a FIFO opened without O_NONBLOCK) ends the test program instead.
class HangGuard {
public:
    // alarm(5) sends SIGALRM after five seconds, and its default action ends the process. A
    // blocking open therefore fails the run instead of hanging it.
    HangGuard() { ::alarm(5); }
    // alarm(0) cancels the pending alarm so it cannot fire during a later test.
    ~HangGuard() { ::alarm(0); }
};

TEST(LinuxFiles, OnlyRegularFilesAreReadOrWrittenAndLinksAreNeverFollowed) {
    struct Case {
        const char* kind;
        std::function<void(const TempDirectory&)> plant;  // puts it at data/x.ini
    } cases[] = {
        {"a symbolic link",
         [](const TempDirectory& d) {
             // The link points at an existing file. If it were followed, writes would change
             // target.ini, which the check further down forbids.
             ASSERT_EQ(::symlink((d / "data/target.ini").c_str(), (d / "data/x.ini").c_str()), 0);
         }},
        {"a symbolic link",
         [](const TempDirectory& d) {  // dangling: following it would create the target
             // This link's target does not exist. Following it with a creating open would make
             // data/new.ini, which the last check forbids.
             ASSERT_EQ(::symlink((d / "data/new.ini").c_str(), (d / "data/x.ini").c_str()), 0);
         }},
        {"a FIFO",
         [](const TempDirectory& d) { ASSERT_EQ(::mkfifo((d / "data/x.ini").c_str(), 0600), 0); }},
        {"a directory", [](const TempDirectory& d) { d.makeDirectory("data/x.ini"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each kind gets a fresh directory, so the things planted at data/x.ini never collide.
        TempDirectory dir;
        dir.makeDirectory("data");
        dir.writeFile("data/target.ini", "target\r\n");
        c.plant(dir);
        LinuxFiles files(dir.path());
        // The kind label doubles as the file-type wording the refusal message must contain.
        const std::string refused =
            "open " + (dir / "data/x.ini") + ": not a regular file (" + c.kind + ")";

        // The guard matters for the FIFO case, where opening without O_NONBLOCK would wait for the
        // other end.
        HangGuard guard;
        const auto read = files.readAll("\\data\\x.ini");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().message, refused);
        // All three calls run while the initializer list is built, before the loop checks their
        // results.
        for (const Status& written : {files.writeAll("\\data\\x.ini", "new\r\n", true),
                                      files.append("\\data\\x.ini", "new\r\n"),
                                      files.createNew("\\data\\x.ini", "new\r\n", true)}) {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().message, refused);
        }
        EXPECT_EQ(dir.readFile("data/target.ini"), "target\r\n");
        EXPECT_FALSE(dir.exists("data/new.ini"));
    }
}

TEST(LinuxFiles, CreateNewNeverReplacesAnExistingFile) {
    TempDirectory dir;
    dir.writeFile("x.tmp", "old");
    LinuxFiles files(dir.path());
    // "\\X.TMP" resolves to the existing x.tmp, so createNew refuses and the old content stays.
    const Status created = files.createNew("\\X.TMP", "new", true);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, "open " + (dir / "x.tmp") + ": File exists");
    EXPECT_EQ(dir.readFile("x.tmp"), "old");
    ASSERT_TRUE(files.createNew("\\y.tmp", "new", true));
    EXPECT_EQ(dir.readFile("y.tmp"), "new");
}

// Whether another open file description could take the lock at this moment.
bool lockIsFree(const std::string& lockFile) {
    // flock locks belong to open file descriptions, so a fresh open conflicts with any hold, even
    // one in this process. A file that cannot be opened counts as not free.
    UniqueFd fd(::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

TEST(LinuxFilesLock, NestsOnOneThreadAndIsReleasedByTheLastHold) {
    TempDirectory dir;
    dir.makeDirectory("data");
    LinuxFiles files(dir.path());
    // With a short wait, an inner hold that blocked on the outer one would show up as an error
    // after 50 ms instead of a hang.
    files.setLockWait(std::chrono::milliseconds{50});
    {
        // "\\DATA" resolves to the existing "data", whose lock file is data/.lock.
        auto outer = files.lockWriters("\\DATA");
        ASSERT_TRUE(outer) << outer.error().message;
        EXPECT_FALSE(lockIsFree(dir / "data/.lock"));
        {
            auto inner = files.lockWriters("\\data");  // an operation made of operations
            ASSERT_TRUE(inner) << inner.error().message;
        }
        EXPECT_FALSE(lockIsFree(dir / "data/.lock"));
    }
    // The lock is released only once the outer hold goes out of scope.
    EXPECT_TRUE(lockIsFree(dir / "data/.lock"));
}

TEST(LinuxFilesLock, AnotherWriterIsWaitedForWithABoundThenAClearError) {
    TempDirectory dir;
    dir.makeDirectory("data");
    LinuxFiles files(dir.path());
    files.setLockWait(std::chrono::milliseconds{30});
    // The hold is a temporary, so it is dropped at the end of this statement and the lock is free
    // again.
    ASSERT_TRUE(files.lockWriters("\\data"));  // creates data/.lock
    UniqueFd other(::open((dir / "data/.lock").c_str(), O_RDONLY | O_CLOEXEC));
    // The second description takes LOCK_EX blocking, which succeeds because the first hold is
    // gone.
    ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);

    // The lock is held elsewhere, so this call gives up after the 30 ms wait and reports the wait
    // in its message.
    const auto refused = files.lockWriters("\\data");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "lock " + (dir / "data/.lock") +
                  ": another program is still changing the files there (waited 30 ms)");

    // The wait given up still sleeps in the kernel; it takes the lock once the other writer lets go
    // and releases it at once, so the next writer gets it.
    other.close();
    files.setLockWait(std::chrono::milliseconds{5000});
    EXPECT_TRUE(files.lockWriters("\\data"));
    // The hold from the line above was a temporary, so the lock is free again afterwards.
    EXPECT_TRUE(lockIsFree(dir / "data/.lock"));
}

TEST(LinuxFilesLock, AWriterAsleepInTheWaitGetsTheLockWhenTheHolderLetsGo) {
    TempDirectory dir;
    dir.makeDirectory("data");
    // No setLockWait call here, so the default LinuxFiles::kLockWait bounds the wait.
    LinuxFiles files(dir.path());
    ASSERT_TRUE(files.lockWriters("\\data"));
    UniqueFd other(::open((dir / "data/.lock").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
    // The thread releases the other hold after 100 ms, while lockWriters is already waiting.
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds{100});
        other.close();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto lock = files.lockWriters("\\data");
    const auto waited = std::chrono::steady_clock::now() - start;
    // Joining before the assertions keeps the thread from outliving `other`, which it closes.
    holder.join();
    ASSERT_TRUE(lock) << lock.error().message;
    EXPECT_GE(waited, std::chrono::milliseconds{100});
    // Taking the lock in at least 100 ms but under the bound shows the waiter woke on release
    // rather than timing out.
    EXPECT_LT(waited, LinuxFiles::kLockWait);
    EXPECT_FALSE(lockIsFree(dir / "data/.lock"));
}

TEST(LinuxFilesLock, ALockFileThatIsNoRegularFileIsAnError) {
    TempDirectory dir;
    dir.makeDirectory("data");
    // The lock file is planted as a FIFO, so lockWriters must refuse it like any other non-regular
    // file; the guard covers a blocking open.
    ASSERT_EQ(::mkfifo((dir / "data/.lock").c_str(), 0600), 0);
    LinuxFiles files(dir.path());
    HangGuard guard;
    const auto lock = files.lockWriters("\\data");
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().message,
              "open " + (dir / "data/.lock") + ": not a regular file (a FIFO)");
}

}  // namespace
}  // namespace hg
