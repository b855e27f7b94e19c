// DOWNLOAD: hgkeeper fetches a program's data set from a fake data server on loopback and makes it
// live as one set — the files by the server's CR rule, the notes of each row in order, the modes
// of the secret files; the locker going on past a row closed without data, the console asking such
// a row again; the replicas tried in order. Against the faulty network and the hostile host (a
// pause past the bound, a cut inside a line, a reset, a drip, a flood, garbage, a refused
// connection) and a caller that goes away, the live set stays as it was, nothing staged is left,
// and the reply names the row and the trouble.
#include <gtest/gtest.h>

#include <filesystem>

#include "accountstore/WireText.h"
#include "tests/keeper/FakeDataServer.h"
#include "tests/keeper/KeeperRig.h"

namespace hg::keeper {
namespace {

using testing::Answer;
using testing::changed;
using testing::FakeDataServer;
using testing::KeeperRig;
using testing::snapshot;
using wire::downloadRows;
namespace fs = std::filesystem;

// What the server holds, as data files; the rig's own files differ from every one of them.
const std::map<std::string, std::string>& served() {
    static const std::map<std::string, std::string> files = {
        {"GROUPS.INI",
         "\xC6GROUP\xC6Lab\r\nUSER\xC6"
         "erin\r\n~END~\r\n"},
        {"APREFS.INI", "erin\r\n"},
        {"CPASS.INI", ""},
        {"DELETE.INI", "1\r\n"},
        {"DISABLE.INI", "bob\r\n"},
        {"MCPASS.INI", "\xC6\xB5\xFF\r\n"},
        {"PFILE.INI",
         "ERIN\xB5"
         "5880\r\n"},
        {"PROG.INI", "0\r\n"},
        {"REPAIR.INI", "repair\r\n"},
        {"USERNAMS.INI", "erin\r\n"},
        {"WELCOME.INI", "From the server.\r\n"},
    };
    return files;
}

std::string request(const std::string& name) {
    return "GET\xC6" + name;
}

std::string wire(const std::string& name) {
    const std::string& file = served().at(name);
    return file.empty() ? std::string("\n") : wire::wireFromDataFile(file);
}

testing::Answers answers() {
    testing::Answers out;
    for (const auto& [name, file] : served()) out[request(name)] = {Answer::reply(wire(name))};
    return out;
}

std::string nameOf(const wire::DownloadRow& row) {
    return std::string(row.request.substr(4));
}

std::string live(const KeeperRig& rig, const wire::DownloadRow& row) {
    std::string path(row.path.substr(1));
    std::replace(path.begin(), path.end(), '\\', '/');
    return fs::exists(rig.dir / path) ? rig.dir.readFile(path) : std::string("(none)");
}

// Nothing staged and no swap under way is left in data/.
void expectNothingStaged(const KeeperRig& rig) {
    for (const auto& entry : fs::directory_iterator(rig.dir / "data")) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.ends_with(".new") || name == "newset.lst") << name;
    }
}

struct Downloaded {
    Message reply;
    std::vector<RowNote> notes;
};

Downloaded download(KeeperRig& rig, const char* set,
                    std::function<bool(std::size_t)> keepTalking = {}) {
    Downloaded run;
    run.reply = rig.ask(false, Verb::Download, {set}, [&](const Message& note) {
        const std::optional<RowNote> row = rowNoteOf(note);
        EXPECT_TRUE(row) << note.fields.front();
        if (row)
            run.notes.push_back(*row);
        return !keepTalking || keepTalking(run.notes.size());
    });
    return run;
}

TEST(KeeperDownload, TheLockersSetArrivesWholeAndGoesLiveWithItsNotes) {
    KeeperRig rig;
    FakeDataServer server(answers());
    rig.useServer(server.address());
    const Downloaded run = download(rig, "LOCKER");
    ASSERT_EQ(run.reply.fields, std::vector<std::string>{"OK"});

    std::vector<std::string> asked;
    std::vector<RowNote> notes;
    for (std::size_t row = 0; row < downloadRows().size(); ++row) {
        asked.push_back(std::string(downloadRows()[row].request));
        for (RowStep step : {RowStep::Connected, RowStep::DataArriving, RowStep::Received})
            notes.push_back({step, row});
        EXPECT_EQ(live(rig, downloadRows()[row]), served().at(nameOf(downloadRows()[row])))
            << downloadRows()[row].path;
    }
    EXPECT_EQ(server.requests(), asked);
    EXPECT_EQ(run.notes, notes);
    expectNothingStaged(rig);
    // A secret file keeps its kind's mode: it became live by the rename of its staged copy.
    using fs::perms;
    EXPECT_EQ(fs::status(rig.dir / "data/pfile.ini").permissions() & perms::all,
              perms::owner_read | perms::owner_write | perms::group_read);
    EXPECT_EQ(fs::status(rig.dir / "data/welcome.ini").permissions() & perms::others_read,
              perms::others_read);
    // The record of the whole set holds the secret files' SHA-256: as readable as they are.
    EXPECT_EQ(fs::status(rig.dir / "data/wholeset.lst").permissions() & perms::all,
              perms::owner_read | perms::owner_write | perms::group_read);
}

