/*
 * Carries out the suite's shared command-line conventions: help and version text go to stdout and
 * give 0, or 1 when flushing or writing stdout fails, while a usage error goes to stderr and
 * always gives 2. A tool's argument loop hands each argument to takeAppDirectory, which fills its
 * optional at most once. That optional then goes to applicationDirectory, which turns it into a
 * canonical directory, or falls back to the executable's own directory when it is empty.
 */
#include "tools/ToolCli.h"

#include <cstdio>

#include "platform/core/Executable.h"

namespace hg::cli {
namespace {

int finish() {
    // Flushing here makes a write failure on a closed or full stdout show in the exit status
    // instead of being lost at process exit.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

void put(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
}

}  // namespace

std::string_view version() {
    return HG_VERSION;
}

int printHelp(const ToolInfo& tool) {
    put(stdout, tool.usage);
    std::fputc('\n', stdout);
    put(stdout, tool.summary);
    std::fprintf(stdout, "\nSee %.*s(1) for more.\n", static_cast<int>(tool.name.size()),
                 tool.name.data());
    return finish();
}

int printVersion(const ToolInfo& tool) {
    std::fprintf(stdout, "%.*s (Hallgard Pro) %.*s\n", static_cast<int>(tool.name.size()),
                 tool.name.data(), static_cast<int>(version().size()), version().data());
    return finish();
}

int usageError(const ToolInfo& tool, std::string_view reason) {
    if (!reason.empty()) {
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(tool.name.size()), tool.name.data(),
                     static_cast<int>(reason.size()), reason.data());
    }
    put(stderr, tool.usage);
    return 2;
}

bool takeAppDirectory(int argc, char** argv, int& i, std::optional<std::string>& given) {
    const std::string_view arg = argv[i];
    if (given)
        return false;
    // A bare --appdir as the last argument is not taken, so the caller reports it as an unexpected
    // argument.
    if (arg == "--appdir" && i + 1 < argc) {
        given = argv[++i];
        return true;
    }
    if (arg.starts_with("--appdir=")) {
        // 9 is the length of "--appdir="; "--appdir=" alone stores an empty string.
        given = std::string(arg.substr(9));
        return true;
    }
    return false;
}

Expected<std::string> applicationDirectory(const ToolInfo& tool,
                                           const std::optional<std::string>& given) {
    const std::optional<std::string> directory =
        given ? canonicalDirectory(*given) : executableDirectory();
    if (directory)
        return *directory;
    if (given)
        return IoError{IoError::Kind::NotFound, "no such directory: " + *given};
    return IoError{IoError::Kind::Failed, "cannot find the directory of " + std::string(tool.name) +
                                              "; give --appdir DIR"};
}

}  // namespace hg::cli
