// The locker's offline login: with OfflineLogin on, once its download has failed for longer than
// OfflineAfter, the login runs against the last set a download made live whole — never a partial
// one, never files that no whole download put there — logs its lines as offline, refuses password
// changes, and keeps trying the server; the set the server sends when it answers again is
// enforced. Off (the default), the start-up restarts without end as it always did.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include "accountstore/WholeSet.h"
#include "serverlink/DownloadChain.h"
#include "tests/sentry/LockerRig.h"
#include "tests/serverlink/ScriptedServer.h"

namespace hg::testing {
namespace {

using sentry::LockerPhase;

constexpr const char* kOfflineStatus = "Working offline: the data server cannot be reached.";

template <class Condition>
bool waitFor(Condition condition, int milliseconds = 10000) {
    for (int waited = 0; waited < milliseconds && !condition(); waited += 10) QTest::qWait(10);
    return condition();
}

// A data file as the server sends it: each line ended by CR alone.
QByteArray served(std::string_view lines) {
    QByteArray bytes(lines.data(), static_cast<qsizetype>(lines.size()));
    bytes.replace("\r\n", "\r");
    return bytes.isEmpty() ? QByteArray("\r") : bytes;
}

// The rig's own accounts, as a server holds them; `disabled` is its disable.ini.
Script sampleServer(std::string disabled = "cy\r\ndee\r\n") {
    return [disabled](const QByteArray& request) {
        const std::pair<const char*, std::string> files[] = {
            {"PFILE.INI", std::string(kSamplePfile)},
            {"GROUPS.INI", std::string(kSampleGroups)},
            {"DISABLE.INI", disabled},
            {"MCPASS.INI", "dee\r\neve\r\ngus\r\n"},
            {"CPASS.INI", "ann\r\n"},
            {"WELCOME.INI", "Welcome from the server.\r\n"},
        };
        for (const auto& [name, bytes] : files) {
            if (request == QByteArray("GET\xC6") + name)
                return Answer::reply(served(bytes));
        }
        if (request.startsWith("GET\xC6") && request.endsWith(".INI"))
            return Answer::reply("\r");
        return Answer::wait();
    };
}

void setting(LockerRig& rig, const char* name, const std::string& value) {
    mdlRegistry::setKeyValue(rig.fake.registry(), RegistryRoot::LocalMachine,
                             "Software\\Hallgard Pro", name, value, mdlRegistry::REG_SZ);
}

// The clock moves on by `seconds`, and the start-up runs again after the next failure (or, once
// offline, the login dialog comes).
bool failingFor(LockerRig& rig, double seconds) {
    const auto runs = [&] { return rig.fake.desktop().events().count("screenSaver 1"); };
    rig.fake.clock().advance(seconds);
    const int before = runs();
    const bool next = waitFor([&] {
        return runs() > before || rig.visible(rig.locker.windows().ifMade<sentry::lockScreen>());
    });
    QTest::qWait(50);
    return next;
}

std::vector<std::string> setMembers() {
    std::vector<std::string> members;
    for (const serverlink::DownloadRow& row : serverlink::downloadRows())
        members.emplace_back(row.path);
    return members;
}

class OfflineLogin : public ::testing::Test {
protected:
    OfflineLogin() {
        rig.setUseServer("1");
        setting(rig, "serverIP", server.address());
    }
    // A download that ran to its end before this run: its set is live, and whole.
    void downloadedEarlier() {
        serverlink::ServerSettings settings;
        serverlink::DownloadChain chain(serverlink::Program::Locker, rig.fake.platform().sockets,
                                        rig.fake.files(), rig.fake.registry(), settings);
        bool finished = false;
        QObject::connect(&chain, &serverlink::DownloadChain::finished, [&] { finished = true; });
        ASSERT_TRUE(chain.start());
        ASSERT_TRUE(waitFor([&] { return finished; }));
        ASSERT_TRUE(checkWholeSet(rig.fake.files(), "\\data").whole);
    }
    // The server is down from the start of the run; the locker is started and fails at once.
    void startWithServerDown() {
        server.stopListening();
        ::testing::internal::CaptureStderr();
        rig.start();
        ASSERT_TRUE(waitFor([&] { return status() == "Error.  Restarting...."; }));
    }
    QString status() {
        return child<QLabel>(rig.locker.windows().get<sentry::startup>(), "lblStatus")->text();
    }
    QString message() { return child<QLabel>(rig.login(), "Label5")->text(); }
    bool offline() { return rig.visible(rig.locker.windows().ifMade<sentry::lockScreen>()); }
    std::string stderrText() { return ::testing::internal::GetCapturedStderr(); }
    // Down for longer than OfflineAfter (the default, 60 s): the login is offered offline.
    void offlineAfterAMinute() {
        downloadedEarlier();
        startWithServerDown();
        ASSERT_TRUE(failingFor(rig, 30));
        EXPECT_FALSE(offline()) << "not before OfflineAfter";
        ASSERT_TRUE(failingFor(rig, 31));
        ASSERT_TRUE(offline());
    }
    void choose(const char* group) {
        sentry::groupSelect& chooser = *rig.locker.windows().ifMade<sentry::groupSelect>();
        auto* list = child<QListWidget>(chooser, "lstGroupList");
        list->setCurrentItem(list->findItems(group, Qt::MatchExactly).front());
        child<QPushButton>(chooser, "Command1")->click();
        LockerRig::settle();
    }

