// The etcd store: its key layout as plain functions over bytes, then two replicas' stores on a real
// three-member cluster — a save through one reaches the other whole, large files travel in chunks
// and only two versions are kept, both replicas build the same locker log, racing saves both land,
// a lost etcd is told and survived, and a replica whose history was compacted reads afresh.
#include "dataserver/etcd/EtcdStore.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dataserver/etcd/EtcdFiles.h"
#include "dataserver/etcd/EtcdLayout.h"
#include "tests/dataserver/EtcdCluster.h"

namespace {

using namespace std::chrono_literals;
using namespace hg::dataserver::etcd;
using hg::dataserver::lockerLog;
using hg::dataserver::ServedFile;
using hg::dataserver::servedFileNamed;
using hg::dataserver::servedFiles;
using hg::dataserver::StoreUpdate;
using hg::fake::EtcdCluster;

const ServedFile& named(const char* getName) {
    return *servedFileNamed(getName);
}

std::size_t indexOf(const char* getName) {
    return static_cast<std::size_t>(&named(getName) - servedFiles().data());
}

// ---- the layout --------------------------------------------------------------------------------

TEST(EtcdLayout, ManifestsReadBackAndDamagedOnesAreRefused) {
    // Three chunks come from rounding up, as 5 bytes at 2 per chunk take 2, 2 and 1; size is the
    // byte count of the content.
    const Manifest m = Manifest::of("abc\r\n", "0123456789abcdef", 2);
    EXPECT_EQ(m.chunks, 3u);
    EXPECT_EQ(m.size, 5u);
    // A manifest must survive its own encoding: parse of encode gives back the same id and sha256.
    const auto back = Manifest::parse(m.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, m.id);
    EXPECT_EQ(back->sha256, m.sha256);
    // Each of these is refused: an empty string, the tag alone, a size that is not a number, and
    // an empty id between two spaces.
    for (const char* damaged : {"", "hg1", "hg1 id x 1 aa", "hg1  5 1 aa"}) {
        EXPECT_FALSE(Manifest::parse(damaged)) << damaged;
    }
    // A well-formed body is still refused under another tag, or with its digest one character
    // short.
    EXPECT_FALSE(Manifest::parse("hg2 id 5 3 " + m.sha256));
    EXPECT_FALSE(Manifest::parse("hg1 id 5 3 " + m.sha256.substr(1)));
}

TEST(EtcdLayout, AVersionIsWholeOnlyWhenEveryChunkAddsUp) {
    // The literals are split so that `\xB5` is not followed by hex digits, which would otherwise
    // be read into the same escape. That gives 12 + 10 = 22 bytes, cut at 7 into chunks of 7, 7, 7
    // and 1.
    const std::string bytes =
        "ALICE\xB5"
        "5880\r\nBOB\xB5"
        "5880\r\n";
    const Manifest m = Manifest::of(bytes, "v", 7);
    std::vector<std::string> chunks;
    for (std::string_view c : chunksOf(bytes, 7)) chunks.emplace_back(c);
    // The lookup returns a pointer to chunk i, or nullptr past the end, standing in for a chunk
    // key absent from the store.
    const auto from = [&](const std::vector<std::string>& pieces) {
        return assemble(m, [&](std::size_t i) { return i < pieces.size() ? &pieces[i] : nullptr; });
    };
    EXPECT_EQ(from(chunks), bytes);

    struct Case {
        const char* name;
        std::vector<std::string> pieces;
    };
    // Three ways to spoil the chunks: the last chunk is missing, the last chunk has one byte too
    // many, or the length is kept but a byte is changed, which only the digest can catch.
    std::vector<Case> cases = {{"a chunk missing", {chunks.begin(), chunks.end() - 1}},
                               {"a chunk too long", chunks},
                               {"bytes changed", chunks}};
    // Changes to copies of the chunks, so `chunks` itself stays whole for each case.
    cases[1].pieces.back() += "x";
    cases[2].pieces[0][0] = 'X';
    for (const Case& c : cases) EXPECT_FALSE(from(c.pieces)) << c.name;
    // The lookup never finds anything, so an empty version must need no chunk at all to assemble
    // to "".
    EXPECT_EQ(assemble(Manifest::of("", "e", 7), [](std::size_t) { return nullptr; }), "");
}

TEST(EtcdLayout, KeysAreClassifiedAndLogsCutIntoLines) {
    // Every key lives under the prefix "/site/"; a key under another prefix classifies as Other.
    const Layout layout("/site/");
    struct Case {
        std::string key;
        Layout::Key::Kind kind;
        const char* name;
    };
    const Case cases[] = {
        {layout.file("PFILE.INI"), Layout::Key::Kind::File, "PFILE.INI"},
        {layout.previous("GROUPS.INI"), Layout::Key::Kind::Previous, "GROUPS.INI"},
        {layout.chunk("PFILE.INI", "ab12", 3), Layout::Key::Kind::Chunk, "PFILE.INI"},
        {layout.generations(), Layout::Key::Kind::Generations, ""},
        {layout.logLine(7, "r-1"), Layout::Key::Kind::LogLine, ""},
        {"/site/chunks/PFILE.INI", Layout::Key::Kind::Other, ""},
        {"/other/files/PFILE.INI", Layout::Key::Kind::Other, ""},
    };
    for (const Case& c : cases) {
        const Layout::Key key = layout.classify(c.key);
        EXPECT_EQ(key.kind, c.kind) << c.key;
        EXPECT_EQ(key.name, c.name) << c.key;
    }
    // Classify also hands back the numbers and ids built into a key: a log line's generation and a
    // chunk's version id.
    EXPECT_EQ(layout.classify(layout.logLine(7, "r-1")).generation, 7u);
    EXPECT_EQ(layout.classify(layout.chunk("PFILE.INI", "ab12", 3)).id, "ab12");

    // A piece ends only at "\r\n", so a bare "\n" stays inside its piece, a lone "\r\n" is a piece
    // of its own, and text with no ending is the last piece.
    EXPECT_EQ(logPieces("a\r\nb\nc\r\n\r\nd"),
              (std::vector<std::string_view>{"a\r\n", "b\nc\r\n", "\r\n", "d"}));
    EXPECT_TRUE(logPieces("").empty());
    // An empty value, as from a missing key, parses as generation 1. A "current previous" pair is
    // refused when there is only one number, when they are zero, equal or not numbers, or when
    // there are three fields.
    EXPECT_EQ(Generations::parse("")->current, 1u);
    EXPECT_EQ(Generations::parse("4 3")->previous, 3u);
    for (const char* damaged : {"4", "0 0", "3 3", "x y", "4 3 2"})
        EXPECT_FALSE(Generations::parse(damaged)) << damaged;
}

// ---- replicas on a cluster ---------------------------------------------------------------------

// A replica's view: what its store handed over, applied as the server applies it.
struct Replica {
    // Connect, then load, then start: the copy is taken before updates flow, so each update
    // applies on top of it. A failed connect is reported and leaves `files` empty.
    explicit Replica(EtcdAddress address, EtcdStoreOptions options)
        : store(std::move(address), options) {
        if (auto connected = store.connect(); !connected) {
            ADD_FAILURE() << connected.error().message;
            return;
        }
        files = store.load().files;
        store.start();
    }

