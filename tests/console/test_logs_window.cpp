// The logs window: its size by edition, the three logs viewed and cleared, and a clear that fails;
// on an installed system the viewer gets a private copy of what the keeper gave.
#include "console/windows/logsForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "console/Console.h"
#include "console/windows/Main.h"
#include "platform/fake/core/FailingFiles.h"
#include "tests/console/ConsoleRig.h"

namespace hg {
namespace {

using console::logsForm;
using testing::ConsoleRig;

class LogsWindowTest : public ::testing::Test {
protected:
    QPushButton& button(logsForm& window, const char* name) {
        auto* found = window.findChild<QPushButton*>(name);
        if (found == nullptr)
            ADD_FAILURE() << "no button " << name;
        return *found;
    }
    void open(logsForm& window) {
        window.show();
        ConsoleRig::settle();
    }

    ConsoleRig rig;
};

TEST_F(LogsWindowTest, TheEditionDecidesTheHeightAndUpdate) {
    struct Row {
        const char* name;
        logsForm::Edition edition;
        int heightTwips;
        bool update;
    };
    const Row rows[] = {
        {"stand-alone", logsForm::Edition::StandAlone, 1650, false},
        {"network", logsForm::Edition::Network, 2100, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        logsForm window(rig.platform, row.edition);
        open(window);
        EXPECT_EQ(window.height(), twipsToPixels(row.heightTwips - logsForm::kTitleAndBorders));
        EXPECT_EQ(window.width(), twipsToPixels(3585));
        EXPECT_EQ(button(window, "cmdUpdate").isEnabled(), row.update);
        // Close keeps it loaded: a second showing keeps what the first load set.
        button(window, "close").click();
        EXPECT_FALSE(window.isVisible());
        open(window);
        EXPECT_EQ(window.height(), twipsToPixels(row.heightTwips - logsForm::kTitleAndBorders));
        EXPECT_EQ(button(window, "cmdUpdate").isEnabled(), row.update);
        // The status line lies wholly below the stand-alone window's edge, wholly above the
        // network edition's; Close is in view in both.
        const QLabel* status = window.findChild<QLabel*>("lblStatus");
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->geometry().bottom() < window.height(), row.update);
        EXPECT_EQ(status->geometry().top() >= window.height(), !row.update);
        EXPECT_LT(button(window, "close").geometry().bottom(), window.height());
    }
}

TEST_F(LogsWindowTest, EachClearLeavesOneLineAndSaysSo) {
    struct Row {
        const char* button;
        const char* file;
        QString message;
        QString title;
    };
    const Row rows[] = {
        {"clearStartup", "\\logs\\locker.txt", "Logs Cleared.", "Hallgard Pro"},
        {"clearAdmin", "\\logs\\admin.txt", "Administration Log Cleared.", "Log Cleared"},
        {"clearError", "\\logs\\errorlog.txt", "Error Log Cleared.", "Log Cleared"},
    };
    logsForm window(rig.platform, logsForm::Edition::StandAlone);
    open(window);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        rig.fake.writeFile(row.file, "01-01-2000   00:00:01   - old line\r\nsecond\r\n");
        button(window, row.button).click();
        EXPECT_EQ(rig.file(row.file), testing::logged("   - Log cleared"));
        const auto& told = rig.fake.dialogs().messageBoxes().back();
        EXPECT_EQ(told.text, row.message);
        EXPECT_EQ(told.title, row.title);
        EXPECT_EQ(told.icon, MessageIcon::Information);
    }
}

TEST_F(LogsWindowTest, ViewOpensEachLogMaximisedInTheTextViewer) {
    rig.state.applicationDirectory = "/opt/hallgard";
    logsForm& window = rig.windows().get<logsForm>();
    open(window);
    for (const char* name : {"viewStartup", "viewAdmin", "viewError"}) button(window, name).click();
    const auto& started = rig.fake.processes().started();
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0].commandLine, "notepad /opt/hallgard\\logs\\locker.txt");
    EXPECT_EQ(started[1].commandLine, "notepad /opt/hallgard\\logs\\admin.txt");
    EXPECT_EQ(started[2].commandLine, "notepad /opt/hallgard\\logs\\errorlog.txt");
    for (const auto& call : started) EXPECT_EQ(call.show, ShowState::Maximized);

    rig.fake.processes().setStartSucceeds(false);
    button(window, "viewAdmin").click();
    EXPECT_EQ(
        rig.messages().back(),
        "Hallgard Pro: The log could not be shown: notepad /opt/hallgard\\logs\\admin.txt could "
        "not be started.");
}

