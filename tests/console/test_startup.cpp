// The console's start: the edition, the command line, prog.ini, Continue with delete.ini, and the
// start-up window's close box and help.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

#include "accountstore/mdlRegistry.h"
#include "tests/console/ConsoleRig.h"
#include "tests/serverlink/ScriptedServer.h"

namespace hg::testing {
namespace {

using console::Main;
using console::startup;
using console::startUpPassForm;

void setUseServer(ConsoleRig& rig, std::string_view value) {
    mdlRegistry::createKey(rig.fake.registry(), RegistryRoot::LocalMachine,
                           "Software\\Hallgard Pro");
    mdlRegistry::setKeyValue(rig.fake.registry(), RegistryRoot::LocalMachine,
                             "Software\\Hallgard Pro", "useServer", value, mdlRegistry::REG_SZ);
}

struct StartCase {
    const char* what;
    const char* commandLine = "";
    std::function<void(ConsoleRig&)> setUp = [](ConsoleRig&) {};
    bool startupShown = false;
    bool loginShown = false;
    bool ended = false;
    bool wardenStarted = false;
    std::optional<int> askPassword = std::nullopt;
    int messages = 0;
};

TEST(ConsoleStartTest, CommandLineAndProgIniDecideWhatComesUp) {
    const auto prog = [](const char* bytes) {
        return [bytes](ConsoleRig& rig) { rig.fake.writeFile("\\data\\prog.ini", bytes); };
    };
    const std::vector<StartCase> cases = {
        {.what = "2 then 1 asks for a login",
         .setUp = prog("2\r\n1\r\n"),
         .loginShown = true,
         .askPassword = 1},
        {.what = "an empty first line is 0: Continue",
         .setUp = prog("\r\n1\r\n"),
         .startupShown = true,
         .askPassword = 0},
        {.what = "only 2 leaves the flag unset: Continue",
         .setUp = prog("2\r\n"),
         .startupShown = true},
        {.what = "/s starts hgwarden and shows nothing",
         .commandLine = "/s",
         .ended = true,
         .wardenStarted = true},
        {.what = "/N starts hgwarden and ends",
         .commandLine = "/N",
         .ended = true,
         .wardenStarted = true},
        {.what = "/N without an installed hgwarden ends all the same",
         .commandLine = "/N",
         .setUp = [](ConsoleRig& rig) { rig.fake.processes().setStartSucceeds(false); },
         .ended = true,
         .wardenStarted = true},
        {.what = "/S followed by a word is a normal start",
         .commandLine = "/S x",
         .startupShown = true,
         .askPassword = 0},
        {.what = "useServer 0 is stand-alone",
         .setUp = [](ConsoleRig& rig) { setUseServer(rig, "0"); },
         .startupShown = true,
         .askPassword = 0},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleRig rig(c.commandLine);
        c.setUp(rig);
        rig.start();
        EXPECT_EQ(rig.shown<startup>(), c.startupShown);
        EXPECT_EQ(rig.shown<startUpPassForm>(), c.loginShown);
        EXPECT_FALSE(rig.shown<Main>());
        EXPECT_EQ(rig.ended(), c.ended);
        const auto& started = rig.fake.processes().started();
        if (c.wardenStarted) {
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0].commandLine, rig.appDir() + "\\hgwarden.exe");
            EXPECT_EQ(started[0].show, ShowState::Normal);
        } else {
            EXPECT_TRUE(started.empty());
        }
        if (!c.ended) {
            EXPECT_EQ(rig.state.askPassword, c.askPassword);
        }
        EXPECT_EQ(rig.messages().size(), 0u);
        EXPECT_EQ(rig.adminLog(), "");
    }
}

TEST(ConsoleStartTest, MissingProgIniIsRecreatedAskingForALoginAndTheConsoleEnds) {
    ConsoleRig rig;
    ASSERT_TRUE(rig.fake.files().remove("\\data\\prog.ini").ok());
    rig.start();
    EXPECT_EQ(rig.messages(),
              std::vector<std::string>{"Hallgard Pro: A required file, " + rig.appDir() +
                                       "/data/prog.ini, is missing.  Click OK to create a new file "
                                       "and exit the program."});
    EXPECT_EQ(rig.fake.dialogs().messageBoxes()[0].icon, MessageIcon::Exclamation);
    EXPECT_EQ(rig.file("\\data\\prog.ini"), " 1 \r\n");
    EXPECT_TRUE(rig.ended());
    EXPECT_FALSE(rig.shown<startup>());
}

TEST(ConsoleStartTest, ProgIniThatCannotBeCreatedIsNotClaimedAndTheConsoleEnds) {
    ConsoleRig rig;
    ASSERT_TRUE(rig.fake.files().remove("\\data\\prog.ini").ok());
    rig.failing.fail(fake::FailingFiles::Operation::WriteAll, "\\data\\prog.ini");
    rig.start();
    ASSERT_EQ(rig.messages().size(), 2u);
    EXPECT_NE(rig.messages()[1].find("PROG.INI Error: The file " + rig.appDir() +
                                     "/data/prog.ini could not be written"),
              std::string::npos);
    EXPECT_EQ(rig.file("\\data\\prog.ini"), "<missing>");
    EXPECT_TRUE(rig.ended());
}