    // As the server does: the line is in this replica's copy at once.
    void logLine(const std::string& line) {
        EXPECT_TRUE(store.appendLog(line));
        // value_or("") lets the first line start a log that was absent.
        log() = log().value_or("") + line;
    }

    void drain(std::chrono::milliseconds wait) {
        // The poll waits until the store signals or `wait` runs out, and its result is not used;
        // take() collects whatever is ready either way.
        pollfd p{store.readyFd(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(wait.count()));
        for (StoreUpdate& u : store.take()) {
            switch (u.kind) {
                case StoreUpdate::Kind::File:
                    // Subtracting the table's start from the update's file pointer gives the
                    // file's index in `files`.
                    files[static_cast<std::size_t>(u.file - servedFiles().data())] = u.bytes;
                    break;
                case StoreUpdate::Kind::LogAppended:
                    log() = log().value_or("") + u.bytes;
                    break;
                case StoreUpdate::Kind::Done:
                    // Each finished ticket is kept as "ok" or as the error's message, for
                    // outcome() to find.
                    done[u.ticket] = u.result ? "ok" : u.result.error().message;
                    break;
                case StoreUpdate::Kind::Reachable:
                case StoreUpdate::Kind::Unreachable:
                case StoreUpdate::Kind::Note:
                    events.push_back(u.kind);
                    notes.push_back(u.message);
                    break;
            }
        }
    }
    template <class Condition>
    bool waitFor(Condition condition, std::chrono::milliseconds bound = 5s) {
        const auto giveUp = std::chrono::steady_clock::now() + bound;
        while (!condition() && std::chrono::steady_clock::now() < giveUp) drain(20ms);
        return condition();
    }
    // Waits for the ticket's Done; its outcome.
    std::string outcome(std::uint64_t ticket, std::chrono::milliseconds bound = 15s) {
        waitFor([&] { return done.contains(ticket); }, bound);
        // The placeholder can never equal "ok", so an ASSERT on it fails with that text.
        return done.contains(ticket) ? done[ticket] : "(no answer)";
    }
    std::optional<std::string>& file(const char* getName) {
        return files[static_cast<std::size_t>(&named(getName) - servedFiles().data())];
    }
    // The locker log is the last entry of `files`.
    std::optional<std::string>& log() { return files.back(); }

    EtcdStore store;
    std::vector<std::optional<std::string>> files;
    std::map<std::uint64_t, std::string> done;
    std::vector<StoreUpdate::Kind> events;
    std::vector<std::string> notes;
};

class EtcdStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // Without an etcd program to run, the whole fixture is skipped rather than failed.
        if (EtcdCluster::program().empty())
            GTEST_SKIP() << EtcdCluster::kMissing;
        cluster_ = std::make_unique<EtcdCluster>();
        address_ = *parseEtcdAddress(cluster_->storeAddress("test"));
        // Short client timeouts and a 300 ms check interval let a stopped cluster be noticed
        // within the tests' bounds.
        options_.client.connectTimeout = 300ms;
        options_.client.requestTimeout = 1500ms;
        options_.checkInterval = 300ms;
        options_.commitBound = 5s;
    }
    std::unique_ptr<Replica> replica() { return std::make_unique<Replica>(address_, options_); }
    Client client() { return Client(cluster_->endpoints(), options_.client); }
    // Counts every key from `start` up to prefixEnd(start). A failed range counts as 0, so a "0
    // keys" expectation also passes when the range fails.
    std::size_t keysUnder(const std::string& start) {
        Client c = client();
        auto range = c.range(start, prefixEnd(start));
        return range ? range->kvs.size() : 0;
    }

