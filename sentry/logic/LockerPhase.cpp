#include "sentry/logic/LockerPhase.h"

namespace hg::sentry {

const char* phaseName(LockerPhase phase) {
    switch (phase) {
        case LockerPhase::Starting:
            return "Starting";
        case LockerPhase::Downloading:
            return "Downloading";
        case LockerPhase::Stuck:
            return "Stuck";
        case LockerPhase::LoggingIn:
            return "LoggingIn";
        case LockerPhase::ChangingPassword:
            return "ChangingPassword";
        case LockerPhase::MustChange:
            return "MustChange";
        case LockerPhase::ChoosingGroup:
            return "ChoosingGroup";
        case LockerPhase::Released:
            return "Released";
        case LockerPhase::Ended:
            return "Ended";
    }
    return "?";
}

bool atLogin(LockerPhase phase) {
    return phase == LockerPhase::LoggingIn || phase == LockerPhase::ChangingPassword ||
           phase == LockerPhase::MustChange || phase == LockerPhase::ChoosingGroup;
}

bool mayRunOffline(LockerPhase phase) {
    return phase != LockerPhase::ChangingPassword && phase != LockerPhase::MustChange;
}

bool mayFollow(LockerPhase from, LockerPhase to) {
    using enum LockerPhase;
    if (from == to || to == Ended)
        return true;
    switch (to) {
        case Starting:
            // The start-up runs again after a failed download.
            return from == Downloading;
        case Downloading:
        case Stuck:
            return from == Starting;
        case LoggingIn:
            // The first login dialog, once the start-up or the download is through.
            return from == Starting || from == Downloading || atLogin(from);
        case ChangingPassword:
        case MustChange:
        case ChoosingGroup:
            // Opened from the login dialog; among the login's dialogs the user may activate any
            // that is up.
            return atLogin(from);
        case Released:
            // A resident copy, or a login whose group was applied.
            return from == Starting || atLogin(from);
        case Ended:
            return true;
    }
    return false;
}

}  // namespace hg::sentry
