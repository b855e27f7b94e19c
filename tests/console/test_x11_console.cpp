// The real hgconsole on an X server (Xvfb, no window manager) with the sample installation, driven
// like an administrator: keys come through XTEST (xdotool without --window). This test, another X
// client, reads what the console puts on the clipboard.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/core/TempDirectory.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Waits for a condition for up to `limit` (a bound for a broken program, not a speed goal).
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// A visible top-level window with exactly this title, within the bound.
bool windowShown(const std::string& title) {
    return run("timeout 10 xdotool search --sync --onlyvisible --name '^" + title +
               "$' >/dev/null 2>&1");
}

void keys(const std::string& names) {
    ASSERT_TRUE(run("xdotool key --delay 30 " + names)) << names;
}

void type(const std::string& text) {
    ASSERT_TRUE(run("xdotool type --delay 30 '" + text + "'")) << text;
}

// No visible top-level window with exactly this title, within the bound.
bool windowGone(const std::string& title) {
    return eventually([&] {
        return !run("xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1");
    });
}

// The text of the CLIPBOARD selection, asked for as UTF-8.
class Clipboard {
public:
    Clipboard() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_) != 0)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        clipboard_ = atom("CLIPBOARD");
        utf8_ = atom("UTF8_STRING");
        property_ = atom("HG_TEST_CLIPBOARD");
    }
    ~Clipboard() { xcb_disconnect(c_); }
    bool ok() const { return xcb_connection_has_error(c_) == 0; }

    std::optional<std::string> text() {
        xcb_convert_selection(c_, window_, clipboard_, utf8_, property_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        bool notified = false;
        eventually(
            [&] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                    notified = notified || (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
                    std::free(event);
                }
                return notified;
            },
            5s);
        if (!notified)
            return std::nullopt;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
            nullptr);
        if (reply == nullptr)
            return std::nullopt;
        std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return value;
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    }

    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0;
    xcb_atom_t utf8_ = 0;
    xcb_atom_t property_ = 0;
};

// One connection held from before the first test to after the last: the X server starts over when
// its last client leaves, which would otherwise happen between two tests.
class ServerKeptUp : public ::testing::Environment {
public:
    void SetUp() override { connection_ = xcb_connect(nullptr, nullptr); }
    void TearDown() override { xcb_disconnect(connection_); }

private:
    xcb_connection_t* connection_ = nullptr;
};
::testing::Environment* const kServerKeptUp = ::testing::AddGlobalTestEnvironment(new ServerKeptUp);

