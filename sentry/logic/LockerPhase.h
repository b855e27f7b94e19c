// LockerPhase: the phases of a locker's run and which phase may follow which. The hub (Locker)
// holds the one current phase and changes it only through mayFollow, so the run reads here instead
// of from flags and from which windows happen to be up.
//
// The phases, in the order a run meets them:
//
//   Starting          The start-up sequence: the kind of run, the logon prompt, the single copy,
//                     useServer. Nothing is locked yet, unless this is a restart after a failed
//                     download (the cover then stays up).
//   Downloading       Networked edition: the cover is up and the start-up window shows the data
//                     files coming from the server. A failure shows its error, pauses and goes back
//                     to Starting; the login dialog cannot be called up before the files are in.
//                     With the offline login on, a failure once the download has been failing for
//                     longer than OfflineAfter goes to LoggingIn offline instead, when the live
//                     files are the last set a download made live whole (WholeSet.h).
//   Stuck             useServer could not be read: the cover is up and the start-up window says
//                     why. No login dialog is ever offered; only a logon prompt or the session's
//                     end leaves this phase.
//   LoggingIn         The login dialog is up and has the user's attention.
//   ChangingPassword  The voluntary password change, opened over the login dialog (which it
//                     disables).
//   MustChange        The forced password change; the login dialog is hidden.
//   ChoosingGroup     The group dialog; the login dialog is hidden until a key or a click on the
//                     cover calls it back.
//   Released          The chosen group's restrictions are in place, the cover and the input locks
//                     are gone and the desktop is started (or a resident copy took over); the
//                     program waits for the session's end. A resident copy ("/Q2") comes here
//                     straight from Starting, having locked nothing.
//   Ended             The program is ending. Nothing runs after the step that ended it.
//
// The login phases are LoggingIn, ChangingPassword, MustChange and ChoosingGroup; among them the
// phase follows the dialog that has the user's attention, whether the hub put it there or the user
// activated it.
//
// Offline is not a phase but a way of running the login phases, entered from Downloading and left
// when a download completes or at Released. While offline the login is checked against the last
// whole set and logged as offline, the status says "Working offline: the data server cannot be
// reached.", and the download runs again in the background. A password change would be lost with
// the next download, so the phases that make one (mayRunOffline) are never entered: the voluntary
// change is refused and a user who must change their password cannot log in.
//
// What holds in every run:
//   - Once the cover is up it stays up, with the keyboard held and the pointer confined to the
//     dialog that has the user's attention, until Released or Ended.
//   - Released comes only after the chosen group's restrictions were all written and handed to the
//     desktops. When they could not be, the run goes back to LoggingIn with the reason shown.
//   - The login dialog is loaded in the login phases and in no other.
//   - From Downloading, Stuck or LoggingIn on, whatever ends the run (the session's end included)
//     writes the start-up entry first, so the locker comes back at the next session; a hand-over
//     to a resident copy leaves that to the copy.
//   - Ended is final: once there, a later change of phase is ignored.
//   - Offline, no phase that changes a password is entered. A download that completes while
//     offline makes its set live and ends offline: a login the old set admitted that has not been
//     Released (the group dialog) goes back to LoggingIn and is decided again against the new set.
//   - Released stops the background download: a session already given is not ended by a set that
//     arrives later, as with a login made online.
#pragma once

namespace hg::sentry {

enum class LockerPhase {
    Starting,
    Downloading,
    Stuck,
    LoggingIn,
    ChangingPassword,
    MustChange,
    ChoosingGroup,
    Released,
    Ended,
};

// The phase's name as written above.
const char* phaseName(LockerPhase phase);

// True when the run may go from `from` to `to`; staying in a phase is always allowed, and Ended may
// follow any phase.
bool mayFollow(LockerPhase from, LockerPhase to);

// LoggingIn, ChangingPassword, MustChange or ChoosingGroup.
bool atLogin(LockerPhase phase);

// Whether the phase may be entered while the login runs offline: not ChangingPassword, not
// MustChange.
bool mayRunOffline(LockerPhase phase);

}  // namespace hg::sentry
