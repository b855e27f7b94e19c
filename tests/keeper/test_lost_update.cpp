// The lost update on an installed system: the console's New User in a loop (the real console logic
// on the keeper's files) against the locker's password change in a loop (the real seam), both
// through the real hgkeeper at once. No password change is ever undone: a console change made from
// a pfile.ini that changed since it was read is refused as changed, never written.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "accountstore/PasswordDigest.h"
#include "accountstore/UserAccounts.h"
#include "keeper/KeeperFiles.h"
#include "keeper/StoreAccess.h"
#include "platform/core/LinuxFiles.h"
#include "tests/keeper/KeeperRig.h"

namespace hg::keeper {
namespace {

TEST(LostUpdate, NoPasswordChangeIsUndoneByTheConsole) {
    fake::TempDirectory app;
    testing::layOutSample(app);
    app.makeDirectory("policy");
    std::filesystem::copy_file(HG_KEEPER_BINARY, app / "hgkeeper");
    const std::string keeper = app / "hgkeeper";

    constexpr int kChanges = 40;
    // Passwords whose digests all differ (the digest is a sum of character codes).
    const auto password = [](int i) { return i == 0 ? std::string("abc") : std::string(i, 'p'); };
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

    const LinuxFiles files(app.path());
    const Expected<bool> last = checkLogin(files, "bob", password(kChanges));
    ASSERT_TRUE(last);
    EXPECT_TRUE(*last) << "bob's last password change was undone";
    for (int i = 0; i < kChanges; ++i) {
        const Expected<bool> older = checkLogin(files, "bob", password(i));
        EXPECT_FALSE(*older) << "an older password of bob's came back: " << i;
    }
    for (const std::string& name : created) {
        const Expected<bool> login = checkLogin(files, name, "secret");
        EXPECT_TRUE(login && *login) << name << " was created but has no password entry";
    }
    RecordProperty("refused_as_changed", refusedAsChanged);
}

}  // namespace
}  // namespace hg::keeper
