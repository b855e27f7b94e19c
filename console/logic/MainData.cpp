#include "console/logic/MainData.h"

#include "accountstore/EventLog.h"
#include "accountstore/Text.h"

namespace hg::console {

std::vector<LogClearFailure> clearAllLogs(Files& files, const Clock& clock) {
    std::string content;
    text::appendLine(content, logLine(clock, logmsg::logCleared()));
    std::vector<LogClearFailure> failures;
    for (LogFile log : {LogFile::Admin, LogFile::Locker, LogFile::Error}) {
        const Status written = files.writeAll(logFilePath(log), content, false);
        if (!written)
            failures.push_back({log, written.error()});
    }
    return failures;
}

}  // namespace hg::console
