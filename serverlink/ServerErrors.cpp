/*
 * Shows the console's question after too many server errors, and builds the status text a window
 * shows when it restarts after an error.
 */
#include "serverlink/ServerErrors.h"

#include "platform/qt/Dialogs.h"
#include "platform/qt/Processes.h"

namespace hg::serverlink {

void askToChangeServer(Dialogs& dialogs, Processes& processes) {
    const MessageAnswer answer = dialogs.messageBox(
        QStringLiteral("Errors occured while communicating with the Hallgard Pro Server.  Do you "
                       "want to change the server address?"),
        QStringLiteral("Hallgard Pro"), MessageIcon::Critical, MessageButtons::YesNo,
        MessageAnswer::No);
    // Only a Yes answer starts the relink program; any other answer starts nothing.
    if (answer == MessageAnswer::Yes)
        processes.start(kRelinkProgram, ShowState::Minimized);
}

QString restartingText(const QString& description) {
    // For example "Timeout" becomes "Timeout.  Restarting....".
    return description + QStringLiteral(".  Restarting....");
}

}  // namespace hg::serverlink
