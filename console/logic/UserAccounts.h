// UserAccounts: the words of the New User and User Options dialogs for the outcomes of the account
// store's user operations (accountstore/UserAccounts.h), which do the file work.
#pragma once

#include <optional>

#include "accountstore/UserAccounts.h"
#include "console/logic/FileTrouble.h"

namespace hg::console {

// The message box of a refusal; no value for the outcomes that are none.
std::optional<Notice> refusalOf(CreateOutcome outcome);
std::optional<Notice> refusalOf(SaveOutcome outcome);
// The message box of an unknown user at Fill.
Notice userNotFoundNotice();

}  // namespace hg::console