TEST(KeeperDownload, TheLockerKeepsAFileTheServerClosedWithoutData) {
    KeeperRig rig;
    testing::Answers a = answers();
    a[request("DISABLE.INI")] = {Answer::none()};
    FakeDataServer server(a);
    rig.useServer(server.address());
    const std::string before = rig.dir.readFile("data/disable.ini");
    const Downloaded run = download(rig, "LOCKER");
    ASSERT_EQ(run.reply.fields.front(), kOk);
    EXPECT_EQ(rig.dir.readFile("data/disable.ini"), before);
    EXPECT_EQ(rig.dir.readFile("data/pfile.ini"), served().at("PFILE.INI"));
    EXPECT_NE(std::find(run.notes.begin(), run.notes.end(), RowNote{RowStep::ClosedWithoutData, 4}),
              run.notes.end());
}

// The console's set: no REPAIR.INI, and a row with no data by the watchdog's tick — closed at
// once, or silent — asked again on a fresh connection until it answers.
TEST(KeeperDownload, TheConsoleAsksASilentRowAgainAndSkipsRepair) {
    KeeperRig rig;
    rig.bounds.afterLastByte = std::chrono::seconds(2);  // past the watchdog's tick, as 10 s is
    testing::Answers a = answers();
    a[request("CPASS.INI")] = {Answer::none(), Answer::cutBy(Answer::Ending::Hold, ""),
                               Answer::reply("\n")};
    FakeDataServer server(a);
    rig.useServer(server.address());
    const auto began = std::chrono::steady_clock::now();
    const Downloaded run = download(rig, "CONSOLE");
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(run.reply.fields, std::vector<std::string>{"OK"});

    std::vector<std::string> asked;
    for (std::size_t row = 0; row < downloadRows().size(); ++row) {
        if (!wire::fetches(wire::Program::Console, row))
            continue;
        const std::string r(downloadRows()[row].request);
        for (int time = 0; time < (r == request("CPASS.INI") ? 3 : 1); ++time) asked.push_back(r);
    }
    EXPECT_EQ(server.requests(), asked);
    EXPECT_EQ(std::count(run.notes.begin(), run.notes.end(), RowNote{RowStep::Connected, 2}), 3);
    EXPECT_GE(took, 2 * wire::kConsoleWatchdog);
    EXPECT_EQ(rig.dir.readFile("data/cpass.ini"), "");
    EXPECT_FALSE(fs::exists(rig.dir / "data/repair.ini"));
    expectNothingStaged(rig);
}

// A pause inside a reply is no end, however long, while it stays within the bounds.
TEST(KeeperDownload, APauseWithinTheBoundsIsNoEnd) {
    KeeperRig rig;
    testing::Answers a = answers();
    a[request("PFILE.INI")] = {
        Answer::paused("ERIN\xB5", std::chrono::milliseconds(150), "5880\r")};
    FakeDataServer server(a);
    rig.useServer(server.address());
    ASSERT_EQ(download(rig, "LOCKER").reply.fields.front(), kOk);
    EXPECT_EQ(rig.dir.readFile("data/pfile.ini"), served().at("PFILE.INI"));
}

// The replicas in order: an address where nothing listens, then the server.
TEST(KeeperDownload, TheReplicasAreTriedInOrder) {
    KeeperRig rig;
    FakeDataServer server(answers());
    rig.useServer(fake::randomLoopbackAddress() + ", " + server.address());
    ASSERT_EQ(download(rig, "LOCKER").reply.fields.front(), kOk);
    EXPECT_EQ(rig.dir.readFile("data/welcome.ini"), served().at("WELCOME.INI"));
}