// The sample installation in a temporary directory with its own copy of the program.
class Installation {
public:
    Installation() {
        std::filesystem::copy(HG_SAMPLE_DIR, dir.path(), std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(HG_CONSOLE_BINARY, dir.path() + "/hgconsole");
    }
    std::string file(const std::string& relative) const {
        return dir.exists(relative) ? dir.readFile(relative) : std::string("<missing>");
    }
    hg::fake::TempDirectory dir;
};

class ConsoleRun {
public:
    explicit ConsoleRun(const Installation& installation) {
        const std::string program = installation.dir.path() + "/hgconsole";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errors = installation.dir.path() + "/stderr.txt";
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT, 0644);
        const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(failed, 0) << std::strerror(failed);
    }
    ~ConsoleRun() {
        if (!exitStatus(0ms)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once it has ended by itself within the bound.
    std::optional<int> exitStatus(std::chrono::milliseconds limit = 10s) {
        eventually(
            [this] {
                int status = 0;
                if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
                    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return status_.has_value();
            },
            limit);
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

TEST(ConsoleX11Test, LoginShowsTheSampleUsersAndEscEnds) {
    // Kept open for the whole test: the X server starts over when its last client leaves.
    Clipboard clipboard;
    ASSERT_TRUE(clipboard.ok()) << "run under an X server";
    Installation installation;
    ConsoleRun console(installation);

    // The sample asks for an administrator's login at start.
    ASSERT_TRUE(windowShown("Enter Password")) << installation.file("stderr.txt");
    ASSERT_TRUE(run("xdotool type --delay 30 alice"));
    keys("Tab");
    ASSERT_TRUE(run("xdotool type --delay 30 abc"));
    keys("Return");
    ASSERT_TRUE(windowShown("Hallgard Professional")) << installation.file("stderr.txt");

    // The user list has the keyboard: its first and last entries, copied.
    keys("End ctrl+c");
    EXPECT_EQ(clipboard.text(), "dave");
    keys("Home ctrl+c");
    EXPECT_EQ(clipboard.text(), "alice");

    keys("Escape");
    EXPECT_EQ(console.exitStatus(), 0);
    EXPECT_EQ(installation.file("logs/admin.txt"), "<missing>");
}

// The lock is the toolbar's last picture (Picture1, 5010, 90, 615 x 630 twips in the client area,
// below the menu bar): its centre is 354 pixels from the left; 50 pixels from the window's top is
// inside it for any menu bar from 2 to 44 pixels high.
TEST(ConsoleX11Test, TheLockHidesTheMainWindowUntilAnAdministratorTypesTheRightPassword) {
    ASSERT_TRUE(Clipboard().ok()) << "run under an X server";
    Installation installation;
    ConsoleRun console(installation);
    ASSERT_TRUE(windowShown("Enter Password")) << installation.file("stderr.txt");
    type("alice");
    keys("Tab");
    type("abc");
    keys("Return");
    ASSERT_TRUE(windowShown("Hallgard Professional")) << installation.file("stderr.txt");

    ASSERT_TRUE(
        run("xdotool search --onlyvisible --name '^Hallgard Professional$' "
            "mousemove --window %1 354 50 click 1"));
    ASSERT_TRUE(windowShown("Enter Password")) << installation.file("stderr.txt");
    EXPECT_TRUE(windowGone("Hallgard Professional"));

    // A wrong password: told, logged, still locked; the typed name stays for the next attempt.
    type("alice");
    keys("Tab");
    type("abd");
    keys("Return");
    ASSERT_TRUE(windowShown("Hallgard Pro"));
    keys("Return");
    ASSERT_TRUE(windowGone("Hallgard Pro"));
    EXPECT_TRUE(windowGone("Hallgard Professional"));
    const std::string log = installation.file("logs/admin.txt");
    const std::string refused = "   - Invalid password while opening Admin.  User:  'alice'\r\n";
    EXPECT_TRUE(log.size() == 21 + refused.size() && log.ends_with(refused)) << log;

    keys("ctrl+a");
    type("abc");
    keys("Return");
    ASSERT_TRUE(windowShown("Hallgard Professional")) << installation.file("stderr.txt");
    EXPECT_TRUE(windowGone("Enter Password"));

    keys("Escape");
    EXPECT_EQ(console.exitStatus(), 0);
    EXPECT_EQ(installation.file("logs/admin.txt"), log);
}

// Ctrl+N opens New User; Alt+D (Done) creates the user: first in the name list and in pfile.ini.
TEST(ConsoleX11Test, NewUserTypedAndDoneWritesTheFiles) {
    ASSERT_TRUE(Clipboard().ok()) << "run under an X server";
    Installation installation;
    const std::string names = installation.file("data/usernams.ini");
    const std::string entries = installation.file("data/pfile.ini");
    ConsoleRun console(installation);
    ASSERT_TRUE(windowShown("Enter Password")) << installation.file("stderr.txt");
    type("alice");
    keys("Tab");
    type("abc");
    keys("Return");
    ASSERT_TRUE(windowShown("Hallgard Professional")) << installation.file("stderr.txt");

    keys("ctrl+n");
    ASSERT_TRUE(windowShown("New User")) << installation.file("stderr.txt");
    type("zed");
    keys("Tab");
    type("pw");
    keys("Tab");
    type("pw");
    keys("alt+d");
    ASSERT_TRUE(windowGone("New User"));
    // 20 x ('p' + 'w') = 4620.
    EXPECT_EQ(installation.file("data/usernams.ini"), "zed\r\n" + names);
    EXPECT_EQ(installation.file("data/pfile.ini"),
              "ZED\xB5"
              "4620\r\n" +
                  entries);
    EXPECT_TRUE(installation.file("logs/admin.txt").ends_with("   - User added - 'zed'\r\n"));

    keys("Escape");
    EXPECT_EQ(console.exitStatus(), 0);
}

}  // namespace
