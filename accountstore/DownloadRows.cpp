#include "accountstore/DownloadRows.h"

#include <array>

namespace hg::wire {
namespace {

constexpr std::array<DownloadRow, 11> kRows{{
    {"GET\xC6GROUPS.INI", "\\data\\groups.ini", "Connected.  Waiting for data....(groups)",
     "wskConnect"},
    {"GET\xC6"
     "APREFS.INI",
     "\\data\\aprefs.ini", "Connected.  Waiting for data....(aprefs)", "wskAprefs"},
    {"GET\xC6"
     "CPASS.INI",
     "\\data\\cpass.ini", "Connected.  Waiting for data....(cpass)", "wskCpass"},
    {"GET\xC6"
     "DELETE.INI",
     "\\data\\delete.ini", "Connected.  Waiting for data....(delete)", "wskDelete"},
    {"GET\xC6"
     "DISABLE.INI",
     "\\data\\disable.ini", "Connected.  Waiting for data....(disable)", "wskDisable"},
    {"GET\xC6MCPASS.INI", "\\data\\mcpass.ini", "Connected.  Waiting for data....(mcpass)",
     "wskMCPass"},
    {"GET\xC6PFILE.INI", "\\data\\pfile.ini", "Connected.  Waiting for data....(pfile)",
     "wskPfile"},
    {"GET\xC6PROG.INI", "\\data\\prog.ini", "Connected.  Waiting for data....(prog)", "wskProg"},
    {"GET\xC6REPAIR.INI", "\\data\\repair.ini", nullptr, "wskRepair"},
    {"GET\xC6USERNAMS.INI", "\\data\\usernams.ini", "Connected.  Waiting for data....(usernams)",
     "wskUsernams"},
    {"GET\xC6WELCOME.INI", "\\data\\welcome.ini", "Connected.  Waiting for data....(welcome)",
     "wskWelcome"},
}};

}  // namespace

std::span<const DownloadRow> downloadRows() {
    return kRows;
}

bool fetches(Program program, std::size_t row) {
    return row < kRows.size() &&
           (program == Program::Locker || kRows[row].consoleStatus != nullptr);
}

std::vector<std::string> downloadPaths() {
    std::vector<std::string> paths;
    for (const DownloadRow& row : kRows) paths.emplace_back(row.path);
    return paths;
}

}  // namespace hg::wire
