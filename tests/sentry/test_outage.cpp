// How long the download has been failing: from the start of the first failed download, across
// midnight and over days, and over once a download completes.
#include <gtest/gtest.h>

#include "sentry/logic/Outage.h"

namespace hg::sentry {
namespace {

TEST(OutageTest, CountsFromTheFirstFailedDownloadsStartAcrossMidnight) {
    Outage outage;
    outage.downloadStarted(100);
    EXPECT_EQ(outage.seconds(), 0) << "nothing has failed yet";
    outage.downloadFailed(110);  // a server that hung until the bounds gave up
    EXPECT_EQ(outage.seconds(), 10);
    outage.downloadStarted(111);
    outage.downloadFailed(111.5);
    EXPECT_EQ(outage.seconds(), 11.5);

    outage.downloadCompleted();
    EXPECT_EQ(outage.seconds(), 0);
    outage.downloadStarted(86390);
    outage.downloadFailed(86399);
    outage.downloadStarted(5);  // after midnight
    outage.downloadFailed(10);
    EXPECT_EQ(outage.seconds(), 20);
    // Two days on, in steps well under a day each.
    for (int step = 0; step < 48; ++step) {
        outage.downloadStarted(10 + 3600.0 * (step % 24));
        outage.downloadFailed(10 + 3600.0 * ((step + 1) % 24));
    }
    EXPECT_EQ(outage.seconds(), 20 + 48 * 3600);
}

}  // namespace
}  // namespace hg::sentry
