// Outage: how long the locker's download has been failing, the measure its offline login waits
// for (OfflineAfter). The outage begins with the first download that fails and ends with one that
// completes; its length is counted from the start of that first failed download, so a server that
// hangs until the reply bounds give up counts from the moment it was asked.
//
// Times are the clock's seconds since midnight. The length is added up between the moments the
// locker notes (each download's start and each failure, never a day apart), so it runs on across
// midnight and over days.
#pragma once

namespace hg::sentry {

class Outage {
public:
    // A download starts now.
    void downloadStarted(double now);
    // The download that started last has failed now.
    void downloadFailed(double now);
    // A download completed: the outage, if any, is over.
    void downloadCompleted();

    // Seconds since the first download of the outage started; 0 when no download has failed.
    double seconds() const { return failing_ ? seconds_ : 0; }

private:
    // Adds the time since the last moment noted.
    void note(double now);

    bool failing_ = false;
    double startedAt_ = 0;  // the last download's start, while no outage runs
    double lastNoted_ = 0;
    double seconds_ = 0;
};

}  // namespace hg::sentry
