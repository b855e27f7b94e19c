// FileMessages: what the console tells an administrator when a file cannot be used, naming the file
// by its real path and the system's reason.
#pragma once

#include <string_view>

#include <QString>

#include "platform/core/Expected.h"
#include "platform/core/Files.h"

namespace hg::console {

// relativePath as the account store names files ("\data\groups.ini", "\logs\admin.txt").
QString unreadableFileMessage(const Files& files, std::string_view relativePath,
                              const IoError& error);
// A change that was not made: the file is as it was before.
QString unchangedFileMessage(const Files& files, std::string_view relativePath,
                             const IoError& error);
QString unwritableLogMessage(const Files& files, std::string_view relativePath,
                             const IoError& error);

}  // namespace hg::console
