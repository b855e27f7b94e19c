// The console's start-up in the network edition: the ten files first, then the start-up checks on
// what arrived; the watchdog asking again; errors that restart the download, the counted ones
// leading to the question about the server's address; a reply that is not whole is such an error
// and changes no file.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPushButton>
#include <QTimer>

#include <chrono>

#include "tests/console/NetworkConsole.h"

namespace hg::testing {
namespace {

using console::Main;
using console::startup;
using console::startUpPassForm;

QPushButton* continueButton(ConsoleRig& rig) {
    return ConsoleRig::control<QPushButton>(rig.windows().get<startup>(), "Command3d1");
}

TEST(ConsoleNetworkStartup, TheChecksRunOnTheFilesThatArrived) {
    const struct {
        const char* name;
        QByteArray prog;
        bool loginShown;
    } cases[] = {
        {"prog.ini 0: Continue", " 0 \r", false},
        {"prog.ini 1: the login", " 1 \r", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleRig rig;
        rig.fake.writeFile("\\data\\prog.ini", c.loginShown ? " 0 \r\n" : " 1 \r\n");
        ScriptedServer server([&](const QByteArray& r) { return serverFiles(r, c.prog); });
        pointAt(rig, server.address());
        rig.start();
        startup& window = rig.windows().get<startup>();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(continueButton(rig)->isEnabled());
        auto* label2 = ConsoleRig::control<QLabel>(window, "Label2");
        EXPECT_EQ(label2->text(), "Administration - Network Edition");
        // On one line, whatever face stands in for Times New Roman.
        EXPECT_LE(QFontMetrics(label2->font()).horizontalAdvance(label2->text()), label2->width());

        ASSERT_TRUE(waitFor([&] { return continueButton(rig)->isEnabled(); }));
        EXPECT_EQ(requestsInOrder(server), kConsoleRequests);
        EXPECT_EQ(startupStatus(rig), "Data files received successfully.");
        EXPECT_EQ(rig.file("\\data\\usernams.ini"), "zed\r\n");
        EXPECT_EQ(rig.shown<startUpPassForm>(), c.loginShown);
        EXPECT_EQ(window.isVisible(), !c.loginShown);
        EXPECT_TRUE(rig.messages().empty());
        EXPECT_FALSE(rig.ended());
        if (!c.loginShown) {
            rig.pressContinue();
            ASSERT_TRUE(rig.shown<Main>());
            auto* users = ConsoleRig::control<QListWidget>(rig.mainWindow(), "userList");
            ASSERT_EQ(users->count(), 1);
            EXPECT_EQ(users->item(0)->text(), "zed");
        }
    }
}

// The start-up window's watchdog runs in both editions; in the network edition a request that had
// no data by its next tick is asked again on a fresh connection.
TEST(ConsoleNetworkStartup, TheWatchdogAsksAgainARequestThatHadNoData) {
    ConsoleRig standAlone;
    standAlone.start();
    auto* timer = standAlone.windows().get<startup>().findChild<QTimer*>("tmrCheckStats");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);

    ConsoleRig rig;
    int pfileAsked = 0;
    ScriptedServer server([&](const QByteArray& r) {
        if (r == "GET\xC6PFILE.INI" && ++pfileAsked == 1)
            return Answer::wait();  // holds the first one silently
        return serverFiles(r);
    });
    pointAt(rig, server.address());
    rig.start();
    ASSERT_TRUE(waitFor([&] { return continueButton(rig)->isEnabled(); }));
    EXPECT_GE(pfileAsked, 2);
    EXPECT_EQ(requestsInOrder(server), kConsoleRequests);
    EXPECT_EQ(rig.file("\\data\\pfile.ini"),
              "ZED\xB5"
              "5880\r\n");
}

// CPASS.INI's connection is not counted: it restarts the download from GROUPS.INI however often.
TEST(ConsoleNetworkStartup, AnUncountedErrorRestartsFromTheFirstFileWithoutAsking) {
    ConsoleRig rig;
    FlakyServer flaky(
        "GET\xC6"
        "APREFS.INI",
        5);
    pointAt(rig, flaky.server.address());
    rig.start();
    for (int i = 0; i < 5; ++i) failOnce(rig, flaky);
    ASSERT_TRUE(waitFor([&] { return continueButton(rig)->isEnabled(); }));
    EXPECT_TRUE(rig.messages().empty());
    EXPECT_FALSE(rig.ended());
    // Each attempt began again with GROUPS.INI.
    QList<QByteArray> expected;
    for (int attempt = 0; attempt < 5; ++attempt) expected << kConsoleRequests.mid(0, 2);
    expected << kConsoleRequests;
    EXPECT_EQ(requestsInOrder(flaky.server), expected);
}

TEST(ConsoleNetworkStartup, TheFourthCountedErrorAsksAboutTheAddressAndEnds) {
    const struct {
        const char* name;
        MessageAnswer answer;
        bool relinkStarted;
    } cases[] = {
        {"Yes starts hgrelink", MessageAnswer::Yes, true},
        {"No only ends", MessageAnswer::No, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleRig rig;
        // APREFS.INI's connection, a counted one, is refused every time.
        FlakyServer flaky("GET\xC6GROUPS.INI", 100);
        pointAt(rig, flaky.server.address());
        rig.fake.dialogs().queueAnswer(c.answer);
        rig.start();
        for (int i = 0; i < 3; ++i) failOnce(rig, flaky);
        ASSERT_TRUE(waitFor([&] { return rig.ended(); }));
        EXPECT_EQ(rig.messages(),
                  std::vector<std::string>{
                      "Hallgard Pro: Errors occured while communicating with the Hallgard Pro "
                      "Server.  Do you want to change the server address?"});
        const auto& box = rig.fake.dialogs().messageBoxes().front();
        EXPECT_EQ(box.icon, MessageIcon::Critical);
        EXPECT_EQ(box.buttons, MessageButtons::YesNo);
        EXPECT_EQ(box.defaultAnswer, MessageAnswer::No);
        const auto& started = rig.fake.processes().started();
        ASSERT_EQ(started.size(), c.relinkStarted ? 1u : 0u);
        if (c.relinkStarted) {
            EXPECT_EQ(started[0].commandLine, "\\hgrelink.exe");
            EXPECT_EQ(started[0].show, ShowState::Minimized);
        }
        EXPECT_FALSE(continueButton(rig)->isEnabled());
    }
}

// prog.ini says 1 here and on the server. A PROG.INI that pauses, is cut after half a line or is
// reset is no file: the download starts again (row 8 does not count) and the local files stay as
// they were, so the console never opens without asking for an administrator's password.
TEST(ConsoleNetworkStartup, AReplyThatIsNotWholeRestartsAndChangesNoFile) {
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        Answer fault;
        const char* status;
    } cases[] = {
        {"a pause inside the reply", Answer::paused(" ", milliseconds(1200), "1 \r"),
         "The server sent nothing for 0.5 seconds.  Restarting...."},
        {"a close after half a line", Answer::reply(" 1 \r 0"),
         "The server's reply ended inside a line.  Restarting...."},
        {"a reset after the line", Answer::reset(" 0 \r"),
         "Connection reset by peer.  Restarting...."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleRig rig;
        rig.state.server.replyBounds = {milliseconds(500), milliseconds(1500)};
        rig.fake.writeFile("\\data\\prog.ini", " 1 \r\n");
        const std::string groups = rig.file("\\data\\groups.ini");
        const std::string users = rig.file("\\data\\usernams.ini");
        int progAsked = 0;
        ScriptedServer server([&](const QByteArray& r) {
            if (r == "GET\xC6PROG.INI" && ++progAsked == 1)
                return c.fault;
            return serverFiles(r, " 1 \r");
        });
        pointAt(rig, server.address());
        rig.start();
        ASSERT_TRUE(waitFor([&] { return startupStatus(rig) == c.status; }))
            << startupStatus(rig).toStdString();
        EXPECT_EQ(rig.file("\\data\\prog.ini"), " 1 \r\n");
        EXPECT_EQ(rig.file("\\data\\groups.ini"), groups) << "row 1 became live";
        EXPECT_EQ(rig.file("\\data\\usernams.ini"), users);
        EXPECT_FALSE(rig.shown<Main>());
        EXPECT_FALSE(rig.shown<startUpPassForm>());

        ASSERT_TRUE(waitFor([&] { return rig.shown<startUpPassForm>(); }));
        EXPECT_GE(progAsked, 2) << "the watchdog may ask again before an answer";
        EXPECT_FALSE(rig.shown<Main>());
        EXPECT_EQ(rig.file("\\data\\usernams.ini"), "zed\r\n");
        EXPECT_TRUE(rig.messages().empty());
        EXPECT_FALSE(rig.ended());
    }
}

}  // namespace
}  // namespace hg::testing
