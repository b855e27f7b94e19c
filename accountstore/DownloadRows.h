// DownloadRows: the data files of the network edition's download — the request of each, the local
// file it becomes, which program fetches it and what the programs' start-up windows show for it —
// in their fixed order. Plain data, shared by the programs' download chain (serverlink) and by
// hgkeeper, which fetches the same rows on an installed system.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hg::wire {

enum class Program { Locker, Console };

struct DownloadRow {
    std::string_view request;
    std::string_view path;       // the local file written
    const char* consoleStatus;   // on connect; nullptr: the console does not fetch it
    const char* connectionName;  // the locker's start-up window names its connections so
};

// The eleven rows in their fixed order.
std::span<const DownloadRow> downloadRows();
// Whether the program fetches the row: the locker every row, the console all but REPAIR.INI.
bool fetches(Program program, std::size_t row);
// The local file of every row: the set a download replaces, whichever program runs it.
std::vector<std::string> downloadPaths();

// The console's start-up window asks a row again on a fresh connection when it has had no data by
// its watchdog's next tick, every 500 ms.
inline constexpr std::chrono::milliseconds kConsoleWatchdog{500};

}  // namespace hg::wire
