// MainData: what the main window clears: the three logs.
#pragma once

#include <vector>

#include "accountstore/AccountStore.h"
#include "platform/core/Clock.h"
#include "platform/core/Expected.h"
#include "platform/core/Files.h"

namespace hg::console {

struct LogClearFailure {
    LogFile log;
    IoError error;
};
// Empties admin.txt, locker.txt and errorlog.txt and writes into each the one line
// "   - Log cleared", all three with the same date and time. The logs that could not be cleared.
std::vector<LogClearFailure> clearAllLogs(Files& files, const Clock& clock);

}  // namespace hg::console
