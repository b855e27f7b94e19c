// ToolCli: the command-line conventions every program of the suite keeps: --help prints the usage
// and a short description on stdout and ends with status 0, --version prints the suite's version
// and ends with 0, and a wrong argument prints what is wrong and the usage on stderr and ends with
// status 2. And the application directory a tool works on: --appdir DIR, or its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Expected.h"

namespace hg::cli {

struct ToolInfo {
    std::string_view name;     // "hgreg"
    std::string_view usage;    // "usage: hgreg ...", one or more lines without a final newline
    std::string_view summary;  // what the program does, a few lines without a final newline
};

// The suite's version, "0.1".
std::string_view version();

// --help: the usage and the summary on stdout; the status to end with (0, or 1 when stdout cannot
// be written).
int printHelp(const ToolInfo& tool);
// --version: "hgreg (Hallgard Pro) 0.1" on stdout; the status to end with.
int printVersion(const ToolInfo& tool);
// A wrong argument: "hgreg: <reason>" (when there is one) and the usage on stderr; returns 2.
int usageError(const ToolInfo& tool, std::string_view reason);

// --appdir DIR or --appdir=DIR the first time: takes it (DIR too) from argv[i] on into `given`.
// False for any other argument and for a second --appdir.
bool takeAppDirectory(int argc, char** argv, int& i, std::optional<std::string>& given);
// --appdir's directory, absolute and without links, or else the tool's own; or why there is none:
// "no such directory: DIR", "cannot find the directory of hgpolicy; give --appdir DIR".
Expected<std::string> applicationDirectory(const ToolInfo& tool,
                                           const std::optional<std::string>& given);

}  // namespace hg::cli
