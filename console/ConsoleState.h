// ConsoleState: the console's run-wide record, one for the whole run, made in main and handed to
// the windows that need it. Account text in it is code page 1252.
#pragma once

#include <optional>
#include <string>

#include "serverlink/ServerSettings.h"

namespace hg::console {

enum class SelectionKind { Nothing, User, Group };

struct ConsoleState {
    // The directory of the running program: the prefix of every data, log and program path.
    std::string applicationDirectory;
    // From prog.ini at start: 1 asks for an administrator's login, 0 or unset does not.
    std::optional<int> askPassword;
    // The first line of delete.ini as read, or the number Preferences set (as " 1 " or " 0 ");
    // Delete asks first unless its numeric value is 0 (see confirmsDelete in SettingFiles.h).
    std::string confirmDelete;
    // Set by a click in the main window's lists.
    SelectionKind selectionKind = SelectionKind::Nothing;
    // The user the user dialogs work on.
    std::string currentUser;
    // The group the group dialogs and restriction editors work on.
    std::string currentGroup;
    // The data server of the network edition and the bounds of its replies.
    serverlink::ServerSettings server;
};

}  // namespace hg::console