// On an installed system the logs belong to the suite's own user (0640), so an administrator's
// viewer could not open them: the keeper gives their bytes and the viewer gets a private copy, from
// the logs window and from View Logs alike. A log the keeper cannot give is told; no viewer starts.
TEST(LogsThroughTheKeeper, TheViewerGetsAPrivateCopyOfWhatTheKeeperGave) {
    ConsoleRig rig;
    const std::string dir = rig.appDir();
    std::filesystem::create_directories(dir + "/registry");
    std::filesystem::copy_file(HG_KEEPER_BINARY, dir + "/hgkeeper");
    rig.fake.writeFile("\\logs\\admin.txt", "03-02-2000   09:05:03   - User added - 'x'\r\n");
    rig.fake.writeFile("\\logs\\locker.txt", std::string("bob\0\xE9\r\n", 6));
    std::filesystem::remove(dir + "/logs/errorlog.txt");
    const auto store = keeper::keeperStoreAccess(dir, dir + "/hgkeeper");
    Platform platform{store->files(),
                      rig.fake.registry(),
                      rig.fake.clock(),
                      rig.fake.desktop(),
                      rig.fake.dialogs(),
                      rig.fake.processes(),
                      rig.fake.platform().sockets,
                      rig.fake.lockdown()};
    console::ConsoleState state;
    state.applicationDirectory = dir;
    testing::FakeEnding ending;
    console::Console console{platform, state, ending, *store};

    logsForm& window = console.windows().get<logsForm>();
    window.show();
    ConsoleRig::settle();
    for (const char* name : {"viewAdmin", "viewError"})
        window.findChild<QPushButton*>(name)->click();
    ConsoleRig::control<QAction>(console.windows().get<console::Main>(), "mnuViewLogs")->trigger();

    const auto& started = rig.fake.processes().started();
    ASSERT_EQ(started.size(), 2u) << "no viewer for the missing error log";
    EXPECT_NE(rig.messages().back().find("errorlog.txt"), std::string::npos)
        << rig.messages().back();
    const std::pair<std::string, std::string> shown[] = {
        {"admin.txt", rig.fake.readFile("\\logs\\admin.txt").value()},
        {"locker.txt", rig.fake.readFile("\\logs\\locker.txt").value()},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(shown[i].first);
        const std::string& command = started[i].commandLine;
        ASSERT_TRUE(command.starts_with("notepad \"") && command.ends_with("\"")) << command;
        const std::string copy = command.substr(9, command.size() - 10);
        EXPECT_TRUE(copy.ends_with("/" + shown[i].first)) << copy;
        EXPECT_FALSE(copy.starts_with(dir)) << "not the log itself";
        EXPECT_EQ(started[i].show, ShowState::Maximized);
        std::string bytes(std::filesystem::file_size(copy), '\0');
        std::FILE* in = std::fopen(copy.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), in), bytes.size());
        std::fclose(in);
        EXPECT_EQ(bytes, shown[i].second);
        struct stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_EQ(::stat(std::filesystem::path(copy).parent_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    const std::string first = started[0].commandLine;
    std::filesystem::remove_all(
        std::filesystem::path(first.substr(9, first.size() - 10)).parent_path());
}

TEST_F(LogsWindowTest, TheNetworkEditionLeavesTheLockerLogToTheServer) {
    rig.fake.writeFile("\\logs\\locker.txt", "kept\r\n");
    logsForm window(rig.platform, logsForm::Edition::Network);
    QSignalSpy remoteClear(&window, &logsForm::remoteClearRequested);
    QSignalSpy update(&window, &logsForm::updateRequested);
    open(window);
    button(window, "clearStartup").click();
    button(window, "cmdUpdate").click();
    EXPECT_EQ(remoteClear.count(), 1);
    EXPECT_EQ(update.count(), 1);
    EXPECT_EQ(rig.file("\\logs\\locker.txt"), "kept\r\n");
    EXPECT_TRUE(rig.fake.dialogs().messageBoxes().empty());
}

TEST_F(LogsWindowTest, TheOutOfViewButtonsAreReachedByTheKeyboardAndEscCloses) {
    logsForm window(rig.platform, logsForm::Edition::StandAlone);
    open(window);
    window.activateWindow();
    button(window, "close").setFocus();
    QWidget* next = button(window, "close").nextInFocusChain();
    while (next != nullptr && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->objectName(), "viewError");
    EXPECT_GT(next->mapTo(&window, QPoint(0, 0)).y(), window.height());

    QTest::keyClick(&button(window, "viewError"), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.isLoaded());
}

TEST_F(LogsWindowTest, AClearThatFailsNamesTheFileAndDoesNotSayCleared) {
    rig.failing.fail(fake::FailingFiles::Operation::WriteAll, "\\logs\\admin.txt");
    logsForm window(rig.platform, logsForm::Edition::StandAlone);
    open(window);
    button(window, "clearAdmin").click();
    ASSERT_EQ(rig.fake.dialogs().messageBoxes().size(), 1u);
    const auto& told = rig.fake.dialogs().messageBoxes()[0];
    EXPECT_TRUE(told.text.contains(QString::fromStdString(rig.appDir() + "/logs/admin.txt")))
        << told.text.toStdString();
    EXPECT_EQ(told.icon, MessageIcon::Exclamation);
}

TEST(LogsFromTheMainWindow, TheMainWindowWaitsUntilTheWindowIsClosed) {
    ConsoleRig rig;
    rig.startToMain();
    console::Main& main = rig.mainWindow();
    for (int showing = 0; showing < 2; ++showing) {
        QTest::mouseClick(ConsoleRig::control<QLabel>(main, "Image5"), Qt::LeftButton);
        ConsoleRig::settle();
        auto& window = rig.windows().get<logsForm>();
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(main.isEnabled());
        EXPECT_FALSE(ConsoleRig::control<QPushButton>(window, "cmdUpdate")->isEnabled());
        ConsoleRig::control<QPushButton>(window, "close")->click();
        ConsoleRig::settle();
        EXPECT_TRUE(main.isEnabled());
    }
}

}  // namespace
}  // namespace hg
