// LoginDecision: what the login dialog's Login button decides, without the dialog.
//
// The checks run in their fixed order — password entry, disabled list, must-change list — and the
// locker log gets its line; then the user's groups decide whether a group is applied at once or
// chosen. Missing data files fail closed: no pfile.ini admits nobody, an unreadable disable.ini
// refuses, no groups.ini means no groups. A file that cannot be read or a log that cannot be
// written is named in `problems` (for stderr) and changes nobody's outcome otherwise.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Files.h"

namespace hg {

enum class LoginVerdict {
    Incorrect,      // no entry line matches: logged, the boxes are emptied
    Disabled,       // listed in disable.ini
    MustChange,     // listed in mcpass.ini: the forced change comes first
    NoGroups,       // logged in, but in no group
    OneGroup,       // logged in; the group is applied at once
    SeveralGroups,  // logged in; the user chooses
    Unchecked,      // the store could not be asked (hgkeeper missing or failing): nobody passes
};

struct LoginDecision {
    LoginVerdict verdict = LoginVerdict::Incorrect;
    // For the last three verdicts: the user's groups in file order, each once.
    std::vector<std::string> groups;
    std::vector<std::string> problems;
};

// name and password as typed (code page 1252).
LoginDecision decideLogin(Files& files, const Clock& clock, std::string_view name,
                          std::string_view password);

// The network edition's offline login, while the data server cannot be reached: the same decision,
// made only against the last set a download made live whole (WholeSet.h) and checked under the
// data directory's writers' lock, so no writer changes the set between the check and the decision.
// Without such a set nobody passes (Unchecked, the reason in `problems`). Its log lines say
// offline: "   - 'bob' successfully logged in offline." and "   - Incorrect login while computer
// was locked and offline.  User: 'bob'.".
LoginDecision decideOfflineLogin(Files& files, const Clock& clock, std::string_view name,
                                 std::string_view password);

}  // namespace hg
