// GroupEditing: the plain steps behind the group dialogs and the program editor, and what they
// show when a data file cannot be read or changed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "accountstore/AccountStore.h"
#include "accountstore/Text.h"
#include "platform/core/Expected.h"
#include "platform/core/Files.h"

namespace hg {
struct Platform;
}

namespace hg::console {

// The program entry stored for a file chosen in the file-open dialog (a UTF-8 path): its bare file
// name in code page 1252, which is what the allowed-program list matches. Empty for a path ending
// in "/".
Expected<std::string, text::Unrepresentable> programEntryOf(std::string_view chosenPath);

enum class AddProgramOutcome { Added, AlreadyListed };
// Adds the entry to the group's programs unless one of them equals it ignoring case.
Expected<AddProgramOutcome> addProgramOnce(Files& files, std::string_view group,
                                           std::string_view entry);

// The file trouble's notice in an exclamation box: the data file that could not be read (nothing
// was changed) or changed (the change stopped there), by its path, with the system's reason.
void reportReadFailure(Platform& platform, DataFile file, const IoError& error);
void reportChangeFailure(Platform& platform, DataFile file, const IoError& error);

}  // namespace hg::console
