// The two readings of useServer, the stored values, the offline login's settings, the server
// address check, the counted errors and the question they lead to, and the received-file writer.
#include "serverlink/ServerSettings.h"

#include <gtest/gtest.h>

#include "platform/fake/core/FailingFiles.h"
#include "serverlink/ReceivedFile.h"
#include "serverlink/ServerErrors.h"
#include "tests/serverlink/LinkRig.h"

namespace hg::testing {
namespace {

using namespace serverlink;

TEST(UseServer, TheConsoleAndTheLockerReadItDifferently) {
    const struct {
        const char* name;
        std::optional<std::string> value;
        ConsoleEdition console;
        bool locker;
    } cases[] = {
        {"one", "1", ConsoleEdition::Network, true},
        {"one after a space", " 1", ConsoleEdition::Network, false},
        {"leading zero", "01", ConsoleEdition::Network, false},
        {"spaces around", " 1 ", ConsoleEdition::Network, false},
        {"one with a fraction", "1.0", ConsoleEdition::Network, false},
        {"zero", "0", ConsoleEdition::StandAloneZero, false},
        {"two", "2", ConsoleEdition::StandAlone, false},
        {"empty", "", ConsoleEdition::StandAlone, false},
        {"missing", std::nullopt, ConsoleEdition::StandAlone, false},
        {"a word", "yes", ConsoleEdition::StandAlone, false},
        {"one and a word", "1x", ConsoleEdition::StandAlone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(consoleEditionOf(c.value), c.console);
        EXPECT_EQ(lockerUsesServer(c.value.value_or("")), c.locker);
    }
}

TEST(UseServer, OnlyStringValuesAreRead) {
    LinkRig rig;
    EXPECT_EQ(readSetting(rig.fake.registry(), kUseServer), std::nullopt);
    mdlRegistry::createKey(rig.fake.registry(), mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey);
    mdlRegistry::setKeyValue(rig.fake.registry(), mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey,
                             kUseServer, "1", mdlRegistry::REG_DWORD);
    EXPECT_EQ(readSetting(rig.fake.registry(), kUseServer), std::nullopt);
    mdlRegistry::setKeyValue(rig.fake.registry(), mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey,
                             kUseServer, "", mdlRegistry::REG_SZ);
    EXPECT_EQ(readSetting(rig.fake.registry(), kUseServer), "");
}

TEST(OfflineSettingsTest, OffUnlessOneAndAfterAMinuteUnlessANumberOfSeconds) {
    const struct {
        const char* name;
        std::optional<std::string> login;
        std::optional<std::pair<std::string, int>> after;  // data text and type
        bool enabled;
        double seconds;
        bool problem;
    } cases[] = {
        {"nothing set", std::nullopt, std::nullopt, false, 60, false},
        {"on, after the default", "1", std::nullopt, true, 60, false},
        {"on as a number", "1", std::nullopt, true, 60, false},
        {"anything else is off", "yes", std::pair{"10", mdlRegistry::REG_SZ}, false, 10, false},
        {"seconds as text", "1", std::pair{" 120 ", mdlRegistry::REG_SZ}, true, 120, false},
        {"seconds as a number", "1", std::pair{"300", mdlRegistry::REG_DWORD}, true, 300, false},
        {"no wait at all", "1", std::pair{"0", mdlRegistry::REG_SZ}, true, 0, false},
        {"a word", "1", std::pair{"soon", mdlRegistry::REG_SZ}, true, 60, true},
        {"negative", "1", std::pair{"-5", mdlRegistry::REG_SZ}, true, 60, true},
        {"empty", "1", std::pair{"", mdlRegistry::REG_SZ}, true, 60, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig;
        HiveStore& hive = rig.fake.registry();
        mdlRegistry::createKey(hive, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey);
        if (c.login)
            mdlRegistry::setKeyValue(
                hive, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey, kOfflineLogin, *c.login,
                std::string_view(c.name) == "on as a number" ? mdlRegistry::REG_DWORD
                                                             : mdlRegistry::REG_SZ);
        if (c.after)
            mdlRegistry::setKeyValue(hive, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey,
                                     kOfflineAfter, c.after->first, c.after->second);
        const OfflineSettings settings = readOfflineSettings(hive);
        EXPECT_EQ(settings.enabled, c.enabled);
        EXPECT_EQ(settings.afterSeconds, c.seconds);
        EXPECT_EQ(!settings.problem.empty(), c.problem) << settings.problem;
    }
}

TEST(ServerAddress, HostNamesAndAddressesAreAcceptedAndMalformedOnesRefused) {
    for (const char* good : {"127.0.0.1", "192.168.1.10", "dataserver", "data-1.lab.example",
                             "data.lab.example.", "::1", "2001:db8::7"}) {
        EXPECT_EQ(serverAddressProblem(good), std::nullopt) << good;
    }
    for (const char* bad : {"", " ", "192.168.1", "300.1.1.1", "1.2.3.4.5", "-lab", "lab-", "a..b",
                            "lab example", "lab_1", "2001:db8::zz", "http://lab"}) {
        EXPECT_NE(serverAddressProblem(bad), std::nullopt) << bad;
    }
}

// Several replicas separated by commas: each must be an address, none may be left out.
TEST(ServerAddress, ListsOfReplicasAreSplitAndEachPartChecked) {
    struct Case {
        const char* text;
        std::vector<std::string> addresses;
        bool storable;
    };
    const Case cases[] = {
        {"192.0.2.10", {"192.0.2.10"}, true},
        {"192.0.2.10,192.0.2.11", {"192.0.2.10", "192.0.2.11"}, true},
        {" data1.lab , data2.lab ,::1", {"data1.lab", "data2.lab", "::1"}, true},
        {"192.0.2.10,", {"192.0.2.10"}, false},
        {",192.0.2.10", {"192.0.2.10"}, false},
        {"a,,b", {"a", "b"}, false},
        {"192.0.2.10,300.1.1.1", {"192.0.2.10", "300.1.1.1"}, false},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serverAddresses(c.text), c.addresses) << c.text;
        EXPECT_EQ(!serverAddressProblem(c.text).has_value(), c.storable) << c.text;
    }
}

TEST(ErrorCount, TheFourthCountedErrorAsksAndYesStartsRelinkMinimised) {
    ErrorCount count;
    EXPECT_FALSE(count.add());
    EXPECT_FALSE(count.add());
    EXPECT_FALSE(count.add());
    EXPECT_TRUE(count.add());
    EXPECT_TRUE(count.add());

    for (MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
        LinkRig rig;
        rig.fake.dialogs().queueAnswer(answer);
        askToChangeServer(rig.fake.dialogs(), rig.fake.processes());
        ASSERT_EQ(rig.fake.dialogs().messageBoxes().size(), 1u);
        const auto& box = rig.fake.dialogs().messageBoxes()[0];
        EXPECT_EQ(box.text,
                  "Errors occured while communicating with the Hallgard Pro Server.  Do you want "
                  "to change the server address?");
        EXPECT_EQ(box.title, "Hallgard Pro");
        EXPECT_EQ(box.icon, MessageIcon::Critical);
        EXPECT_EQ(box.buttons, MessageButtons::YesNo);
        EXPECT_EQ(box.defaultAnswer, MessageAnswer::No);
        if (answer == MessageAnswer::Yes) {
            ASSERT_EQ(rig.fake.processes().started().size(), 1u);
            EXPECT_EQ(rig.fake.processes().started()[0].commandLine, "\\hgrelink.exe");
            EXPECT_EQ(rig.fake.processes().started()[0].show, ShowState::Minimized);
        } else {
            EXPECT_TRUE(rig.fake.processes().started().empty());
        }
    }
}

// The received-file writer (a file received whole, in data-file form) goes through the account
// store's replace: a disk that fails leaves the old file whole, never half written.
TEST(ReceivedFile, AFailedWriteLeavesTheOldFile) {
    using Op = fake::FailingFiles::Operation;
    const struct {
        const char* name;
        Op operation;
        const char* path;
    } failures[] = {
        {"disk full while writing", Op::WriteAll, "\\data\\pfile.tmp"},
        {"swap refused", Op::Rename, "\\data\\pfile.ini"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        LinkRig rig;
        rig.fake.writeFile("\\data\\pfile.ini",
                           "ALICE\xB5"
                           "5880\r\n");
        fake::FailingFiles files(rig.fake.files());
        files.fail({.operation = f.operation, .path = f.path, .bytesWrittenFirst = 4});
        const Status written = writeReceivedFile(files, "\\data\\pfile.ini",
                                                 "EVE\xB5"
                                                 "1\r\n");
        EXPECT_FALSE(written.ok());
        EXPECT_EQ(rig.file("\\data\\pfile.ini"),
                  "ALICE\xB5"
                  "5880\r\n");
    }
    LinkRig rig;
    ASSERT_TRUE(writeReceivedFile(rig.fake.files(), "\\data\\repair.ini", "new\r\nfile\r\n").ok());
    EXPECT_EQ(rig.file("\\data\\repair.ini"), "new\r\nfile\r\n");
}

}  // namespace
}  // namespace hg::testing