    std::unique_ptr<EtcdCluster> cluster_;
    EtcdAddress address_;
    EtcdStoreOptions options_;
};

TEST_F(EtcdStoreTest, ASaveThroughOneReplicaReachesTheOtherWithinASecond) {
    auto a = replica();
    // b exists before the save, so it can learn of the save only through its running store, not
    // through load().
    auto b = replica();
    EXPECT_FALSE(a->file("PFILE.INI")) << "an empty prefix holds no file";

    const std::string first =
        "ALICE\xB5"
        "5880\r\n";
    const std::string second = first +
                               "BOB\xB5"
                               "5880\r\n";
    ASSERT_EQ(a->outcome(a->store.saveLater(named("PFILE.INI"), first)), "ok");
    EXPECT_EQ(a->file("PFILE.INI"), first) << "the saving replica holds it when the save is done";
    const auto saved = std::chrono::steady_clock::now();
    ASSERT_TRUE(b->waitFor([&] { return b->file("PFILE.INI") == first; }, 1s));
    // The time is measured from the moment a's save was done to the moment b held the bytes.
    EXPECT_LT(std::chrono::steady_clock::now() - saved, 1s);

    ASSERT_EQ(b->outcome(b->store.saveLater(named("PFILE.INI"), second)), "ok");
    ASSERT_TRUE(a->waitFor([&] { return a->file("PFILE.INI") == second; }, 1s));
    // The version replaced is the previous one: a restore through either replica brings it back.
    ASSERT_TRUE(a->store.restorePrevious(named("PFILE.INI")));
    // A zero wait takes the restore's updates already ready without blocking.
    a->drain(std::chrono::milliseconds(0));
    ASSERT_TRUE(b->waitFor([&] { return b->file("PFILE.INI") == first; }, 1s));
    EXPECT_EQ(a->file("PFILE.INI"), first);

    // A late replica reads what is there now.
    auto c = replica();
    EXPECT_EQ(c->file("PFILE.INI"), first);
    EXPECT_FALSE(c->file("GROUPS.INI"));
}

TEST_F(EtcdStoreTest, ALargeFileTravelsInChunksAndOnlyTwoVersionsAreKept) {
    // 256 KiB chunks. The content grows past 2500 KiB, so each version takes about ten chunks.
    options_.chunkBytes = 256 << 10;
    auto a = replica();
    auto b = replica();
    std::string big;
    for (int i = 0; big.size() < (2500u << 10); ++i)
        big += "USER" + std::to_string(i) + "\xB5" + std::to_string(i * 7 % 9000) + "\r\n";
    for (int version = 0; version < 3; ++version) {
        // One byte changes per round, so each of the three saves is a new version.
        big[10] = static_cast<char>('0' + version);
        ASSERT_EQ(a->outcome(a->store.saveLater(named("PFILE.INI"), big)), "ok");
        ASSERT_TRUE(b->waitFor([&] { return b->file("PFILE.INI") == big; }));
    }
    // Rounding up: for example, 2,600,000 bytes gives (2,600,000 + 262,143) / 262,144 = 10 chunks.
    // Three saves were made, so the first version's chunks must be gone.
    const std::size_t chunks = (big.size() + options_.chunkBytes - 1) / options_.chunkBytes;
    EXPECT_EQ(keysUnder(address_.prefix + "chunks/PFILE.INI/"), 2 * chunks)
        << "the current and the previous version's chunks, nothing older";
}

