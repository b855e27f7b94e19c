// The locker's phases: which phase may follow which, and the phase a real run is in after each
// step of the roads a user takes — with no step asking for a change the table refuses.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QListWidget>

#include "sentry/logic/LockerPhase.h"
#include "tests/sentry/LockerRig.h"

namespace hg::testing {
namespace {

using sentry::LockerPhase;

struct Move {
    const char* what;
    LockerPhase from;
    LockerPhase to;
    bool allowed;
};

TEST(LockerPhaseTest, OnlyTheRunsOwnStepsFollowEachOther) {
    using enum LockerPhase;
    const std::vector<Move> moves = {
        {"the login dialog after the start-up", Starting, LoggingIn, true},
        {"the login dialog after the download", Downloading, LoggingIn, true},
        {"the start-up again after a failed download", Downloading, Starting, true},
        {"no login dialog on unreadable settings", Stuck, LoggingIn, false},
        {"no release on unreadable settings", Stuck, Released, false},
        {"no release before the files are in", Downloading, Released, false},
        {"no group dialog before the login dialog", Downloading, ChoosingGroup, false},
        {"no forced change before the login dialog", Starting, MustChange, false},
        {"a resident copy is released at once", Starting, Released, true},
        {"a login with one group is released", LoggingIn, Released, true},
        {"the group dialog's choice is released", ChoosingGroup, Released, true},
        {"the cover calls the login dialog back over the group dialog", ChoosingGroup, LoggingIn,
         true},
        {"a forced change after a voluntary one's login", ChangingPassword, MustChange, true},
        {"nothing locks again after the release", Released, LoggingIn, false},
        {"no start-up again after the release", Released, Starting, false},
        {"the hand-over ends a released run", Released, Ended, true},
        {"a logon prompt ends a stuck run", Stuck, Ended, true},
        {"nothing follows the end", Ended, LoggingIn, false},
        {"staying is no change", ChoosingGroup, ChoosingGroup, true},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        EXPECT_EQ(sentry::mayFollow(m.from, m.to), m.allowed);
    }
}

TEST(LockerPhaseTest, OfflineNoPhaseThatChangesAPasswordRuns) {
    using enum LockerPhase;
    for (LockerPhase phase : {Starting, Downloading, LoggingIn, ChoosingGroup, Released, Ended})
        EXPECT_TRUE(sentry::mayRunOffline(phase)) << sentry::phaseName(phase);
    for (LockerPhase phase : {ChangingPassword, MustChange})
        EXPECT_FALSE(sentry::mayRunOffline(phase)) << sentry::phaseName(phase);
}

void pressOnCover(LockerRig& rig) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(rig.locker.windows().ifMade<sentry::bg>(), &key);
}

void chooseFirstGroup(LockerRig& rig) {
    sentry::groupSelect& chooser = *rig.locker.windows().ifMade<sentry::groupSelect>();
    child<QListWidget>(chooser, "lstGroupList")->setCurrentRow(0);
    child<QPushButton>(chooser, "Command1")->click();
    LockerRig::settle();
}

void forcedChangeTo(LockerRig& rig, const char* password) {
    sentry::frmMustCPass& dialog = *rig.locker.windows().ifMade<sentry::frmMustCPass>();
    child<QLineEdit>(dialog, "newPassword")->setText(password);
    child<QLineEdit>(dialog, "vPassword")->setText(password);
    child<QPushButton>(dialog, "Command1")->click();
    LockerRig::settle();
}

struct Step {
    const char* what;
    std::function<void(LockerRig&)> act;
    LockerPhase after;
};

struct Road {
    const char* what;
    const char* commandLine;
    std::function<void(LockerRig&)> setUp;
    std::vector<Step> steps;  // the first step is the start
};

TEST(LockerPhaseTest, ARunsPhaseFollowsItsRoad) {
    using enum LockerPhase;
    auto start = [](LockerRig& r) { r.start(); };
    auto noSetUp = [](LockerRig&) {};
    auto logIn = [](const char* name) { return [name](LockerRig& r) { r.logIn(name, "abc"); }; };
    const std::vector<Road> roads = {
        {"one group", "", noSetUp, {{"start", start, LoggingIn}, {"ann", logIn("ann"), Released}}},
        {"a group chosen after the cover called the login back",
         "",
         noSetUp,
         {{"start", start, LoggingIn},
          {"bob", logIn("bob"), ChoosingGroup},
          {"a key on the cover", pressOnCover, LoggingIn},
          {"bob again", logIn("bob"), ChoosingGroup},
          {"Alpha", chooseFirstGroup, Released}}},
        {"the voluntary change, cancelled",
         "",
         noSetUp,
         {{"start", start, LoggingIn},
          {"Change Password",
           [](LockerRig& r) {
               child<QLineEdit>(r.login(), "userName")->setText("ann");
               child<QPushButton>(r.login(), "cmdChangePass")->click();
               LockerRig::settle();
           },
           ChangingPassword},
          {"Cancel",
           [](LockerRig& r) {
               child<QPushButton>(*r.locker.windows().ifMade<sentry::frmCPass>(), "Command2")
                   ->click();
           },
           LoggingIn}}},
        {"the forced change, cancelled, then made",
         "",
         noSetUp,
         {{"start", start, LoggingIn},
          {"eve", logIn("eve"), MustChange},
          {"Cancel",
           [](LockerRig& r) {
               child<QPushButton>(*r.locker.windows().ifMade<sentry::frmMustCPass>(), "Command2")
                   ->click();
           },
           LoggingIn},
          {"eve again", logIn("eve"), MustChange},
          {"a new password, and eve's one group applied",
           [](LockerRig& r) { forcedChangeTo(r, "d"); }, Released}}},
        {"the forced change, then the group dialog",
         "",
         noSetUp,
         {{"start", start, LoggingIn},
          {"gus", logIn("gus"), MustChange},
          {"a new password", [](LockerRig& r) { forcedChangeTo(r, "d"); }, ChoosingGroup}}},
        {"restrictions that cannot be applied",
         "",
         [](LockerRig& r) { r.fake.lockdown().failWith("dconf compile failed"); },
         {{"start", start, LoggingIn}, {"ann", logIn("ann"), LoggingIn}}},
        {"a user in no group",
         "",
         noSetUp,
         {{"start", start, LoggingIn}, {"fay", logIn("fay"), LoggingIn}}},
        {"a logon prompt while locked",
         "",
         noSetUp,
         {{"start", start, LoggingIn},
          {"the prompt",
           [](LockerRig& r) {
               r.fake.desktop().addWindow("Enter Password");
               r.locker.windows().ifMade<sentry::bg>()->onTimer1Tick();
           },
           Ended}}},
        {"settings that cannot be read",
         "",
         [](LockerRig& r) {
             mdlRegistry::deleteKey(r.fake.registry(), RegistryRoot::LocalMachine,
                                    "Software\\Hallgard Pro");
         },
         {{"start", start, Stuck}, {"a key on the cover", pressOnCover, Stuck}}},
        {"the resident copy", "/Q2", noSetUp, {{"start", start, Released}}},
        {"log off", "/L", noSetUp, {{"start", start, Ended}}},
        {"another copy running",
         "",
         [](LockerRig& r) { r.fake.processes().setAnotherCopyRunning(true); },
         {{"start", start, Ended}}},
        {"the hand-over to a resident copy",
         "/Q",
         noSetUp,
         {{"start", start, LoggingIn}, {"ann", logIn("ann"), Ended}}},
        {"the networked edition without a server address",
         "",
         [](LockerRig& r) { r.setUseServer("1"); },
         {{"start", start, Ended}}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        LockerRig rig(road.commandLine);
        road.setUp(rig);
        EXPECT_EQ(rig.locker.phase(), Starting);
        for (const Step& step : road.steps) {
            SCOPED_TRACE(step.what);
            ::testing::internal::CaptureStderr();
            step.act(rig);
            const std::string stderrText = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(sentry::phaseName(rig.locker.phase()),
                      std::string(sentry::phaseName(step.after)));
            EXPECT_EQ(stderrText.find("cannot follow"), std::string::npos) << stderrText;
        }
    }
}

}  // namespace
}  // namespace hg::testing
