#include "console/logic/UserAccounts.h"

namespace hg::console {
namespace {

constexpr const char* kBlankUser = "Can't create a blank user.";
constexpr const char* kPasswordsDiffer =
    "The passwords in the Password box and in the Confirm box do not match.  Please re-type them.";

}  // namespace

std::optional<Notice> refusalOf(CreateOutcome outcome) {
    switch (outcome) {
        case CreateOutcome::BlankName:
            return Notice{kBlankUser, "Blank User"};
        case CreateOutcome::PasswordsDiffer:
            return Notice{kPasswordsDiffer, "Passwords Don't Match"};
        case CreateOutcome::NameTaken:
            return Notice{"That user already exists.  Please user another name.",
                          "User Already Exists"};
        case CreateOutcome::Created:
        case CreateOutcome::Failed:
            break;
    }
    return std::nullopt;
}

std::optional<Notice> refusalOf(SaveOutcome outcome) {
    switch (outcome) {
        case SaveOutcome::BlankName:
            return Notice{kBlankUser, "Blank User"};
        case SaveOutcome::PasswordsDiffer:
            return Notice{kPasswordsDiffer, "Passwords Don't Match"};
        case SaveOutcome::NameTaken:
            return Notice{"That user already exists.  Please choose a different name.",
                          "User Already Exists"};
        case SaveOutcome::Saved:
        case SaveOutcome::Failed:
            break;
    }
    return std::nullopt;
}

Notice userNotFoundNotice() {
    return Notice{"The user was not found.", "User Not Found"};
}

}  // namespace hg::console
