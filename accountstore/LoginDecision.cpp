/*
 * Decides what a login attempt leads to by checking, in order, the password, the disabled list,
 * the must-change list and the user's groups, stopping at the first check that settles the
 * verdict. Read and log failures do not end the decision early; their messages gather in
 * decision.problems while the verdict follows the rules below. The offline entry point first takes
 * the writer lock on the data directory and requires a whole data set before running the same
 * checks.
 */
#include "accountstore/LoginDecision.h"

#include "accountstore/AccountStore.h"
#include "accountstore/EventLog.h"
#include "accountstore/GroupsFile.h"
#include "accountstore/PasswordDigest.h"
#include "accountstore/WholeSet.h"

namespace hg {
namespace {

// A failed log write is only recorded as a problem; the verdict is kept.
void log(Files& files, const Clock& clock, const std::string& message, LoginDecision& decision) {
    const Status written = appendLog(files, clock, LogFile::Locker, message);
    if (!written)
        decision.problems.push_back(written.error().message);
}

enum class Mode { Usual, Offline };

LoginDecision decide(Files& files, const Clock& clock, std::string_view name,
                     std::string_view password, Mode mode) {
    LoginDecision decision;
    const bool offline = mode == Mode::Offline;

    const Expected<bool> passwordRight = checkLogin(files, name, password);
    if (!passwordRight)
        decision.problems.push_back(passwordRight.error().message);
    // A password that could not be checked is treated as incorrect.
    if (!passwordRight || !*passwordRight) {
        decision.verdict = LoginVerdict::Incorrect;
        log(files, clock,
            offline ? logmsg::incorrectLoginOffline(name) : logmsg::incorrectLogin(name), decision);
        return decision;
    }

    const Expected<bool> disabled = hasName(files, DataFile::Disabled, name);
    if (!disabled)
        decision.problems.push_back(disabled.error().message);
    // A disabled list that could not be read counts as disabled.
    if (!disabled || *disabled) {
        decision.verdict = LoginVerdict::Disabled;
        return decision;
    }

    const Expected<bool> mustChange = hasName(files, DataFile::MustChangePassword, name);
    if (!mustChange)
        decision.problems.push_back(mustChange.error().message);
    // Here a read failure does not block: the login goes on with only the problem recorded.
    if (mustChange && *mustChange) {
        decision.verdict = LoginVerdict::MustChange;
        return decision;
    }

    log(files, clock, offline ? logmsg::loggedInOffline(name) : logmsg::loggedIn(name), decision);

    Expected<std::vector<std::string>> groups = listGroupsOfUser(files, name);
    if (groups) {
        decision.groups = std::move(*groups);
    } else {
        decision.problems.push_back(groups.error().message);
    }
    // A failed group read leaves groups empty, so the verdict becomes NoGroups.
    switch (decision.groups.size()) {
        case 0:
            decision.verdict = LoginVerdict::NoGroups;
            break;
        case 1:
            decision.verdict = LoginVerdict::OneGroup;
            break;
        default:
            decision.verdict = LoginVerdict::SeveralGroups;
            break;
    }
    return decision;
}

}  // namespace

LoginDecision decideLogin(Files& files, const Clock& clock, std::string_view name,
                          std::string_view password) {
    return decide(files, clock, name, password, Mode::Usual);
}

LoginDecision decideOfflineLogin(Files& files, const Clock& clock, std::string_view name,
                                 std::string_view password) {
    const std::string directory(kDataDirectory);
    Expected<WriterLock> lock = files.lockWriters(directory);
    if (!lock)
        return {LoginVerdict::Unchecked, {}, {lock.error().message}};
    if (const WholeSetCheck set = checkWholeSet(files, directory); !set.whole)
        return {LoginVerdict::Unchecked, {}, {"no offline login: " + set.why}};
    return decide(files, clock, name, password, Mode::Offline);
}

}  // namespace hg
