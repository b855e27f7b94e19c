#include "tools/ToolCli.h"

#include <cstdio>

namespace hg::cli {
namespace {

int finish() {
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

}  // namespace hg::cli
