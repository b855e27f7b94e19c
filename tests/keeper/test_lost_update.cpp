// The lost update: the console's New User in a loop (the real console logic) against the locker's
// password change in a loop (the real seam), in both modes. On an installed system both go through
// the real hgkeeper at once, and a console change made from a pfile.ini that changed since it was
// read is refused as changed, never written. Embedded, the locker is a process of its own and the
// console's operation holds the writers' lock from its first read to its last write. Either way no
// password change is ever undone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accountstore/PasswordDigest.h"
#include "accountstore/UserAccounts.h"
#include "keeper/KeeperFiles.h"
#include "keeper/StoreAccess.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/RecordingLockdown.h"
#include "tests/keeper/KeeperRig.h"

namespace hg::keeper {
namespace {

// Passwords whose digests all differ (the digest is a sum of character codes).
std::string password(int i) {
    return i == 0 ? std::string("abc") : std::string(i, 'p');
}

// Bob's last password logs in, none before it does, and every user created has an entry.
void expectNothingLost(const std::string& app, int changes,
                       const std::vector<std::string>& created) {
    const LinuxFiles files(app);
    const Expected<bool> last = checkLogin(files, "bob", password(changes));
    ASSERT_TRUE(last);
    EXPECT_TRUE(*last) << "bob's last password change was undone";
    for (int i = 0; i < changes; ++i) {
        const Expected<bool> older = checkLogin(files, "bob", password(i));
        EXPECT_FALSE(*older) << "an older password of bob's came back: " << i;
    }
    for (const std::string& name : created) {
        const Expected<bool> login = checkLogin(files, name, "secret");
        EXPECT_TRUE(login && *login) << name << " was created but has no password entry";
    }
}

TEST(LostUpdate, NoPasswordChangeIsUndoneByTheConsole) {
    fake::TempDirectory app;
    testing::layOutSample(app);
    app.makeDirectory("policy");
    std::filesystem::copy_file(HG_KEEPER_BINARY, app / "hgkeeper");
    const std::string keeper = app / "hgkeeper";

    constexpr int kChanges = 40;
    constexpr int kUsers = 20;
    std::atomic<int> changed{0};
    std::thread locker([&] {
        const auto store = keeperStoreAccess(app.path(), keeper);
        for (int i = 1; i <= kChanges; ++i) {
            const std::string before = password(i - 1);
            const std::string after = password(i);
            const PasswordChangeOutcome outcome =
                store->changeOwnPassword("bob", before, after, after);
            ASSERT_EQ(outcome.result, PasswordChangeResult::Changed) << i << " " << outcome.problem;
            ++changed;
        }
    });
    fake::FakeClock clock{{2000, 3, 2}, {9, 5, 3}};
    const auto console = keeperStoreAccess(app.path(), keeper);
    ASSERT_TRUE(console->admitAdministrator("alice", "abc").check);
    std::vector<std::string> created;
    int refusedAsChanged = 0;
    for (int i = 0; i < kUsers || changed < kChanges; ++i) {
        const std::string name = "new" + std::to_string(i);
        const hg::CreateResult result = hg::createUser(
            console->files(), clock,
            {name, "secret", "secret", {}, i % 2 ? hg::Placement::First : hg::Placement::Last});
        if (result.outcome == hg::CreateOutcome::Created) {
            created.push_back(name);
        } else {
            ASSERT_TRUE(result.trouble) << name;
            ASSERT_TRUE(changedSinceRead(result.trouble->error))
                << name << ": " << result.trouble->error.message;
            ++refusedAsChanged;
        }
    }
    locker.join();

    expectNothingLost(app.path(), kChanges, created);
    RecordProperty("refused_as_changed", refusedAsChanged);
}

TEST(LostUpdate, NoPasswordChangeIsUndoneByTheConsoleInTheEmbeddedMode) {
    fake::TempDirectory app;
    testing::layOutSample(app);

    constexpr int kChanges = 100;
    constexpr int kUsers = 30;
    // The locker, in a process of its own as it runs beside the console. Its exit status: 0 when
    // every change was made, 1 when one was refused because the one before had been undone.
    const pid_t locker = ::fork();
    ASSERT_GE(locker, 0);
    if (locker == 0) {
        LinuxFiles files(app.path());
        HiveStore registry = mdlRegistry::openStore(app.path());
        fake::RecordingLockdown lockdown;
        fake::FakeClock clock{{2000, 3, 2}, {9, 5, 3}};
        const auto store = embeddedStoreAccess(app.path(), files, registry, lockdown, clock);
        for (int i = 1; i <= kChanges; ++i) {
            const PasswordChangeOutcome outcome =
                store->changeOwnPassword("bob", password(i - 1), password(i), password(i));
            if (outcome.result == PasswordChangeResult::WrongOldPassword)
                ::_exit(1);  // the change before was undone
            if (outcome.result != PasswordChangeResult::Changed)
                ::_exit(2);
        }
        ::_exit(0);
    }

    LinuxFiles files(app.path());
    fake::FakeClock clock{{2000, 3, 2}, {9, 5, 3}};
    std::vector<std::string> created;
    std::optional<int> lockerStatus;
    for (int i = 0; i < kUsers || !lockerStatus; ++i) {
        if (!lockerStatus) {
            int status = 0;
            const pid_t ended = ::waitpid(locker, &status, WNOHANG);
            ASSERT_NE(ended, -1);
            if (ended == locker)
                lockerStatus = status;
        }
        const std::string name = "new" + std::to_string(i);
        const hg::CreateResult result = hg::createUser(
            files, clock,
            {name, "secret", "secret", {}, i % 2 ? Placement::First : Placement::Last});
        ASSERT_EQ(result.outcome, hg::CreateOutcome::Created)
            << name << ": " << (result.trouble ? result.trouble->error.message : "");
        created.push_back(name);
    }
    ASSERT_TRUE(WIFEXITED(*lockerStatus));
    ASSERT_NE(WEXITSTATUS(*lockerStatus), 1)
        << "a password change of the locker's was undone: the old password was refused after it";
    ASSERT_EQ(WEXITSTATUS(*lockerStatus), 0) << "a password change of the locker's failed";

    expectNothingLost(app.path(), kChanges, created);
}

}  // namespace
}  // namespace hg::keeper