TEST(ConsoleStartTest, UnreadableProgIniIsNamedAndNothingIsWritten) {
    ConsoleRig rig;
    ASSERT_TRUE(rig.fake.files().remove("\\data\\prog.ini").ok());
    ASSERT_EQ(::mkdir((rig.appDir() + "/data/prog.ini").c_str(), 0700), 0);
    rig.start();
    ASSERT_EQ(rig.messages().size(), 1u);
    EXPECT_NE(rig.messages()[0].find(rig.appDir() + "/data/prog.ini"), std::string::npos);
    EXPECT_TRUE(rig.ended());
    EXPECT_FALSE(rig.shown<startup>());
}

// Until its download is done the network edition reads no data file: prog.ini is not even missed.
TEST(ConsoleStartTest, NetworkEditionKeepsContinueDisabledAndReadsNothingBeforeItsDownload) {
    for (const char* value : {"1", " 01 "}) {
        SCOPED_TRACE(value);
        ConsoleRig rig;
        ScriptedServer silent([](const QByteArray&) { return Answer::wait(); });
        setUseServer(rig, value);
        mdlRegistry::setKeyValue(rig.fake.registry(), RegistryRoot::LocalMachine,
                                 "Software\\Hallgard Pro", "serverIP", silent.address(),
                                 mdlRegistry::REG_SZ);
        ASSERT_TRUE(rig.fake.files().remove("\\data\\prog.ini").ok());
        rig.console.start();
        startup& window = rig.windows().get<startup>();
        // The status keeps its text until the first connection is made.
        EXPECT_EQ(ConsoleRig::control<QLabel>(window, "lblStatus")->text(), "Hallgard Pro");
        rig.settle();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(ConsoleRig::control<QPushButton>(window, "Command3d1")->isEnabled());
        EXPECT_EQ(ConsoleRig::control<QLabel>(window, "Label2")->text(),
                  "Administration - Network Edition");
        QTest::qWait(100);
        EXPECT_EQ(silent.connections(), 1);
        EXPECT_TRUE(rig.messages().empty());
        EXPECT_EQ(rig.file("\\data\\prog.ini"), "<missing>");
        EXPECT_FALSE(rig.ended());
    }
}

TEST(ConsoleStartTest, ContinueLogsTheOpeningAndShowsTheMainWindow) {
    ConsoleRig rig;
    rig.fake.writeFile("\\data\\delete.ini", " 0 \r\n1\r\n");
    rig.start();
    // Enter presses Continue, the default button.
    QTest::keyClick(&rig.windows().get<startup>(), Qt::Key_Return);
    ConsoleRig::settle();
    EXPECT_EQ(rig.adminLog(), logged("   - Administration software opened successfully."));
    EXPECT_FALSE(rig.shown<startup>());
    EXPECT_TRUE(rig.shown<Main>());
    EXPECT_TRUE(rig.mainWindow().isEnabled());
    EXPECT_EQ(rig.state.confirmDelete, " 0 ");
    EXPECT_TRUE(rig.messages().empty());
}

TEST(ConsoleStartTest, ContinueRecreatesAMissingDeleteIniAskingFirst) {
    ConsoleRig rig;
    ASSERT_TRUE(rig.fake.files().remove("\\data\\delete.ini").ok());
    rig.startToMain();
    EXPECT_EQ(rig.messages(),
              std::vector<std::string>{"Hallgard Pro: A required file, " + rig.appDir() +
                                       "/data/delete.ini, is missing.  Click OK to create a new "
                                       "file and try to continue."});
    EXPECT_EQ(rig.file("\\data\\delete.ini"), " 1 \r\n");
    EXPECT_EQ(rig.state.confirmDelete, " 1 ");
    EXPECT_TRUE(rig.shown<Main>());
    EXPECT_FALSE(rig.ended());
}

TEST(ConsoleStartTest, ContinueWhoseLogLineCannotBeWrittenSaysSoAndGoesOn) {
    ConsoleRig rig;
    rig.failing.fail(fake::FailingFiles::Operation::Append, "");
    rig.startToMain();
    ASSERT_EQ(rig.messages().size(), 1u);
    EXPECT_NE(rig.messages()[0].find(rig.appDir() + "/logs/admin.txt could not be written"),
              std::string::npos);
    EXPECT_TRUE(rig.shown<Main>());
}

TEST(ConsoleStartTest, ClosingTheShownStartupWindowQuitsHelpAndEnds) {
    ConsoleRig rig;
    rig.start();
    startup& window = rig.windows().get<startup>();
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(rig.fake.dialogs().helpContexts(), std::vector<int>{10});
    window.close();
    EXPECT_EQ(rig.fake.dialogs().quitHelpCount(), 1);
    EXPECT_TRUE(rig.ended());
}

}  // namespace
}  // namespace hg::testing
