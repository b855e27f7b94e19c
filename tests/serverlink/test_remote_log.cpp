// The logs window's remote operations: Update fetches the server's locker log, Clear empties it;
// a reply counts only when the server has ended it in order, within the bounds.
#include "serverlink/RemoteLog.h"

#include <gtest/gtest.h>

#include "tests/serverlink/LinkRig.h"
#include "tests/serverlink/ScriptedServer.h"

namespace hg::testing {
namespace {

using serverlink::RemoteLog;

// Builds a test harness for RemoteLog. Members initialise in declaration order, so the rig and the
// scripted server exist before the log is built on the rig's sockets, files and settings. The
// log's status texts and failed signal are recorded from the start.
struct Logs {
    explicit Logs(Script script, const wire::ReplyBounds& bounds = {})
        : rig(bounds),
          server(std::move(script)),
          log(rig.fake.platform().sockets, rig.fake.files(), rig.settings),
          statuses(log),
          failed(&log, &RemoteLog::failed) {
        // The server listens on a loopback address of its own, so serverIP is pointed at it only
        // once the server member is constructed.
        rig.setServerIP(server.address());
    }
    LinkRig rig;
    ScriptedServer server;
    RemoteLog log;
    StatusLog statuses;
    QSignalSpy failed;
};

// The local log's earlier content is replaced, not kept or appended. Each CR in the reply ends a
// line written with CR LF: "…- a\r…- b\r" becomes "…- a\r\n…- b\r\n".
TEST(RemoteLog, UpdateReplacesTheWholeLocalLog) {
    Logs l([](const QByteArray& request) {
        return request == "GET\xC6LOCKER.TXT"
                   ? Answer::reply("03-09-2024   08:00:00   - a\r03-09-2024   08:01:00   - b\r")
                   : Answer::wait();
    });
    l.rig.fake.writeFile("\\logs\\locker.txt", "written here since\r\n");
    l.log.fetch();
    // Three texts in all: waiting, receiving, and the success text.
    ASSERT_TRUE(waitFor([&] { return l.statuses.texts.size() == 3; }));
    EXPECT_EQ(l.statuses.texts,
              (QStringList{"Connected.  Waiting for data....(logs)", "Getting Data...",
                           "Successfully transfered the log files."}));
    EXPECT_EQ(l.rig.file("\\logs\\locker.txt"),
              "03-09-2024   08:00:00   - a\r\n03-09-2024   08:01:00   - b\r\n");
}

// Clear counts as done only when the whole reply is the single byte "1". "1x" and "0" both give
// "Cannot clear logs.", and the local log is untouched either way.
TEST(RemoteLog, ClearSucceedsOnExactlyOne) {
    const struct {
        const char* name;
        QByteArray reply;
        const char* status;
    } cases[] = {
        {"one", "1", "Log files cleared."},
        {"one and more", "1x", "Cannot clear logs."},
        {"zero", "0", "Cannot clear logs."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Logs l([&](const QByteArray& request) {
            return request == "KILL\xC6LOCKER.TXT" ? Answer::reply(c.reply) : Answer::wait();
        });
        l.rig.fake.writeFile("\\logs\\locker.txt", "kept\r\n");
        l.log.clear();
        ASSERT_TRUE(waitFor([&] { return l.statuses.texts.size() == 3; }));
        // Clear's texts differ from Update's: four dots after "Connected" and after "Getting
        // Data".
        EXPECT_EQ(l.statuses.texts, (QStringList{"Connected....", "Getting Data....", c.status}));
        EXPECT_EQ(l.rig.file("\\logs\\locker.txt"), "kept\r\n");  // nothing changes locally
    }
}

// A close with no reply at all is not an error. The 300 ms pause gives a late text or failure the
// chance to show up before both are checked.
TEST(RemoteLog, ACloseWithoutReplyKeepsTheLastTextAndAnErrorIsReported) {
    Logs l([](const QByteArray&) { return Answer::close(); });
    l.log.clear();
    ASSERT_TRUE(waitFor([&] { return l.server.connections() == 1; }));
    QTest::qWait(300);
    EXPECT_EQ(l.statuses.texts, QStringList{"Connected...."});
    EXPECT_EQ(l.failed.count(), 0);

    // With nobody listening, the connect itself fails, and that is reported through failed with a
    // non-empty description.
    l.server.stopListening();
    l.log.fetch();
    ASSERT_TRUE(waitFor([&] { return l.failed.count() == 1; }));
    EXPECT_FALSE(l.failed.front().at(0).toString().isEmpty());
}

// A reply that is not whole, or that breaks a bound, is a (counted) error; the local log stays.
TEST(RemoteLog, AReplyThatIsNotWholeIsAnErrorAndTheLocalLogStays) {
    // The size bound keeps its default; only the silence bound (0.5 s) and the total bound (1.5 s)
    // are shortened.
    const wire::ReplyBounds quick{std::chrono::milliseconds(500), std::chrono::milliseconds(1500)};
    const struct {
        const char* name;
        bool update;  // else Clear
        Answer answer;
        const char* error;
    } cases[] = {
        {"update cut inside a line", true, Answer::reply("03-09-2024   08:00:00   - a\r03-09"),
         "inside a line"},
        {"update with a long pause", true,
         Answer::paused("03-09", std::chrono::milliseconds(1200), "-2024\r"), "sent nothing"},
        {"update reset", true, Answer::reset("03-09-2024   08:00:00   - a\r"), "reset"},
        {"clear answered but never ended", false, {Answer::Kind::ReplyOpen, {"1"}}, "sent nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Logs l(
            [&](const QByteArray& request) {
                // Matches both "GET" and "KILL" requests for the log, so one script serves Update
                // and Clear cases alike.
                return request.endsWith("LOCKER.TXT") ? c.answer : Answer::wait();
            },
            quick);
        l.rig.fake.writeFile("\\logs\\locker.txt", "kept\r\n");
        c.update ? l.log.fetch() : l.log.clear();
        ASSERT_TRUE(waitFor([&] { return l.failed.count() == 1; }));
        // The "clear answered but never ended" case sends "1" but keeps the connection open. A
        // correct answer still counts only once the server ends it, so the silence bound reports
        // it.
        EXPECT_TRUE(l.failed.front().at(0).toString().contains(c.error, Qt::CaseInsensitive))
            << l.failed.front().at(0).toString().toStdString();
        EXPECT_EQ(l.rig.file("\\logs\\locker.txt"), "kept\r\n");
        // Neither success text may appear for a failed reply.
        EXPECT_FALSE(l.statuses.texts.contains("Successfully transfered the log files."));
        EXPECT_FALSE(l.statuses.texts.contains("Log files cleared."));
    }
}

}  // namespace
}  // namespace hg::testing
