/*
 * Tests the locked rewrite of an ini file through a temporary copy, keeping one previous version
 * beside it. It covers the path helpers, the step sequence a RewriteReport records, line-end
 * handling, refused input and non-regular files, and what is left when each file operation fails.
 * It also covers links planted at the .tmp and .old names, the writer lock's wait bound and its
 * reentrancy, and crash consistency: a forked child is killed before each changing call. Failures
 * come from wrapping the real Files in FailingFiles or the local KillingFiles. Every case checks
 * which of pfile.ini, pfile.old and pfile.tmp exist afterwards, and with what bytes.
 */
#include "accountstore/SafeRewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/core/UniqueFd.h"
#include "platform/fake/core/FailingFiles.h"
#include "tests/accountstore/StoreFixture.h"

namespace hg {
namespace {

using fake::FailingFiles;
using testing::StoreTest;
using Op = FailingFiles::Operation;

class RewriteTest : public StoreTest {
protected:
    // Fresh files (a hard link left by the step before must not carry writes across).
    void startFrom(const std::string& ini, const std::string& old) {
        // std::remove ignores missing names and removes a symbolic link itself rather than its
        // target, so each case also starts with no link planted by the one before.
        for (const char* name : {"pfile.ini", "pfile.old", "pfile.tmp"}) {
            std::remove((dir / "data/" + std::string(name)).c_str());
        }
        put("pfile.ini", ini);
        put("pfile.old", old);
    }
};

// A backslash path in the program's own form; Files resolves it under the fixture directory, where
// the tests read data/pfile.ini.
constexpr std::string_view kIni = "\\data\\pfile.ini";
const std::string kOld = "ann\r\nbob\r\n";
// kNew is kOld with carl appended, every line ended by CR LF.
const std::string kNew = "ann\r\nbob\r\ncarl\r\n";

// Copies every line unchanged and adds "carl" after them, so from kOld it produces kNew.
RewriteReport appendCarl(Files& files) {
    return rewriteEachLine(files, kIni, [](std::string_view line, NewCopy& out) { out.line(line); },
                           {"carl"});
}

// Keeps only the step names, so a whole sequence can be compared with one vector.
std::vector<RewriteStep> stepsOf(const RewriteReport& r) {
    std::vector<RewriteStep> steps;
    for (const auto& s : r.steps) steps.push_back(s.step);
    return steps;
}

// Inode numbers tell whether two names are one file or two.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

TEST(RewritePaths, TmpAndOldBesideTheFile) {
    // The extension is replaced by .tmp, or by a lower-case .old even in an upper-case path. A dot
    // in the directory name is no extension, so .old is appended there. directoryOf keeps no
    // trailing backslash.
    EXPECT_EQ(temporaryPathOf("\\data\\pfile.ini"), "\\data\\pfile.tmp");
    EXPECT_EQ(previousPathOf("\\DATA\\USERNAMS.INI"), "\\DATA\\USERNAMS.old");
    EXPECT_EQ(previousPathOf("\\data.d\\noext"), "\\data.d\\noext.old");
    EXPECT_EQ(directoryOf("\\data\\pfile.ini"), "\\data");
}

TEST_F(StoreTest, FirstRewriteCreatesTheOldCopy) {
    put("pfile.ini", kOld);
    const RewriteReport r = appendCarl(files);
    ASSERT_TRUE(r.status().ok()) << r.status().error().message;
    EXPECT_TRUE(r.replaced);
    // A success runs eight steps. RemoveOld succeeds even though no pfile.old existed. KeepOld
    // comes before Swap, so the previous content has its own name before pfile.ini is replaced.
    EXPECT_EQ(stepsOf(r),
              (std::vector{RewriteStep::Lock, RewriteStep::ReadOld, RewriteStep::ClearTemp,
                           RewriteStep::WriteTemp, RewriteStep::RemoveOld, RewriteStep::KeepOld,
                           RewriteStep::Swap, RewriteStep::SyncDirectory}));
    for (const auto& s : r.steps) EXPECT_TRUE(s.status.ok());
    EXPECT_EQ(get("pfile.ini"), kNew);
    EXPECT_EQ(get("pfile.old"), kOld);
    EXPECT_FALSE(has("pfile.tmp"));
    // After the swap pfile.ini is the renamed copy, so it no longer shares an inode with
    // pfile.old, which keeps the earlier file.
    EXPECT_NE(inodeOf(dir / "data/pfile.ini"), inodeOf(dir / "data/pfile.old"));

    // The next rewrite keeps exactly one previous version.
    ASSERT_TRUE(appendCarl(files).status().ok());
    EXPECT_EQ(get("pfile.ini"), kNew + "carl\r\n");
    EXPECT_EQ(get("pfile.old"), kNew);
}

TEST_F(StoreTest, AMissingFileIsNotSwapped) {
    const RewriteReport r = appendCarl(files);
    ASSERT_FALSE(r.status().ok());
    EXPECT_EQ(r.status().error().kind, IoError::Kind::NotFound);
    EXPECT_FALSE(r.replaced);
    // A missing file fails at ReadOld with NotFound and nothing is written, so not even an empty
    // pfile.ini appears.
    EXPECT_EQ(stepsOf(r), (std::vector{RewriteStep::Lock, RewriteStep::ReadOld}));
    EXPECT_FALSE(has("pfile.ini"));
    EXPECT_FALSE(has("pfile.tmp"));
    EXPECT_FALSE(has("pfile.old"));
}

TEST_F(StoreTest, ADecliningTransformWritesNothing) {
    put("pfile.ini", kOld);
    // Returning false from the transform declines the rewrite: the status is ok, yet neither a
    // temporary nor a previous copy is made.
    const RewriteReport r = safeRewrite(
        files, kIni, [](const std::vector<std::string_view>&, NewCopy&) { return false; });
    EXPECT_TRUE(r.status().ok());
    EXPECT_TRUE(r.declined);
    EXPECT_FALSE(r.replaced);
    EXPECT_FALSE(has("pfile.old"));
    EXPECT_FALSE(has("pfile.tmp"));
}

TEST_F(StoreTest, AddedLinesHoldingALineBreakAreRefusedBeforeAnyRead) {
    put("pfile.ini", kOld);
    FailingFiles watched(files);
    const RewriteReport r =
        rewriteEachLine(watched, kIni, [](std::string_view line, NewCopy& out) { out.line(line); },
                        {"ok",
                         "EVE\xB5"
                         "0\r\nMALLORY\xB5"
                         "0"});
    ASSERT_FALSE(r.status().ok());
    // The check runs before Lock, so the report holds that single step and no ReadAll call reaches
    // the files; the second added line is the one holding CR LF.
    EXPECT_EQ(stepsOf(r), (std::vector{RewriteStep::CheckInput}));
    EXPECT_EQ(watched.calls(Op::ReadAll), 0);
    EXPECT_EQ(get("pfile.ini"), kOld);
}

TEST_F(StoreTest, LineEndsAreWrittenAsCrLf) {
    // CR alone and a missing last end become CR LF; LF alone stays data inside its line.
    put("pfile.ini", std::string("a\rb\r\nc\nd\r\0\r\ne", 13));
    ASSERT_TRUE(
        rewriteEachLine(files, kIni, [](std::string_view line, NewCopy& out) { out.line(line); })
            .status()
            .ok());
    // The explicit lengths 13 and 17 are needed because of the embedded NUL, which would end a
    // string built from a plain literal. Trace: a, b, then c LF d ended by a lone CR, then the NUL
    // line, then e, which gains an end.
    EXPECT_EQ(get("pfile.ini"), std::string("a\r\nb\r\nc\nd\r\n\0\r\ne\r\n", 17));
}

TEST_F(RewriteTest, AFailedStepIsReportedAndLeavesTheFileWhole) {
    struct Case {
        const char* what;
        std::vector<FailingFiles::Failure> failures;
        RewriteStep failedStep;
        bool replaced;
        std::string oldAfter;  // "" when there is no pfile.old afterwards
    };
    // A distinct pfile.old content lets each case tell whether the previous copy stayed, was
    // replaced by kOld, or was removed.
    const std::string previous = "previous\r\n";
    // When the hard link is refused, the old copy is written instead and the rewrite succeeds.
    // When that write fails too, the previous copy was already removed at RemoveOld and nothing
    // takes its place. A failed swap also leaves no pfile.old, and a failed directory sync still
    // leaves pfile.ini replaced.
    const Case cases[] = {
        {"disk full while writing the copy",
         {{Op::WriteAll, "\\data\\pfile.tmp", 0, ENOSPC, 5}},
         RewriteStep::WriteTemp,
         false,
         previous},
        {"the previous copy cannot be removed",
         {{Op::Remove, "\\data\\pfile.old", 0, EACCES, {}}},
         RewriteStep::RemoveOld,
         false,
         previous},
        {"no hard links: the old copy is written instead",
         {{Op::Link, "\\data\\pfile.old", 0, EPERM, {}}},
         RewriteStep::SyncDirectory,
         true,
         kOld},
        {"neither link nor copy",
         {{Op::Link, "\\data\\pfile.old", 0, EPERM, {}},
          {Op::WriteAll, "\\data\\pfile.old", 0, ENOSPC, 2}},
         RewriteStep::CopyOld,
         false,
         ""},
        {"the swap fails: X.old does not stay a second name of X.ini",
         {{Op::Rename, "\\data\\pfile.tmp", 0, EIO, {}}},
         RewriteStep::Swap,
         false,
         ""},
        {"the directory cannot be synced",
         {{Op::SyncDirectory, "\\data", 0, EIO, {}}},
         RewriteStep::SyncDirectory,
         true,
         kOld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startFrom(kOld, previous);
        FailingFiles failing(files);
        for (const auto& f : c.failures) failing.fail(f);
        const RewriteReport r = appendCarl(failing);

        EXPECT_EQ(r.replaced, c.replaced);
        EXPECT_EQ(get("pfile.ini"), c.replaced ? kNew : kOld);
        // No case leaves pfile.tmp behind, whichever step failed.
        EXPECT_FALSE(has("pfile.tmp"));
        EXPECT_EQ(has("pfile.old") ? get("pfile.old") : "", c.oldAfter);

        // failedStep SyncDirectory with the failure injected elsewhere marks the link-fallback
        // case, where the whole rewrite succeeds. Its report has KeepOld failed at index 5 and
        // CopyOld at 6, after Lock, ReadOld, ClearTemp, WriteTemp and RemoveOld.
        const bool fullSuccess = c.failedStep == RewriteStep::SyncDirectory &&
                                 c.failures.front().operation != Op::SyncDirectory;
        if (fullSuccess) {
            EXPECT_TRUE(r.status().ok());
            EXPECT_EQ(r.steps[5].step, RewriteStep::KeepOld);
            EXPECT_FALSE(r.steps[5].status.ok());
            EXPECT_EQ(r.steps[6].step, RewriteStep::CopyOld);
        } else {
            ASSERT_FALSE(r.status().ok());
            bool reported = false;
            for (const auto& s : r.steps) {
                if (s.step == c.failedStep && !s.status.ok())
                    reported = true;
            }
            EXPECT_TRUE(reported);
            // Whenever pfile.ini was not replaced, the report ends with RemoveTemp, the step that
            // takes the partial copy away.
            if (!c.replaced) {
                EXPECT_EQ(r.steps.back().step, RewriteStep::RemoveTemp);
            }
        }
    }
}

TEST_F(RewriteTest, NamesPlantedAtTheTemporaryAndPreviousCopyAreNeverWrittenThrough) {
    struct Case {
        const char* what;
        const char* planted;  // in data/, pointing at data/aprefs.ini (or nowhere)
        const char* target;
    } cases[] = {
        {"a link at X.tmp", "pfile.tmp", "aprefs.ini"},
        {"a dangling link at X.tmp", "pfile.tmp", "nothing.ini"},
        {"a link at X.old", "pfile.old", "aprefs.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startFrom(kOld, "previous\r\n");
        // pfile.old is removed first because symlink fails on an existing name; in the .tmp cases
        // no previous copy exists before the rewrite.
        std::remove((dir / "data/pfile.old").c_str());
        put("aprefs.ini", "admin\r\n");
        ASSERT_EQ(::symlink((dir / "data/" + std::string(c.target)).c_str(),
                            (dir / "data/" + std::string(c.planted)).c_str()),
                  0);

        const RewriteReport r = appendCarl(files);
        ASSERT_TRUE(r.status().ok()) << r.status().error().message;
        // The link target is untouched and the dangling one is never created, so the rewrite
        // replaced the planted names instead of writing through them.
        EXPECT_EQ(get("aprefs.ini"), "admin\r\n");
        EXPECT_FALSE(has("nothing.ini"));
        struct stat st {};
        // lstat does not follow links, so this proves pfile.ini ended as a regular file and not as
        // a link to the target.
        ASSERT_EQ(::lstat((dir / "data/pfile.ini").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(get("pfile.ini"), kNew);
        EXPECT_EQ(get("pfile.old"), kOld);
        EXPECT_FALSE(has("pfile.tmp"));
    }
}

TEST_F(RewriteTest, AFileThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
    startFrom(kOld, "previous\r\n");
    put("aprefs.ini", "admin\r\n");
    std::remove((dir / "data/pfile.ini").c_str());
    ASSERT_EQ(::symlink((dir / "data/aprefs.ini").c_str(), (dir / "data/pfile.ini").c_str()), 0);

    const RewriteReport r = appendCarl(files);
    ASSERT_FALSE(r.status().ok());
    EXPECT_EQ(r.status().error().message,
              "open " + (dir / "data/pfile.ini") + ": not a regular file (a symbolic link)");
    // The file is refused at ReadOld with a message naming the resolved path; the link target, the
    // previous copy and the temporary name stay as they were.
    EXPECT_EQ(stepsOf(r), (std::vector{RewriteStep::Lock, RewriteStep::ReadOld}));
    EXPECT_EQ(get("aprefs.ini"), "admin\r\n");
    EXPECT_EQ(get("pfile.old"), "previous\r\n");
    EXPECT_FALSE(has("pfile.tmp"));
}

TEST_F(StoreTest, ARewriteWaitsForNoOtherWriterLongerThanTheBoundAndChangesNothing) {
    put("pfile.ini", kOld);
    // Another descriptor holds an exclusive flock on data/.lock for the whole test, released when
    // UniqueFd closes it, so the rewrite's Lock step waits 20 milliseconds and fails.
    UniqueFd other(::open((dir / "data/.lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
    files.setLockWait(std::chrono::milliseconds{20});

    const RewriteReport r = appendCarl(files);
    ASSERT_FALSE(r.status().ok());
    EXPECT_EQ(stepsOf(r), (std::vector{RewriteStep::Lock}));
    EXPECT_NE(r.status().error().message.find("another program is still changing"),
              std::string::npos);
    EXPECT_EQ(get("pfile.ini"), kOld);
    EXPECT_FALSE(has("pfile.tmp"));
    EXPECT_FALSE(has("pfile.old"));
}

TEST_F(StoreTest, AnOperationInsideARewriteDoesNotWaitForItself) {
    put("pfile.ini", kOld);
    put("cpass.ini", "");
    // With only a 20 millisecond wait, the nested rewrite below would fail if it waited on the
    // lock its caller already holds.
    files.setLockWait(std::chrono::milliseconds{20});
    const RewriteReport r =
        safeRewrite(files, kIni, [&](const std::vector<std::string_view>& lines, NewCopy& out) {
            // Another file of the same directory, changed while the lock is held.
            EXPECT_TRUE(rewriteEachLine(files, "\\data\\cpass.ini",
                                        [](std::string_view line, NewCopy& o) { o.line(line); },
                                        {"eve"})
                            .status()
                            .ok());
            // The inner file is complete before the outer copy is built, and each file ends with
            // its own added line.
            for (std::string_view line : lines) out.line(line);
            out.line("dan");
            return true;
        });
    ASSERT_TRUE(r.status().ok()) << r.status().error().message;
    EXPECT_EQ(get("pfile.ini"), kOld + "dan\r\n");
    EXPECT_EQ(get("cpass.ini"), "eve\r\n");
}

// Files that kill the process at the n-th changing call, before it runs; when asked, a write of the
// new copy first puts half its bytes on disk.
class KillingFiles : public Files {
public:
    // Only changing calls are counted; reads, resolve, exists and lockWriters pass straight
    // through, so killAt counts changing calls from 0.
    KillingFiles(Files& real, int killAt, bool halfWrite)
        : real_(real), killAt_(killAt), halfWrite_(halfWrite) {}

    std::string resolve(std::string_view p) const override { return real_.resolve(p); }
    bool exists(std::string_view p) const override { return real_.exists(p); }
    Expected<std::string> readAll(std::string_view p) const override { return real_.readAll(p); }
    Status writeAll(std::string_view p, std::string_view bytes, bool sync) override {
        // due is checked before stopIfDue advances the count, so the unsynced half write happens
        // only for the very call about to be killed.
        if (due() && halfWrite_) {
            (void)real_.writeAll(p, bytes.substr(0, bytes.size() / 2), false);
        }
        stopIfDue();
        return real_.writeAll(p, bytes, sync);
    }
    Status createNew(std::string_view p, std::string_view bytes, bool sync) override {
        if (due() && halfWrite_) {
            (void)real_.createNew(p, bytes.substr(0, bytes.size() / 2), false);
        }
        stopIfDue();
        return real_.createNew(p, bytes, sync);
    }
    Status append(std::string_view p, std::string_view bytes) override {
        stopIfDue();
        return real_.append(p, bytes);
    }
    Status remove(std::string_view p) override {
        stopIfDue();
        return real_.remove(p);
    }
    Status rename(std::string_view a, std::string_view b) override {
        stopIfDue();
        return real_.rename(a, b);
    }
    Status link(std::string_view a, std::string_view b) override {
        stopIfDue();
        return real_.link(a, b);
    }
    Status syncDirectory(std::string_view d) override {
        stopIfDue();
        return real_.syncDirectory(d);
    }
    Expected<WriterLock> lockWriters(std::string_view d) override { return real_.lockWriters(d); }

private:
    bool due() const { return calls_ == killAt_; }
    // SIGKILL cannot be caught, so no destructor or cleanup step of the rewrite runs after it.
    void stopIfDue() {
        if (calls_++ == killAt_)
            ::raise(SIGKILL);
    }
    Files& real_;
    int killAt_;
    bool halfWrite_;
    int calls_ = 0;
};

TEST_F(RewriteTest, KilledAtAnyStepTheFileHoldsAWholeVersion) {
    // The changing calls of one rewrite: remove a stale X.tmp, create X.tmp, remove X.old, link
    // X.old, rename, sync.
    constexpr int kCalls = 6;
    // A killAt equal to kCalls is never reached, so that round runs the rewrite to its end. The
    // half-written copy is tried only at call 1, the creation of pfile.tmp.
    for (int killAt = 0; killAt <= kCalls; ++killAt) {
        for (bool halfWrite : {false, true}) {
            if (halfWrite && killAt != 1)
                continue;
            SCOPED_TRACE("killed before call " + std::to_string(killAt) +
                         (halfWrite ? " with half the copy written" : ""));
            startFrom(kOld, "previous\r\n");

            // The rewrite runs in a forked child, so SIGKILL ends only the child; _exit skips the
            // test framework's exit handling there.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                KillingFiles killing(files, killAt, halfWrite);
                const bool ok = appendCarl(killing).status().ok();
                ::_exit(ok ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (killAt < kCalls) {
                ASSERT_TRUE(WIFSIGNALED(status));
                EXPECT_EQ(WTERMSIG(status), SIGKILL);
            } else {
                ASSERT_TRUE(WIFEXITED(status));
                EXPECT_EQ(WEXITSTATUS(status), 0);
            }

            ASSERT_TRUE(has("pfile.ini"));
            const std::string now = get("pfile.ini");
            EXPECT_TRUE(now == kOld || now == kNew) << now;
            // Calls count from 0, so the rename, the fifth call, has index 4; pfile.ini holds kNew
            // exactly when the child was killed after it, at 5, or not at all.
            EXPECT_EQ(now == kNew, killAt >= 5);  // the rename is the fifth call
            // pfile.old may be absent if the kill came after its removal, may still be the earlier
            // previous copy, or may be kOld once the link was made.
            if (has("pfile.old")) {
                const std::string old = get("pfile.old");
                EXPECT_TRUE(old == kOld || old == "previous\r\n") << old;
            }

            // The next rewrite goes through whatever the crash left behind (a stale X.tmp, X.old
            // linked to X.ini) and leaves no debris.
            ASSERT_TRUE(appendCarl(files).status().ok());
            // Run in the parent on the real files: pfile.ini gains carl after whichever version
            // survived, and pfile.old becomes that version.
            EXPECT_EQ(get("pfile.ini"), now + "carl\r\n");
            EXPECT_EQ(get("pfile.old"), now);
            EXPECT_FALSE(has("pfile.tmp"));
        }
    }
}

}  // namespace
}  // namespace hg