TEST_F(EtcdStoreTest, BothReplicasBuildTheSameLockerLogAndKillKeepsThePreviousOne) {
    auto a = replica();
    auto b = replica();
    for (int i = 0; i < 20; ++i) {
        // Lines alternate between the replicas: odd i on a, even i on b.
        Replica& r = i % 2 ? *a : *b;
        r.logLine("line " + std::to_string(i) + "\r\n");
    }
    // A multiset ignores order but keeps duplicates, so a line applied twice would show.
    const auto lines = [](const std::optional<std::string>& log) {
        const std::string bytes = log.value_or("");
        std::multiset<std::string> out;
        for (std::string_view piece : logPieces(bytes)) out.emplace(piece);
        return out;
    };
    ASSERT_TRUE(a->waitFor([&] { return lines(a->log()).size() == 20; }));
    ASSERT_TRUE(b->waitFor([&] { return lines(b->log()).size() == 20; }));
    EXPECT_EQ(lines(a->log()), lines(b->log())) << "each line once, on every replica";
    auto late = replica();
    // The late replica's loaded log is the whole log; it is later expected back after restores.
    const std::string before = *late->log();
    EXPECT_EQ(lines(before), lines(a->log()));

    ASSERT_EQ(a->outcome(a->store.killLater()), "ok");
    EXPECT_EQ(a->log(), "");
    ASSERT_TRUE(b->waitFor([&] { return b->log() == ""; }));
    b->logLine("after\r\n");
    ASSERT_TRUE(a->waitFor([&] { return a->log() == "after\r\n"; }));

    // The log before the KILL is the previous version; a second KILL drops it.
    ASSERT_TRUE(b->store.restorePrevious(lockerLog()));
    ASSERT_TRUE(a->waitFor([&] { return a->log() == before; }));
    ASSERT_TRUE(b->store.restorePrevious(lockerLog()));
    ASSERT_TRUE(a->waitFor([&] { return a->log() == "after\r\n"; }));
    // The first KILL makes "after" the previous version under an empty log. The second KILL drops
    // "after" too, so no line key is left.
    ASSERT_EQ(a->outcome(a->store.killLater()), "ok");
    ASSERT_EQ(a->outcome(a->store.killLater()), "ok");
    EXPECT_EQ(keysUnder(address_.prefix + "log/lines/"), 0u);
}

TEST_F(EtcdStoreTest, TwoReplicasSavingOneFileAtOnceBothLandOneAfterTheOther) {
    auto a = replica();
    auto b = replica();
    // Both saves are issued before either outcome is awaited, so they are in flight together.
    const std::uint64_t fromA = a->store.saveLater(named("GROUPS.INI"), "from A\r\n");
    const std::uint64_t fromB = b->store.saveLater(named("GROUPS.INI"), "from B\r\n");
    ASSERT_EQ(a->outcome(fromA), "ok");
    ASSERT_EQ(b->outcome(fromB), "ok");
    ASSERT_TRUE(a->waitFor([&] { return a->file("GROUPS.INI") == b->file("GROUPS.INI"); }));
    Client c = client();
    // An empty range end asks etcd for the single key, so exactly one previous version is
    // expected.
    auto previous = c.range(address_.prefix + "previous/GROUPS.INI", "");
    ASSERT_TRUE(previous && previous->kvs.size() == 1);
    // Whichever landed last, the other one is its previous version.
    ASSERT_TRUE(a->store.restorePrevious(named("GROUPS.INI")));
    a->drain(std::chrono::milliseconds(0));
    const std::optional<std::string> restored = a->file("GROUPS.INI");
    EXPECT_TRUE(restored == "from A\r\n" || restored == "from B\r\n");
    ASSERT_TRUE(b->waitFor([&] { return b->file("GROUPS.INI") == restored; }));
}

