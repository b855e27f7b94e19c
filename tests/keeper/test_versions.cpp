// hgkeeper's compare-and-swap over one conversation: the marks it hands out with what it reads and
// writes, a change refused once the file is no longer what the mark stands for (changed by another
// conversation, a mark given before a later write, a mark of another conversation), the SHA-256 of
// the bytes accepted in any conversation, and the bytes let go for room checked by their hash.
#include <gtest/gtest.h>

#include "keeper/Version.h"
#include "tests/keeper/KeeperRig.h"

namespace hg::keeper {
namespace {

using testing::KeeperRig;

const std::string kAprefs = "\\data\\aprefs.ini";

// One conversation with the keeper, as an administrator.
struct Conversation {
    Keeper keeper;
    explicit Conversation(KeeperRig& rig)
        : keeper({rig.files, rig.registry, rig.lockdown, rig.clock, rig.throttle, rig.dir.path()},
                 Caller{.privileged = false}) {}
    Message read() { return keeper.handle({Verb::Read, {"alice", "abc", kAprefs}}); }
    Message change(Verb verb, const std::string& version, const std::string& bytes) {
        return keeper.handle({verb, {"alice", "abc", kAprefs, version, bytes}});
    }
};

TEST(Versions, AChangeGoesAheadOnlyWhileTheFileHoldsWhatItsMarkStandsFor) {
    KeeperRig rig;
    Conversation ours(rig);
    Conversation other(rig);

    const Message first = ours.read();
    ASSERT_EQ(first.fields[0], kOk);
    const std::string m1 = first.fields[1];
    EXPECT_NE(m1, versionOf("alice\r\n")) << "a mark, not a hash of the bytes";
    EXPECT_EQ(ours.read().fields[1], m1) << "the same bytes read again keep their mark";

    const Message replaced = ours.change(Verb::Replace, m1, "alice\r\nbob\r\n");
    ASSERT_EQ(replaced.fields[0], kOk);
    const std::string m2 = replaced.fields[1];
    EXPECT_NE(m2, m1);
    EXPECT_EQ(ours.change(Verb::Replace, m1, "mallory\r\n").fields[0], kChanged)
        << "a mark given before our own later write";

    ASSERT_EQ(other.change(Verb::Append, "", "carol\r\n").fields[0], kOk);
    EXPECT_EQ(ours.change(Verb::Replace, m2, "mallory\r\n").fields[0], kChanged)
        << "changed by another conversation since";
    EXPECT_EQ(rig.dir.readFile("data/aprefs.ini"), "alice\r\nbob\r\ncarol\r\n");

    const std::string m3 = ours.read().fields[1];
    const Message appended = ours.change(Verb::Append, m3, "dave\r\n");
    ASSERT_EQ(appended.fields[0], kOk);
    ASSERT_EQ(ours.change(Verb::Replace, appended.fields[1], "alice\r\n").fields[0], kOk)
        << "the mark after an append stands for the whole file";
    EXPECT_EQ(rig.dir.readFile("data/aprefs.ini"), "alice\r\n");

    const std::string theirs = other.read().fields[1];
    EXPECT_EQ(ours.change(Verb::Replace, theirs, "mallory\r\n").fields[0], kChanged)
        << "a mark of another conversation, though the bytes are the same";
    EXPECT_EQ(ours.change(Verb::Replace, versionOf("bob\r\n"), "mallory\r\n").fields[0], kChanged);
    EXPECT_EQ(ours.change(Verb::Replace, versionOf("alice\r\n"), "erin\r\n").fields[0], kOk)
        << "the SHA-256 of what the file holds, from any conversation";
    EXPECT_EQ(rig.dir.readFile("data/aprefs.ini"), "erin\r\n");
}

TEST(Versions, BytesLetGoForRoomAreCheckedByTheirHash) {
    SeenFiles seen(100);
    const std::string a(60, 'a');
    const std::string b(60, 'b');
    const std::string markA = seen.see("\\data\\a.ini", a).mark;
    seen.see("\\data\\b.ini", b);
    EXPECT_FALSE(seen.bytesOf("\\data\\a.ini")) << "a was let go to keep b";
    EXPECT_TRUE(seen.see("\\data\\a.ini", a, markA).claimedHolds);
    SeenFiles again(100);
    const std::string markB = again.see("\\data\\b.ini", b).mark;
    again.see("\\data\\a.ini", a);
    EXPECT_FALSE(again.see("\\data\\b.ini", std::string(60, 'c'), markB).claimedHolds);
    EXPECT_NE(again.see("\\data\\c.ini", std::string(200, 'c')).mark, "")
        << "a file beyond the bound has a mark all the same";
}

}  // namespace
}  // namespace hg::keeper
