// runProgram: runs a built program as a test would from a shell, waits, and collects what it said.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/fake/core/TempDirectory.h"

namespace hg::fake {

struct ProgramOutcome {
    int status = -1;  // -1 when it could not run or did not exit normally
    std::string out;
    std::string err;
};

// stdout and stderr go through the files "stdout" and "stderr" of `scratch`; with `input`, standard
// input reads it from the file "stdin" there (else it is the test's own).
ProgramOutcome runProgram(const TempDirectory& scratch, const std::string& program,
                          const std::vector<std::string>& args,
                          const std::optional<std::string>& input = std::nullopt);

}  // namespace hg::fake
