// UserFiles: the installation the user and delete tests start from — the users alice, Bob and
// Bobby with their entries, flags and groups — and the checks they share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "tests/accountstore/StoreFixture.h"

namespace hg::testing {

// The admin.txt line of 2 March 2000, 09:05:03.
inline std::string adminLine(std::string_view message) {
    return "03-02-2000   09:05:03" + std::string(message) + "\r\n";
}

class UserFilesTest : public StoreTest {
protected:
    void SetUp() override {
        put("usernams.ini", "alice\r\nBob\r\nBobby\r\n");
        put("pfile.ini",
            "ALICE\xB5"
            "5880\r\nBOB\xB5"
            "1940\r\nBOBBY\xB5"
            "5880\r\n");
        put("aprefs.ini", "alice\r\n");
        put("cpass.ini", "alice\r\nBob\r\nBobby\r\n");
        put("mcpass.ini", "Bobby\r\n");
        put("disable.ini", "BOB\r\n");
        put("groups.ini",
            "\xC6GROUP\xC6Lab\r\nUSER\xC6"
            "Bob\r\nUSER\xC6"
            "Bobby\r\n~END~\r\n"
            "\xC6GROUP\xC6Staff\r\nUSER\xC6"
            "bob\r\nPROGRAM\xC6\xC6"
            "ALL\r\n~END~\r\n");
    }

    // Every data file of data/ with its bytes.
    std::map<std::string, std::string> dataFiles() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "data")) {
            // .lock and .line hold no data: they are the writers' lock and the line for it.
            if (entry.is_regular_file() && entry.path().filename() != ".lock" &&
                entry.path().filename() != ".line") {
                const std::string name = entry.path().filename().string();
                out[name] = get(name);
            }
        }
        return out;
    }
    std::string adminLog() const {
        return dir.exists("logs/admin.txt") ? dir.readFile("logs/admin.txt") : std::string();
    }
};

}  // namespace hg::testing
