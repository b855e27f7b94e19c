// The command-line conventions every tool keeps, run as programs: --help prints the usage on
// stdout and ends with 0, --version prints the version, a wrong argument prints the usage on
// stderr and ends with 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/core/RunProgram.h"
#include "platform/fake/core/TempDirectory.h"

namespace {

using hg::fake::TempDirectory;

struct Tool {
    const char* name;
    const char* path;
    std::vector<std::string> wrong;  // a wrong command line
};

const Tool kTools[] = {
    {"hgreg", HGREG_PATH, {"query", "HKLM\\Software", "--bogus"}},
    {"hgpolicy", HGPOLICY_PATH, {"show", "--bogus"}},
    {"hgrunonce", HGRUNONCE_PATH, {"--bogus"}},
    {"hgrelink", HGRELINK_PATH, {"--bogus"}},
};

TEST(ToolConventions, HelpVersionAndWrongArgumentsInEveryTool) {
    TempDirectory scratch;
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.name);
        const std::string usage = std::string("usage: ") + tool.name;

        auto r = hg::fake::runProgram(scratch, tool.path, {"--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.starts_with(usage)) << r.out;
        EXPECT_NE(r.out.find(std::string("See ") + tool.name + "(1)"), std::string::npos);
        EXPECT_EQ(r.err, "");

        r = hg::fake::runProgram(scratch, tool.path, {"--version"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string(tool.name) + " (Hallgard Pro) " HG_VERSION "\n");
        EXPECT_EQ(r.err, "");

        r = hg::fake::runProgram(scratch, tool.path, tool.wrong);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
    }
}

// hgreg keeps reg.exe's own help switch, and "--help" as the data of /d is data.
TEST(ToolConventions, HgregTakesSlashQuestionMarkAndKeepsHelpAsData) {
    TempDirectory app;
    TempDirectory scratch;
    app.makeDirectory("registry");
    auto r = hg::fake::runProgram(scratch, HGREG_PATH, {"/?"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("usage: hgreg")) << r.out;

    r = hg::fake::runProgram(
        scratch, HGREG_PATH,
        {"add", "HKLM\\Software\\Demo", "/v", "Text", "/d", "--help", "--appdir", app.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    r = hg::fake::runProgram(
        scratch, HGREG_PATH,
        {"query", "HKLM\\Software\\Demo", "/v", "Text", "--appdir", app.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Text    REG_SZ    --help\n"), std::string::npos) << r.out;
}

}  // namespace
