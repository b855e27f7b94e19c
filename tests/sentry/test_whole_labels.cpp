// Every label of every locker window shows its text whole at the sample's fonts: the texts the
// windows are made with, and those the locker puts in them as it runs.
#include <gtest/gtest.h>

#include "serverlink/DownloadChain.h"
#include "tests/platform/qt/WholeLabels.h"
#include "tests/sentry/LockerRig.h"

namespace hg::testing {
namespace {

TEST(WholeLabelsTest, EveryWindowAsItIsMade) {
    LockerRig rig;
    expectTheFormsFace();
    EXPECT_EQ(clippedLabels(rig.locker.windows()), std::vector<std::string>{});
}

struct Shown {
    const char* label;
    QString text;
};

template <typename Window>
void expectWhole(LockerRig& rig, const std::vector<Shown>& texts) {
    Window& window = rig.locker.windows().get<Window>();
    for (const Shown& s : texts) {
        SCOPED_TRACE(s.text.toStdString());
        QLabel* label = child<QLabel>(window, s.label);
        ASSERT_NE(label, nullptr);
        const LabelRoom room = roomOf(*label, s.text);
        EXPECT_TRUE(fits(room)) << window.objectName().toStdString() << "." << s.label << " needs "
                                << room.needed.width() << " x " << room.needed.height() << ", has "
                                << room.available.width() << " x " << room.available.height();
    }
}

TEST(WholeLabelsTest, TheTextsTheLockerShowsAsItRuns) {
    using namespace serverlink;
    LockerRig rig;
    expectWhole<sentry::startup>(rig,
                                 {
                                     {"lblStatus", "Settings unreadable. Tell an administrator."},
                                     {"lblStatus", connectingText("127.0.0.1")},
                                     {"lblStatus", connectingText("192.168.100.200")},
                                     {"lblStatus", kLockerWaiting},
                                     {"lblStatus", kGettingData},
                                     {"lblStatus", kTransferCompleted},
                                     {"lblStatus", kReceivedSuccessfully},
                                     {"lblStatus", kLockerError},
                                     {"lblStatus", kWorkingOffline},
                                 });
    expectWhole<sentry::lockScreen>(
        rig, {
                 {"Label5", "Your account has been disabled.  Please contact an administrator."},
                 {"Label5", "You do not belong to any groups.  You cannot log in."},
                 {"Label5",
                  "You are not allowed to change your password.  Please contact an administrator."},
                 {"Label5", "The restrictions could not be applied. Please tell an administrator."},
                 {"Label5", "Password change complete!"},
                 {"Label5", kUnrepresentableMessage},
                 {"Label5", kWorkingOffline},
                 {"Label5", "Passwords cannot be changed while working offline."},
                 {"Label5", "You must change your password first.  You cannot log in offline."},
                 {"Label5", "The data server answers again.  Please log in again."},
             });
    expectWhole<sentry::frmCPass>(rig,
                                  {
                                      {"Label5", "The passwords do not match.  Please try again."},
                                      {"Label5", "Invalid Password."},
                                      {"Label5", "The password could not be changed."},
                                      {"Label5", kUnrepresentableMessage},
                                  });
    expectWhole<sentry::frmMustCPass>(rig,
                                      {
                                          {"Label2", "Passwords do not match.  Please try again."},
                                          {"Label2", "The password could not be changed."},
                                          {"Label2", kUnrepresentableMessage},
                                      });
}

}  // namespace
}  // namespace hg::testing