    LockerRig rig;
    ScriptedServer server{sampleServer()};
};

TEST_F(OfflineLogin, DownPastOfflineAfterBobLogsInWithTheLastSetAndTheLogSaysOffline) {
    setting(rig, "OfflineLogin", "1");
    offlineAfterAMinute();
    const std::string said = stderrText();
    EXPECT_NE(said.find("working offline"), std::string::npos) << said;
    EXPECT_EQ(status(), kOfflineStatus);
    EXPECT_EQ(message(), kOfflineStatus);
    EXPECT_FALSE(rig.visible(rig.locker.windows().ifMade<sentry::startup>()));
    EXPECT_EQ(rig.locker.phase(), LockerPhase::LoggingIn);

    rig.fake.writeFile("\\logs\\locker.txt", "");
    rig.logIn("bob", "wrong");
    EXPECT_EQ(rig.beeps(), 1);
    rig.logIn("bob", "abc");
    EXPECT_EQ(rig.locker.phase(), LockerPhase::ChoosingGroup);
    EXPECT_EQ(rig.file("\\logs\\locker.txt"),
              "03-02-2000   09:06:04   - Incorrect login while computer was locked and offline."
              "  User: 'bob'.\r\n"
              "03-02-2000   09:06:04   - 'bob' successfully logged in offline.\r\n");
    choose("Zeta");
    EXPECT_EQ(rig.locker.phase(), LockerPhase::Released);
    EXPECT_EQ(rig.lifetime.ended, 0);
}

// Off by default: however long the server is down, the start-up restarts without end and no login
// dialog comes; OfflineLogin other than "1" is off too.
TEST_F(OfflineLogin, OffTheStartUpRestartsWithoutEnd) {
    for (const char* value : {"", "0", "yes"}) {
        SCOPED_TRACE(value);
        LockerRig other;
        ScriptedServer down{sampleServer()};
        other.setUseServer("1");
        setting(other, "serverIP", down.address());
        if (*value != '\0')
            setting(other, "OfflineLogin", value);
        ASSERT_TRUE(recordWholeSet(other.fake.files(), "\\data", setMembers()));
        down.stopListening();
        other.start();
        for (int restart = 0; restart < 2; ++restart) ASSERT_TRUE(failingFor(other, 3600));
        EXPECT_FALSE(other.loaded(other.locker.windows().ifMade<sentry::lockScreen>()));
        EXPECT_EQ(child<QLabel>(other.locker.windows().get<sentry::startup>(), "lblStatus")->text(),
                  "Error.  Restarting....");
        EXPECT_EQ(other.locker.phase(), LockerPhase::Downloading);
    }
}

// A set that is not the whole set a download made live is never used: the locker restarts as if
// the setting were off, and says why on stderr.
TEST_F(OfflineLogin, APartialOrChangedSetIsNeverUsed) {
    const struct {
        const char* name;
        bool recorded;  // a whole download came first
        std::function<void(LockerRig&)> leave;
        const char* why;
    } cases[] = {
        {"files no download put there", false, [](LockerRig&) {}, "no whole set"},
        {"a swap cut short while its list was written", true,
         [](LockerRig& r) {
             ASSERT_TRUE(forgetWholeSet(r.fake.files(), "\\data"));
             r.fake.writeFile("\\data\\pfile.new",
                              "ZED\xB5"
                              "5880\r\n");
             r.fake.writeFile("\\data\\newset.lst", "\\data\\pfile.ini\r\n");
         },
         "no whole set"},
        {"a member changed after the set arrived", true,
         [](LockerRig& r) { r.fake.writeFile("\\data\\disable.ini", "cy\r\n"); },
         "disable.ini was changed"},
        {"a member removed after the set arrived", true,
         [](LockerRig& r) { ASSERT_TRUE(r.fake.files().remove("\\data\\mcpass.ini")); },
         "mcpass.ini was changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LockerRig other;
        ScriptedServer down{sampleServer()};
        other.setUseServer("1");
        setting(other, "serverIP", down.address());
        setting(other, "OfflineLogin", "1");
        setting(other, "OfflineAfter", "10");
        if (c.recorded) {
            ASSERT_TRUE(recordWholeSet(other.fake.files(), "\\data", setMembers()));
        }
        c.leave(other);
        down.stopListening();
        ::testing::internal::CaptureStderr();
        other.start();
        const bool restarted = failingFor(other, 60) && failingFor(other, 60);
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(restarted);
        EXPECT_FALSE(other.loaded(other.locker.windows().ifMade<sentry::lockScreen>()));
        EXPECT_NE(said.find(c.why), std::string::npos) << said;
        EXPECT_EQ(said.find("working offline"), std::string::npos) << said;
        EXPECT_FALSE(other.fake.files().exists("\\data\\newset.lst"));
    }
}

// A swap cut short after its list was decided is finished by the next download's start: the login
// then runs offline against that finished set, never the mix.
TEST_F(OfflineLogin, ASwapCutShortIsFinishedBeforeTheSetIsUsed) {
    setting(rig, "OfflineLogin", "1");
    downloadedEarlier();
    ASSERT_TRUE(forgetWholeSet(rig.fake.files(), "\\data"));
    rig.fake.writeFile("\\data\\pfile.new",
                       "ZED\xB5"
                       "5880\r\n");
    rig.fake.writeFile("\\data\\disable.new", "\r\n");
    rig.fake.writeFile("\\data\\newset.lst", "\\data\\pfile.ini\r\n\\data\\disable.ini\r\nend\r\n");
    startWithServerDown();
    ASSERT_TRUE(failingFor(rig, 61));
    ASSERT_TRUE(offline());
    stderrText();
    rig.logIn("zed", "abc");
    EXPECT_EQ(rig.locker.phase(), LockerPhase::LoggingIn) << "zed is in no group";
    EXPECT_EQ(message(), "You do not belong to any groups.  You cannot log in.");
    rig.logIn("bob", "abc");
    EXPECT_EQ(rig.beeps(), 1) << "bob is not in the finished set's pfile.ini";
}

TEST_F(OfflineLogin, PasswordChangesAreRefusedOffline) {
    setting(rig, "OfflineLogin", "1");
    offlineAfterAMinute();
    stderrText();
    const std::string pfile = rig.file("\\data\\pfile.ini");

    // The voluntary change: ann may change hers online.
    child<QLineEdit>(rig.login(), "userName")->setText("ann");
    child<QLineEdit>(rig.login(), "password")->setText("abc");
    child<QPushButton>(rig.login(), "cmdChangePass")->click();
    LockerRig::settle();
    EXPECT_EQ(message(), "Passwords cannot be changed while working offline.");
    EXPECT_FALSE(rig.visible(rig.locker.windows().ifMade<sentry::frmCPass>()));
    EXPECT_EQ(rig.locker.phase(), LockerPhase::LoggingIn);

    // The forced change: eve must change hers first, so she cannot log in offline.
    rig.fake.writeFile("\\logs\\locker.txt", "");
    rig.logIn("eve", "abc");
    EXPECT_EQ(message(), "You must change your password first.  You cannot log in offline.");
    EXPECT_FALSE(rig.visible(rig.locker.windows().ifMade<sentry::frmMustCPass>()));
    EXPECT_TRUE(rig.visible(&rig.login()));
    EXPECT_EQ(child<QLineEdit>(rig.login(), "password")->text(), "");
    EXPECT_EQ(rig.locker.phase(), LockerPhase::LoggingIn);
    EXPECT_EQ(rig.file("\\logs\\locker.txt"), "");
    EXPECT_EQ(rig.file("\\data\\pfile.ini"), pfile);
    EXPECT_EQ(rig.file("\\data\\mcpass.ini"), "dee\r\neve\r\ngus\r\n");
}

// The server answers again: the background download makes its set live and ends offline. bob,
// disabled on the server since the last set, is at the group dialog the old set let him reach: he
// is sent back to the login, and the new set refuses him. ann's login is then an online one.
TEST_F(OfflineLogin, TheServerBackEnforcesAUserDisabledSinceTheLastSet) {
    setting(rig, "OfflineLogin", "1");
    offlineAfterAMinute();
    stderrText();
    rig.logIn("bob", "abc");
    ASSERT_EQ(rig.locker.phase(), LockerPhase::ChoosingGroup);

    rig.fake.writeFile("\\logs\\locker.txt", "");
    server.setScript(sampleServer("cy\r\ndee\r\nbob\r\n"));
    server.listenAgain();
    ASSERT_TRUE(waitFor([&] { return rig.file("\\data\\disable.ini") == "cy\r\ndee\r\nbob\r\n"; }));
    LockerRig::settle();
    EXPECT_EQ(status(), "Data files received successfully.");
    EXPECT_EQ(rig.locker.phase(), LockerPhase::LoggingIn);
    EXPECT_FALSE(rig.visible(rig.locker.windows().ifMade<sentry::groupSelect>()));
    EXPECT_EQ(message(), "The data server answers again.  Please log in again.");
    EXPECT_TRUE(checkWholeSet(rig.fake.files(), "\\data").whole);

    rig.logIn("bob", "abc");
    EXPECT_EQ(message(), "Your account has been disabled.  Please contact an administrator.");
    rig.login().onTimer1Tick();
    EXPECT_EQ(message(), "Welcome from the server.");
    rig.logIn("ann", "abc");
    EXPECT_EQ(rig.locker.phase(), LockerPhase::Released);
    EXPECT_EQ(rig.file("\\logs\\locker.txt"),
              "03-02-2000   09:06:04   - 'ann' successfully logged in.\r\n");
}

// Released ends the background download: a set that arrives later does not end the session.
TEST_F(OfflineLogin, ALoginReleasedOfflineStopsTryingTheServer) {
    setting(rig, "OfflineLogin", "1");
    setting(rig, "OfflineAfter", "5");
    downloadedEarlier();
    startWithServerDown();
    ASSERT_TRUE(failingFor(rig, 6));
    ASSERT_TRUE(offline());
    stderrText();
    rig.logIn("ann", "abc");
    ASSERT_EQ(rig.locker.phase(), LockerPhase::Released);
    const int connections = server.connections();
    server.listenAgain();
    QTest::qWait(6000);
    EXPECT_EQ(server.connections(), connections);
    EXPECT_EQ(rig.locker.phase(), LockerPhase::Released);
}

}  // namespace
}  // namespace hg::testing