TEST_F(EtcdStoreTest, WithEtcdGoneTheCopyStaysWritesFailAndAllCatchesUpWhenItIsBack) {
    auto a = replica();
    auto b = replica();
    ASSERT_EQ(a->outcome(a->store.saveLater(named("WELCOME.INI"), "Hello.\r\n")), "ok");
    ASSERT_TRUE(b->waitFor([&] { return b->file("WELCOME.INI") == "Hello.\r\n"; }));

    // Every member is stopped, so no endpoint answers.
    for (std::size_t i = 0; i < cluster_->size(); ++i) cluster_->stop(i);
    // Only the latest event counts, so an Unreachable followed by a Reachable reads as reachable.
    const auto told = [](Replica& r, StoreUpdate::Kind kind) {
        return !r.events.empty() && r.events.back() == kind;
    };
    ASSERT_TRUE(a->waitFor([&] { return told(*a, StoreUpdate::Kind::Unreachable); }));
    ASSERT_TRUE(b->waitFor([&] { return told(*b, StoreUpdate::Kind::Unreachable); }));
    EXPECT_FALSE(b->store.reachable());
    EXPECT_EQ(b->file("WELCOME.INI"), "Hello.\r\n") << "the last copy stays";
    const auto before = std::chrono::steady_clock::now();
    EXPECT_NE(a->outcome(a->store.saveLater(named("WELCOME.INI"), "Lost.\r\n")), "ok");
    // The save must fail well inside the 1.5 s request timeout, so the store refuses it without
    // trying etcd.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "refused at once";
    // appendLog is expected to succeed while etcd is down; the line reaches a only after the
    // restart.
    b->logLine("while away\r\n");

    for (std::size_t i = 0; i < cluster_->size(); ++i) cluster_->restart(i);
    // The 20 s bound leaves room for the restarted members to answer again.
    ASSERT_TRUE(a->waitFor([&] { return told(*a, StoreUpdate::Kind::Reachable); }, 20s));
    ASSERT_TRUE(b->waitFor([&] { return told(*b, StoreUpdate::Kind::Reachable); }, 20s));
    // The line that waited is stored, and a save through one replica reaches the other again.
    ASSERT_TRUE(a->waitFor([&] { return a->log() == "while away\r\n"; }));
    ASSERT_EQ(a->outcome(a->store.saveLater(named("WELCOME.INI"), "Back.\r\n")), "ok");
    ASSERT_TRUE(b->waitFor([&] { return b->file("WELCOME.INI") == "Back.\r\n"; }, 1s));
}

// A replica away for longer than etcd keeps its history (here: it read the data set, then changes
// were made and compacted away before it watched) reads everything afresh.
TEST_F(EtcdStoreTest, AReplicaWhoseChangesWereCompactedAwayReadsEverythingAfresh) {
    // This store is loaded but not started until the changes below have been made and compacted.
    EtcdStore store(address_, options_);
    ASSERT_TRUE(store.connect());
    std::vector<std::optional<std::string>> files = store.load().files;
    Client c = client();
    WriteBounds bounds;
    // A single deadline bounds both saves together.
    bounds.deadline = std::chrono::steady_clock::now() + 10s;
    ASSERT_TRUE(saveFile(c, Layout(address_.prefix), named("WELCOME.INI"), "Hi.\r\n", bounds));
    auto saved = saveFile(c, Layout(address_.prefix), named("PROG.INI"), " 1 \r\n", bounds);
    ASSERT_TRUE(saved) << saved.error().message;
    // The revision saveFile returns is compacted, so the history between this store's load and its
    // start is gone.
    ASSERT_TRUE(c.compact(*saved));

    store.start();
    bool afresh = false;
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    // The loop runs until the afresh note has come and both files hold their new bytes, or until
    // 10 s pass.
    while (!(afresh && files[indexOf("PROG.INI")] == " 1 \r\n" &&
             files[indexOf("WELCOME.INI")] == "Hi.\r\n") &&
           std::chrono::steady_clock::now() < giveUp) {
        pollfd p{store.readyFd(), POLLIN, 0};
        ::poll(&p, 1, 50);
        for (StoreUpdate& u : store.take()) {
            if (u.kind == StoreUpdate::Kind::File)
                files[static_cast<std::size_t>(u.file - servedFiles().data())] = u.bytes;
            // A Note whose message contains "afresh" is taken as the sign that the store re-read
            // everything instead of watching from its old revision.
            if (u.kind == StoreUpdate::Kind::Note && u.message.find("afresh") != std::string::npos)
                afresh = true;
        }
    }
    EXPECT_TRUE(afresh);
    EXPECT_EQ(files[indexOf("PROG.INI")], " 1 \r\n");
    EXPECT_EQ(files[indexOf("WELCOME.INI")], "Hi.\r\n");
}

}  // namespace
