// Command lines on any bytes: words split the same way when written back quoted, and any command
// line with any configured shell or viewer maps to a program without a crash.
#include <cstdint>
#include <string>
#include <vector>

#include "accountstore/Text.h"
#include "fuzz/FuzzInput.h"
#include "platform/core/CommandLine.h"
#include "platform/core/HiveStore.h"
#include "platform/fake/core/MemoryFiles.h"

namespace {

std::string quotedForHive(std::string_view data) {
    std::string out;
    for (char c : data) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hg;
    // The input is the shell bytes, a NUL, the viewer bytes, a NUL, and then the command line as
    // the rest.
    fuzz::FuzzInput in(data, size);
    const std::string shell(in.piece());
    const std::string viewer(in.piece());
    const std::string_view command = in.rest();

    const std::vector<std::string> words = splitCommandWords(command);
    std::string rejoined;
    for (const std::string& word : words) {
        // No split word may hold a double quote, which is what lets each word be wrapped in
        // quotes, joined with spaces and read back as the same words.
        HG_FUZZ_CHECK(word.find('"') == std::string::npos);
        rejoined += rejoined.empty() ? "\"" : " \"";
        rejoined += word;
        rejoined += '"';
    }
    HG_FUZZ_CHECK(splitCommandWords(rejoined) == words);

    // The writeAll results are ignored. The registry file holds the shell and the viewer as the
    // Explorer.exe and notepad values under the programs key.
    fake::MemoryFiles files;
    (void)files.writeAll("\\registry\\HKEY_LOCAL_MACHINE.reg",
                         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\" + std::string(kProgramsKey) +
                             "]\r\n\"Explorer.exe\"=\"" + quotedForHive(shell) +
                             "\"\r\n\"notepad\"=\"" + quotedForHive(viewer) + "\"\r\n",
                         false);
    (void)files.writeAll("\\HgTool", "", false);
    const HiveStore registry(files, text::upperCase, [](std::string_view) {});
    const CommandContext context{"/opt/hallgard", files, registry};
    // A command may map to no program at all, but any program it maps to must have at least one
    // argument.
    if (const auto argv = programForCommand(command, context))
        HG_FUZZ_CHECK(!argv->empty());
    return 0;
}
