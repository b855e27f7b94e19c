// Main: the console's main window. It lists every user and every group, read again from the data
// files each time it becomes the active window among the console's windows, keeps track of what is
// selected, and reports each command that opens another window by a signal for the hub.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QPoint>

#include "console/ConsoleState.h"
#include "console/logic/Deletion.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Form.h"
#include "platform/qt/Platform.h"

class QLabel;
class QListWidget;
class QMenuBar;

namespace hg::console {

class Main : public Form {
    Q_OBJECT
public:
    Main(Platform& platform, ConsoleState& state);

    // Both lists read again from usernams.ini and groups.ini, nothing selected, the confirm-delete
    // setting from delete.ini. A missing usernams.ini is told and ends the console.
    void refresh();
    // The selected entries, in list order.
    std::vector<std::string> selectedUsers() const;
    std::vector<std::string> selectedGroups() const;

signals:
    void newRequested();
    void newUserRequested();
    void newGroupRequested();
    // After Open found exactly one entry: ConsoleState's current user or group names it.
    void openUserRequested();
    void openGroupRequested();
    void deleteRequested(hg::console::DeleteVariant variant);
    void preferencesRequested();
    void logsRequested();
    // View Logs: the locker log in the text viewer.
    void logViewRequested();
    void lockRequested();
    void checkDatabaseRequested();
    void pasteRequested(const QString& text);
    void aboutRequested();
    // Exit, Esc, or a user list that cannot be read: the console ends without anything more.
    void endRequested();
    // The close box: the console ends, the network edition saving first.
    void closeBoxUsed();

protected:
    void onLoad() override;
    void onActivate() override;
    bool onKeyPress(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct ToolbarButton {
        QLabel* button;
        QLabel* pressedLook;
        QPoint pressedAt;  // where the pressed look covers the button, in pixels
        std::function<void()> command;
    };

    void buildMenus(QMenuBar& bar);
    void buildToolbar(QWidget& client);
    // False when the console is ending (the user list could not be read).
    bool fillUserList();
    void fillGroupList();
    void onUserListClick();
    void onGroupListClick();
    void open();
    void copy();
    void paste();
    void selectAll();
    void clearAllLogs();
    void exit();
    void message(const QString& text, const QString& title, MessageIcon icon);

    Platform& platform_;
    ConsoleState& state_;
    QListWidget* userList;
    QListWidget* groupList;
    std::vector<ToolbarButton> toolbar_;
    // The toolbar button the mouse went down on, until it comes up.
    const ToolbarButton* pressed_ = nullptr;
    // The lists are being filled by the program: their selection changes are no clicks.
    bool filling_ = false;
    // Whether the last time this window stopped being active another window of the console took
    // over (a dialog) rather than another program or a message box.
    bool leftForConsoleWindow_ = true;
};

}  // namespace hg::console
