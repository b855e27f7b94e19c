// The wait between failed attempts at a password: three are free, then each waits a second longer,
// at most half a minute, counted from the last failure; an accepted attempt ends it.
#include "accountstore/LoginDelay.h"

#include <gtest/gtest.h>

namespace hg {
namespace {

TEST(LoginDelay, ThreeFailuresAreFreeThenEachOneWaitsASecondLongerUpToHalfAMinute) {
    struct Row {
        int failures;
        double wait;
    };
    const Row rows[] = {{0, 0},  {1, 0},   {2, 0},   {3, 1},   {4, 2},
                        {10, 8}, {32, 30}, {33, 30}, {500, 30}};
    for (const Row& row : rows) {
        EXPECT_EQ(LoginDelay::waitAfter(row.failures), row.wait) << row.failures;
    }
}

TEST(LoginDelay, TheWaitRunsFromTheLastFailureAndAnAcceptedAttemptEndsIt) {
    LoginDelay delay;
    for (double at : {100.0, 101.0}) delay.failed(at);
    EXPECT_EQ(delay.remaining(101), 0);
    delay.failed(102);
    EXPECT_EQ(delay.remaining(102), 1);
    EXPECT_EQ(delay.remaining(102.5), 0.5);
    EXPECT_EQ(delay.remaining(103), 0);
    delay.failed(103);
    EXPECT_EQ(delay.remaining(103), 2);

    delay.accepted();
    EXPECT_EQ(delay.failuresInARow(), 0);
    EXPECT_EQ(delay.remaining(103), 0);
    delay.failed(104);
    EXPECT_EQ(delay.remaining(104), 0);
}

TEST(LoginDelay, AWaitAcrossMidnightEndsWhenItWould) {
    LoginDelay delay;
    for (int i = 0; i < 12; ++i) delay.failed(86395);  // ten seconds to wait
    EXPECT_EQ(delay.remaining(86399), 6);
    EXPECT_EQ(delay.remaining(3), 2);
    EXPECT_EQ(delay.remaining(5), 0);
}

TEST(LoginDelay, TheWaitIsToldInWholeSecondsRoundedUp) {
    EXPECT_EQ(LoginDelay::waitMessage(30), "Too many wrong passwords.  Please wait 30 seconds.");
    EXPECT_EQ(LoginDelay::waitMessage(1.2), "Too many wrong passwords.  Please wait 2 seconds.");
    EXPECT_EQ(LoginDelay::waitMessage(0.3), "Too many wrong passwords.  Please wait 1 second.");
}

}  // namespace
}  // namespace hg