struct Broken {
    const char* name;
    std::string file;  // the request that breaks
    Answer answer;
    std::string why;  // what the reply says, in part
};

class BrokenReply : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenReply, LeavesTheLiveSetAsItWasAndNamesTheRow) {
    const Broken& b = GetParam();
    KeeperRig rig;
    testing::Answers a = answers();
    a[request(b.file)] = {b.answer};
    FakeDataServer server(a);
    rig.useServer(server.address());
    const auto before = snapshot(rig.dir);
    const Downloaded run = download(rig, "LOCKER");
    ASSERT_EQ(run.reply.fields.size(), 3u);
    EXPECT_EQ(run.reply.fields[0], kFailed);
    EXPECT_NE(run.reply.fields[1].find(b.why), std::string::npos) << run.reply.fields[1];
    std::size_t row = 0;
    while (nameOf(downloadRows()[row]) != b.file) ++row;
    EXPECT_EQ(run.reply.fields[2], std::to_string(row + 1));
    EXPECT_EQ(changed(before, snapshot(rig.dir)), std::set<std::string>{});
    expectNothingStaged(rig);
}

INSTANTIATE_TEST_SUITE_P(
    Keeper, BrokenReply,
    ::testing::Values(Broken{"PauseBeyondTheBound", "PFILE.INI",
                             Answer::paused("ERIN\xB5", std::chrono::milliseconds(700), "5880\r"),
                             "The server sent nothing for 0.3 seconds"},
                      Broken{"Silent", "WELCOME.INI", Answer::cutBy(Answer::Ending::Hold, ""),
                             "The server sent nothing for 0.3 seconds"},
                      Broken{"CutInsideALine", "PFILE.INI",
                             Answer::reply("ERIN\xB5"
                                           "5880\rBO"),
                             "ended inside a line"},
                      Broken{"Reset", "PFILE.INI",
                             Answer::cutBy(Answer::Ending::Reset,
                                           "ERIN\xB5"
                                           "5880\r"),
                             "reset"},
                      Broken{"Drip", "PFILE.INI",
                             Answer::endless("x", std::chrono::milliseconds(100)),
                             "did not end within 1.5 seconds"},
                      Broken{"Flood", "PFILE.INI", Answer::endless(std::string(65536, 'x'), {}),
                             "larger than 1 MiB"},
                      Broken{"Garbage", "GROUPS.INI",
                             Answer::reply(std::string("\0\xff\x13\n\x80garbage", 12)),
                             "ended inside a line"}),
    [](const ::testing::TestParamInfo<Broken>& info) { return info.param.name; });

TEST(KeeperDownload, ANoServerIsTheFirstRowsError) {
    KeeperRig rig;
    rig.useServer(fake::randomLoopbackAddress());
    const auto before = snapshot(rig.dir);
    const Downloaded run = download(rig, "LOCKER");
    EXPECT_EQ(run.reply.fields, (std::vector<std::string>{"FAILED", "Connection refused", "1"}));
    EXPECT_EQ(changed(before, snapshot(rig.dir)), std::set<std::string>{});
}

// A caller that goes away part-way (the keeper's notes find nobody) stops the download; nothing
// of what arrived goes live.
TEST(KeeperDownload, ACallerGoneAwayChangesNothing) {
    KeeperRig rig;
    FakeDataServer server(answers());
    rig.useServer(server.address());
    const auto before = snapshot(rig.dir);
    const Downloaded run = download(rig, "LOCKER", [](std::size_t notes) { return notes < 20; });
    EXPECT_EQ(run.reply.fields.front(), kFailed);
    EXPECT_LT(server.requests().size(), downloadRows().size());
    EXPECT_EQ(changed(before, snapshot(rig.dir)), std::set<std::string>{});
    expectNothingStaged(rig);
}

// A system that keeps its own data files is never overwritten by a server's copy, whoever asks.
TEST(KeeperDownload, OnlyTheNetworkEditionDownloads) {
    for (const char* useServer : {"0", " 1", ""}) {
        KeeperRig rig;
        FakeDataServer server(answers());
        rig.useServer(server.address(), useServer);
        const auto before = snapshot(rig.dir);
        EXPECT_EQ(download(rig, "LOCKER").reply.fields.front(), kRefused) << useServer;
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(changed(before, snapshot(rig.dir)), std::set<std::string>{});
    }
}

}  // namespace
}  // namespace hg::keeper
