// The locker's start-up in the network edition: the data files come first, then the login dialog;
// an error restarts the start-up; a reply that is not whole is such an error and changes no file;
// no server address ends the locker.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <chrono>

#include "serverlink/DownloadChain.h"
#include "tests/sentry/LockerRig.h"
#include "tests/serverlink/ScriptedServer.h"

namespace hg::testing {
namespace {

void pointAt(LockerRig& rig, const std::string& address) {
    rig.setUseServer("1");
    mdlRegistry::setKeyValue(rig.fake.registry(), RegistryRoot::LocalMachine,
                             "Software\\Hallgard Pro", "serverIP", address, mdlRegistry::REG_SZ);
}

QString statusOf(LockerRig& rig) {
    return child<QLabel>(rig.locker.windows().get<sentry::startup>(), "lblStatus")->text();
}

template <class Condition>
bool waitFor(Condition condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) QTest::qWait(10);
    return condition();
}

// Every file as the server has it: pfile.ini gains zed (password abc).
Answer serverFiles(const QByteArray& request) {
    if (request == "GET\xC6PFILE.INI")
        return Answer::reply(
            "ANN\xB5"
            "5880\rZED\xB5"
            "5880\r");
    if (request == "GET\xC6GROUPS.INI")
        return Answer::reply("\xC6GROUP\xC6Lab\rUSER\xC6zed\r~END~\r");
    if (request == "GET\xC6WELCOME.INI")
        return Answer::reply("From the server.\r");
    if (request.startsWith("GET\xC6") && request.endsWith(".INI"))
        return Answer::reply("\r");
    return Answer::wait();
}

TEST(NetworkStartup, TheLoginDialogComesAfterTheLastFile) {
    LockerRig rig;
    ScriptedServer server(serverFiles);
    pointAt(rig, server.address());
    rig.start();
    EXPECT_FALSE(rig.loaded(rig.locker.windows().ifMade<sentry::lockScreen>()));
    ASSERT_TRUE(
        waitFor([&] { return rig.loaded(rig.locker.windows().ifMade<sentry::lockScreen>()); }));
    EXPECT_EQ(server.connections(), 11);
    EXPECT_EQ(statusOf(rig), "Data files received successfully.");
    EXPECT_FALSE(rig.visible(rig.locker.windows().ifMade<sentry::startup>()));
    EXPECT_TRUE(rig.visible(&rig.login()));
    EXPECT_EQ(rig.fake.readFile("\\data\\pfile.ini"),
              "ANN\xB5"
              "5880\r\nZED\xB5"
              "5880\r\n");
    EXPECT_EQ(rig.fake.readFile("\\data\\welcome.ini"), "From the server.\r\n");
}

TEST(NetworkStartup, AnErrorRestartsTheStartUp) {
    LockerRig rig;
    ScriptedServer* at = nullptr;
    bool failOnce = true;
    ScriptedServer server([&](const QByteArray& request) {
        if (request ==
                "GET\xC6"
                "APREFS.INI" &&
            failOnce)
            at->stopListening();  // CPASS.INI finds nobody
        return serverFiles(request);
    });
    at = &server;
    pointAt(rig, server.address());
    rig.start();
    ASSERT_TRUE(waitFor([&] { return statusOf(rig) == "Error.  Restarting...."; }));
    EXPECT_FALSE(rig.loaded(rig.locker.windows().ifMade<sentry::lockScreen>()));
    EXPECT_TRUE(rig.fake.desktop().screenSaverRunning());

    // The server is back: the start-up runs again from the first file and reaches the login.
    failOnce = false;
    server.listenAgain();
    ASSERT_TRUE(
        waitFor([&] { return rig.loaded(rig.locker.windows().ifMade<sentry::lockScreen>()); }));
    EXPECT_EQ(server.received().front(), "GET\xC6GROUPS.INI");
    EXPECT_GE(server.connections(), 2 + 11);
    EXPECT_EQ(server.received()[2], "GET\xC6GROUPS.INI");
    EXPECT_EQ(rig.lifetime.ended, 0);
}

// bob is disabled on the server. A DISABLE.INI that pauses, is cut after half a line or is reset
// is no file: the start-up runs again, the local files stay as they were (rows 1 to 4, received
// before it, included), and the login dialog comes only with a whole set — never with a
// half-received disable.ini that would let bob in.
TEST(NetworkStartup, AReplyThatIsNotWholeRestartsAndChangesNoFile) {
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        Answer fault;
    } cases[] = {
        {"a pause inside the reply", Answer::paused("bo", milliseconds(1200), "b\r")},
        {"a close after half a line", Answer::reply("bob\rcy")},
        {"a reset after the lines", Answer::reset("bob\r")},
        {"a reply that never ends", Answer::drip("x", milliseconds(100))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LockerRig rig;
        rig.state.server.replyBounds = {milliseconds(500), milliseconds(1500)};
        const std::string pfile = rig.file("\\data\\pfile.ini");
        const std::string groups = rig.file("\\data\\groups.ini");
        const std::string disabled = rig.file("\\data\\disable.ini");
        int disableAsked = 0;
        ScriptedServer server([&](const QByteArray& request) {
            if (request ==
                "GET\xC6"
                "DISABLE.INI")
                return ++disableAsked == 1 ? c.fault : Answer::reply("bob\r");
            return serverFiles(request);
        });
        pointAt(rig, server.address());
        rig.start();
        ASSERT_TRUE(waitFor([&] { return statusOf(rig) == "Error.  Restarting...."; }));
        EXPECT_FALSE(rig.loaded(rig.locker.windows().ifMade<sentry::lockScreen>()));
        EXPECT_EQ(rig.file("\\data\\pfile.ini"), pfile);
        EXPECT_EQ(rig.file("\\data\\groups.ini"), groups);
        EXPECT_EQ(rig.file("\\data\\disable.ini"), disabled);

        ASSERT_TRUE(
            waitFor([&] { return rig.loaded(rig.locker.windows().ifMade<sentry::lockScreen>()); }));
        EXPECT_EQ(disableAsked, 2);
        EXPECT_EQ(rig.file("\\data\\disable.ini"), "bob\r\n");
        EXPECT_EQ(rig.file("\\data\\pfile.ini"),
                  "ANN\xB5"
                  "5880\r\nZED\xB5"
                  "5880\r\n");
    }
}

TEST(NetworkStartup, NoServerAddressEndsTheLocker) {
    LockerRig rig;
    rig.setUseServer("1");
    rig.start();
    EXPECT_EQ(rig.lifetime.ended, 1);
    EXPECT_FALSE(rig.loaded(rig.locker.windows().ifMade<sentry::lockScreen>()));
}

}  // namespace
}  // namespace hg::testing
