// What each caller may ask hgkeeper: root, an administrator with the right or a wrong password and
// a plain session user, against every request — the reply's status, and which files of the store
// changed (a refused request changes none).
#include <gtest/gtest.h>

#include "keeper/Version.h"
#include "tests/keeper/KeeperRig.h"

namespace hg::keeper {
namespace {

using testing::changed;
using testing::KeeperRig;
using testing::snapshot;

enum class Who { Root, Admin, AdminWrong, User, UserAsAdmin };

// The credentials an administration request carries for each caller; root and the plain user
// carry none, the user as administrator carries a right login that is no administrator's.
std::pair<std::string, std::string> credentials(Who who) {
    switch (who) {
        case Who::Admin:
            return {"alice", "abc"};
        case Who::AdminWrong:
            return {"alice", "abd"};
        case Who::UserAsAdmin:
            return {"bob", "abc"};
        default:
            return {"", ""};
    }
}

const std::string kForgedPfile =
    "BOB\xB5"
    "5880\r\nALICE\xB5"
    "2000\r\n";

struct Case {
    const char* name;
    Who who;
    Verb verb;
    std::vector<std::string> args;  // for READ, REPLACE, APPEND: after the credentials
    std::string_view status;
    std::set<std::string> changes;
    std::string firstField = {};  // the field after the status, when the case names it
};

class RequestTable : public ::testing::TestWithParam<Case> {};

TEST_P(RequestTable, RepliesAndChangesOnlyWhatItMay) {
    const Case& c = GetParam();
    KeeperRig rig;
    std::vector<std::string> args = c.args;
    if (c.verb == Verb::Read || c.verb == Verb::Replace || c.verb == Verb::Append) {
        const auto [name, password] = credentials(c.who);
        args.insert(args.begin(), {name, password});
    }
    const auto before = snapshot(rig.dir);
    const Message reply = rig.ask(c.who == Who::Root, c.verb, args);
    ASSERT_FALSE(reply.fields.empty());
    EXPECT_EQ(reply.fields[0], c.status) << (reply.fields.size() > 1 ? reply.fields[1] : "");
    if (!c.firstField.empty()) {
        ASSERT_GE(reply.fields.size(), 2u);
        EXPECT_EQ(reply.fields[1], c.firstField);
    }
    EXPECT_EQ(changed(before, snapshot(rig.dir)), c.changes);
}

const std::string kPfile = "\\data\\pfile.ini";
const std::string kAprefs = "\\data\\aprefs.ini";
const std::string kGroups = "\\data\\groups.ini";

INSTANTIATE_TEST_SUITE_P(
    Keeper, RequestTable,
    ::testing::Values(
        // The locker's requests: the password inside decides, whoever asks.
        Case{"LoginRight",
             Who::User,
             Verb::Login,
             {"bob", "abc"},
             kOk,
             {"logs/locker.txt"},
             "ONEGROUP"},
        Case{"LoginWrong",
             Who::User,
             Verb::Login,
             {"bob", "abd"},
             kOk,
             {"logs/locker.txt"},
             "INCORRECT"},
        Case{"LoginDisabled", Who::User, Verb::Login, {"carol", "abc"}, kOk, {}, "DISABLED"},
        Case{"PasswordOwn",
             Who::User,
             Verb::Password,
             {"bob", "abc", "xyz"},
             kOk,
             {"data/pfile.ini", "data/pfile.old"},
             "CHANGED"},
        Case{"PasswordWrongOld",
             Who::User,
             Verb::Password,
             {"bob", "abd", "xyz"},
             kOk,
             {},
             "WRONGOLD"},
        Case{
            "PasswordNotAllowed", Who::User, Verb::Password, {"alice", "abc", "xyz"}, kRefused, {}},
        Case{"MustChangeDue",
             Who::User,
             Verb::MustChange,
             {"dave", "abc", "new"},
             kOk,
             {"data/pfile.ini", "data/pfile.old", "data/mcpass.ini", "data/mcpass.old"},
             "CHANGED"},
        Case{"MustChangeWrongLogin",
             Who::User,
             Verb::MustChange,
             {"dave", "abd", "new"},
             kOk,
             {},
             "WRONGOLD"},
        Case{"MustChangeNotDue", Who::User, Verb::MustChange, {"bob", "abc", "new"}, kRefused, {}},
        Case{"ApplyOwnGroup",
             Who::User,
             Verb::Apply,
             {"bob", "abc", "lab"},
             kOk,
             {"registry/HKEY_CURRENT_USER.reg", "registry/HKEY_LOCAL_MACHINE.reg"}},
        Case{"ApplyGroupNotOwn", Who::User, Verb::Apply, {"bob", "abc", "Staff"}, kRefused, {}},
        Case{"ApplyWrongPassword", Who::User, Verb::Apply, {"bob", "abd", "Lab"}, kRefused, {}},
        Case{"ApplyDisabled", Who::User, Verb::Apply, {"carol", "abc", "Lab"}, kRefused, {}},
        Case{"ApplyDueChange", Who::User, Verb::Apply, {"dave", "abc", "Lab"}, kRefused, {}},
        Case{"SessionEnd",
             Who::User,
             Verb::SessionEnd,
             {},
             kOk,
             {"registry/HKEY_LOCAL_MACHINE.reg"}},
        Case{"AdminLoginRight", Who::User, Verb::Admin, {"alice", "abc"}, kOk, {}, "ACCEPTED"},
        Case{"AdminLoginWrong",
             Who::User,
             Verb::Admin,
             {"alice", "abd"},
             kOk,
             {"logs/admin.txt"},
             "WRONGPASSWORD"},
        Case{"AdminLoginNotAdmin",
             Who::User,
             Verb::Admin,
             {"bob", "abc"},
             kOk,
             {"logs/admin.txt"},
             "NOTADMIN"},
        Case{"AdminsExist", Who::User, Verb::AdminsExist, {}, kOk, {}, "YES"},
        // Reads: open files for anyone, secret ones for root and administrators.
        Case{"ReadOpenUser", Who::User, Verb::Read, {"\\data\\usernams.ini"}, kOk, {}},
        Case{"ReadSecretRoot", Who::Root, Verb::Read, {kPfile}, kOk, {}},
        Case{"ReadSecretAdmin", Who::Admin, Verb::Read, {kPfile}, kOk, {}},
        Case{"ReadSecretAdminWrong", Who::AdminWrong, Verb::Read, {kPfile}, kRefused, {}},
        Case{"ReadSecretUser", Who::User, Verb::Read, {kPfile}, kRefused, {}},
        Case{"ReadSecretUserAsAdmin", Who::UserAsAdmin, Verb::Read, {kAprefs}, kRefused, {}},
        Case{"ReadLogUser", Who::User, Verb::Read, {"\\logs\\locker.txt"}, kRefused, {}},
        Case{"ReadOutsideStore",
             Who::Root,
             Verb::Read,
             {"\\registry\\HKEY_LOCAL_MACHINE.reg"},
             kRefused,
             {}},
        // Replacing anyone's password line, the escalation of a session user, and by those who may.
        Case{"ReplacePfileRoot",
             Who::Root,
             Verb::Replace,
             {kPfile, "", kForgedPfile},
             kOk,
             {"data/pfile.ini", "data/pfile.old"}},
        Case{"ReplacePfileAdmin",
             Who::Admin,
             Verb::Replace,
             {kPfile, "", kForgedPfile},
             kOk,
             {"data/pfile.ini", "data/pfile.old"}},
        Case{"ReplacePfileAdminWrong",
             Who::AdminWrong,
             Verb::Replace,
             {kPfile, "", kForgedPfile},
             kRefused,
             {}},
        Case{
            "ReplacePfileUser", Who::User, Verb::Replace, {kPfile, "", kForgedPfile}, kRefused, {}},
        Case{"ReplacePfileUserAsAdmin",
             Who::UserAsAdmin,
             Verb::Replace,
             {kPfile, "", kForgedPfile},
             kRefused,
             {}},
        // Becoming an administrator, lifting one's own restrictions.
        Case{"AppendAprefsUser", Who::User, Verb::Append, {kAprefs, "", "bob\r\n"}, kRefused, {}},
        Case{"AppendAprefsAdmin",
             Who::Admin,
             Verb::Append,
             {kAprefs, "", "bob\r\n"},
             kOk,
             {"data/aprefs.ini"}},
        Case{"ReplaceGroupsUser", Who::User, Verb::Replace, {kGroups, "", ""}, kRefused, {}},
        Case{"ReplaceGroupsRoot",
             Who::Root,
             Verb::Replace,
             {kGroups, "", ""},
             kOk,
             {"data/groups.ini", "data/groups.old"}},
        Case{"ReplaceOutsideStore",
             Who::Root,
             Verb::Replace,
             {"\\data\\..\\..\\etc\\passwd", "", "x"},
             kRefused,
             {}},
        // Compare-and-swap: a version that is not what the file holds changes nothing.
        Case{"ReplaceStaleVersion",
             Who::Admin,
             Verb::Replace,
             {kPfile,
              versionOf("ALICE\xB5"
                        "5880\r\n"),
              kForgedPfile},
             kChanged,
             {}},
        Case{"AppendStaleVersion",
             Who::Root,
             Verb::Append,
             {kAprefs, versionOf(""), "bob\r\n"},
             kChanged,
             {}},
        Case{"AppendCurrentVersion",
             Who::Root,
             Verb::Append,
             {kAprefs, versionOf("alice\r\n"), "bob\r\n"},
             kOk,
             {"data/aprefs.ini"}},
        // The download: anyone may ask for it, but a system that keeps its own data files
        // (useServer "0", as here) is not overwritten by a server's copy.
        Case{"DownloadStandAloneUser", Who::User, Verb::Download, {"LOCKER"}, kRefused, {}},
        Case{"DownloadStandAloneRoot", Who::Root, Verb::Download, {"CONSOLE"}, kRefused, {}},
        Case{"DownloadUnknownSet", Who::User, Verb::Download, {"PFILE.INI"}, kRefused, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// No request carries registry values, policy files or a downloaded file from the caller: turning
// the locker off, planting a start-up command, setting the console's programs, or handing in a
// forged download cannot even be asked.
TEST(RequestTable, NoRequestCarriesRegistryValuesOrDownloadedBytes) {
    for (const char* verb : {"SETVALUE", "REG", "ADD", "RUNONCE", "POLICY", "DOWNLOAD", "RECEIVED",
                             "SAVE", "STAGE", "SWAP", "WRITE", "login"}) {
        EXPECT_FALSE(
            requestOf(Message{{verb, "HKLM\\Software\\Hallgard Pro", "LockerDisabled", "1"}}))
            << verb;
    }
}

// DOWNLOAD names a set and nothing else: the files it writes come from the server the store
// names, so a forged pfile.ini has no field to travel in — not after the set's name, not in its
// place, not as a reply's row the caller pretends to have received.
TEST(RequestTable, ADownloadCarriesNoFile) {
    EXPECT_TRUE(requestOf(Message{{"DOWNLOAD", "LOCKER"}}));
    const auto withBytes = requestOf(Message{{"DOWNLOAD", "LOCKER", kForgedPfile}});
    ASSERT_FALSE(withBytes);
    EXPECT_EQ(withBytes.error(), "DOWNLOAD takes 1 fields, not 2");
    EXPECT_FALSE(requestOf(Message{{"DOWNLOAD", "LOCKER", "\\data\\pfile.ini", kForgedPfile}}));
    EXPECT_FALSE(requestOf(Message{{"DOWNLOAD", std::string(17, 'L')}}));  // longer than a set
    for (const char* note : {"NOTE", "RECEIVED", "OK"})
        EXPECT_FALSE(requestOf(Message{{note, "RECEIVED", "7", kForgedPfile}})) << note;

    KeeperRig rig;
    rig.useServer("127.0.0.1");
    const auto before = snapshot(rig.dir);
    const Message reply = rig.ask(false, Verb::Download, {kForgedPfile});
    EXPECT_EQ(reply.fields.front(), kRefused);
    EXPECT_EQ(changed(before, snapshot(rig.dir)), std::set<std::string>{});
}

// The start-up entry the session end writes is the locker's own, whatever the caller.
TEST(RequestTable, SessionEndWritesOnlyTheLockersEntry) {
    KeeperRig rig;
    rig.ask(false, Verb::SessionEnd, {});
    const auto values = rig.registry.values(RegistryRoot::LocalMachine, kRunOnceKey);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 1u);
    EXPECT_EQ((*values)[0].name, "Hallgard Pro");
    EXPECT_EQ((*values)[0].value.text, "\"" + rig.dir.path() + "\\hgsentry.exe\"");
}

// A login the keeper checked writes the group's restrictions into the registry and the desktops'
// lockdown; a refused one asks the lockdown for nothing.
TEST(RequestTable, ApplyReachesTheLockdownOnlyForACheckedLogin) {
    KeeperRig rig;
    rig.ask(false, Verb::Apply, {"bob", "wrong", "Lab"});
    EXPECT_TRUE(rig.lockdown.calls().empty());
    rig.ask(false, Verb::Apply, {"bob", "abc", "Lab"});
    ASSERT_EQ(rig.lockdown.calls().size(), 1u);
    EXPECT_EQ(rig.lockdown.calls()[0].settings.valueOf("NoDrives"), 67108863u);
}

// New files of the store get their kind's mode: secret ones readable by the owner's group only.
TEST(RequestTable, SecretFilesAreCreatedUnreadableByOthers) {
    KeeperRig rig;
    std::filesystem::remove(rig.dir / "logs/locker.txt");
    rig.ask(true, Verb::Replace, {"", "", kPfile, "", kForgedPfile});
    rig.ask(false, Verb::Login, {"bob", "abc"});
    rig.ask(true, Verb::Replace, {"", "", "\\data\\usernams.ini", "", "bob\r\n"});
    const auto perms = [&](const char* relative) {
        return std::filesystem::status(rig.dir / relative).permissions() &
               std::filesystem::perms::all;
    };
    using std::filesystem::perms;
    EXPECT_EQ(perms("data/pfile.ini"), perms::owner_read | perms::owner_write | perms::group_read);
    EXPECT_EQ(perms("logs/locker.txt"), perms::owner_read | perms::owner_write | perms::group_read);
    EXPECT_EQ(perms("data/usernams.ini"),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

}  // namespace
}  // namespace hg::keeper
