#include "console/windows/Main.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <algorithm>

#include "accountstore/AccountStore.h"
#include "accountstore/GroupsFile.h"
#include "console/logic/FileMessages.h"
#include "console/logic/MainData.h"
#include "console/logic/SettingFiles.h"
#include "console/windows/Pictures.h"
#include "platform/qt/UiText.h"

namespace hg::console {

namespace {

constexpr int kClientWidth = 5865;
constexpr int kClientHeight = 3945;
// Where a pressed look waits while its button is up: outside the window.
constexpr int kPressedLookAway = 8000;

QAction* addCommand(QMenu& menu, const char* name, const QString& text,
                    const QKeySequence& shortcut = {}) {
    QAction* action = menu.addAction(text);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

// Sorted as the list boxes sort: case-insensitively, equal names in the order read.
void fillSorted(QListWidget& list, const std::vector<std::string>& names) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) items.append(shown(name));
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    list.addItems(items);
}

std::vector<std::string> selectedOf(const QListWidget& list) {
    std::vector<std::string> out;
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->isSelected())
            out.push_back(bytesOf(list.item(row)->text()));
    }
    return out;
}

void makeLine(QWidget& parent, const char* name, int top, const QColor& colour) {
    auto* line = new QFrame(&parent);
    line->setObjectName(name);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    setTwipsGeometry(*line, 0, top, kClientWidth, 15);
}

}  // namespace

Main::Main(Platform& platform, ConsoleState& state)
    : Form({.objectName = "Main",
            .caption = "Hallgard Professional",
            .widthTwips = kClientWidth,
            .heightTwips = kClientHeight,
            .border = FormBorder::FixedSingle,
            .helpContext = 20}),
      platform_(platform),
      state_(state) {
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName("menuBar");
    buildMenus(*menuBar);
    const int menuHeight = menuBar->sizeHint().height();
    const int width = twipsToPixels(kClientWidth);
    menuBar->setGeometry(0, 0, width, menuHeight);
    // The window tables place the controls in the client area, below the menu bar.
    auto* client = new QWidget(this);
    client->setObjectName("clientArea");
    client->setGeometry(0, menuHeight, width, twipsToPixels(kClientHeight));
    setFixedSize(width, menuHeight + twipsToPixels(kClientHeight));

    buildToolbar(*client);
    makeLabel(*client, "lblUsers", "Users:", 105, 855, 1215, 225);
    userList = makeSortedList(*client, "userList", true, 105, 1080, 2175, 2790);
    userList->setToolTip("This is a list of all of your users.");
    makeLabel(*client, "lblGroups", "Groups:", 3615, 840, 1215, 225);
    groupList = makeSortedList(*client, "groupList", true, 3615, 1080, 2175, 2790);
    setTabOrder(userList, groupList);

    // A selection made with the mouse or the keyboard is a click; one made by filling is not.
    connect(userList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_)
            onUserListClick();
    });
    connect(groupList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!filling_)
            onGroupListClick();
    });
    connect(userList, &QListWidget::itemDoubleClicked, this, [this] { open(); });
    connect(groupList, &QListWidget::itemDoubleClicked, this, [this] { open(); });
}

void Main::buildMenus(QMenuBar& bar) {
    QMenu* file = bar.addMenu("&File");
    file->setObjectName("mnuFile");
    QMenu* fresh = file->addMenu("&New");
    fresh->setObjectName("mnuNew");
    connect(addCommand(*fresh, "mnuNewUser", "&User", Qt::CTRL | Qt::Key_N), &QAction::triggered,
            this, &Main::newUserRequested);
    connect(addCommand(*fresh, "mnuNewGroup", "&Group", Qt::CTRL | Qt::Key_M), &QAction::triggered,
            this, &Main::newGroupRequested);
    connect(addCommand(*file, "mnuOpen", "&Open...", Qt::CTRL | Qt::Key_O), &QAction::triggered,
            this, [this] { open(); });
    connect(addCommand(*file, "mnuDelete", "&Delete", Qt::Key_Delete), &QAction::triggered, this,
            [this] { emit deleteRequested(DeleteVariant::Menu); });
    file->addSeparator();
    connect(addCommand(*file, "mnuCheckDB", "Check Data&base...", Qt::CTRL | Qt::Key_B),
            &QAction::triggered, this, &Main::checkDatabaseRequested);
    file->addSeparator();
    connect(addCommand(*file, "mnuViewLogs", "View &Logs", Qt::CTRL | Qt::Key_G),
            &QAction::triggered, this, &Main::logViewRequested);
    connect(addCommand(*file, "mnuClearLogs", "&Clear All Logs"), &QAction::triggered, this,
            [this] { clearAllLogs(); });
    file->addSeparator();
    connect(addCommand(*file, "mnuExit", "E&xit"), &QAction::triggered, this, [this] { exit(); });

    QMenu* edit = bar.addMenu("&Edit");
    edit->setObjectName("mnuEdit");
    // Cut has no function: there is nothing in the console to cut.
    addCommand(*edit, "mnuCut", "Cu&t", Qt::CTRL | Qt::Key_X);
    connect(addCommand(*edit, "mnuCopy", "&Copy", Qt::CTRL | Qt::Key_C), &QAction::triggered, this,
            [this] { copy(); });
    connect(addCommand(*edit, "mnuPaste", "&Paste", Qt::CTRL | Qt::Key_V), &QAction::triggered,
            this, [this] { paste(); });
    connect(addCommand(*edit, "mnuSelectAll", "Select &All", Qt::CTRL | Qt::Key_A),
            &QAction::triggered, this, [this] { selectAll(); });
    edit->addSeparator();
    connect(addCommand(*edit, "mnuPreferences", "Pre&ferences...", Qt::CTRL | Qt::Key_P),
            &QAction::triggered, this, &Main::preferencesRequested);

    QMenu* help = bar.addMenu("&Help");
    help->setObjectName("mnuHelp");
    connect(addCommand(*help, "mnuAbout", "&About...."), &QAction::triggered, this,
            &Main::aboutRequested);
}

void Main::buildToolbar(QWidget& client) {
    struct Declared {
        const char* name;
        const char* pressedName;
        const char* picture;
        const char* tip;
        int left, top, width, height;
        int shiftX, shiftY;  // of the pressed look, in twips
        std::function<void()> command;
    };
    const Declared declared[] = {
        {"Image1", "Image6", "new", "New...", 210, 75, 630, 630, 0, 0,
         [this] { emit newRequested(); }},
        {"Image2", "Image7", "open", "Open...", 1170, 30, 705, 690, 20, 30, [this] { open(); }},
        {"Image3", "Image8", "delete", "Delete...", 2145, 90, 615, 630, 0, 0,
         [this] { emit deleteRequested(DeleteVariant::Toolbar); }},
        {"Image4", "Image9", "preferences", "Preferences...", 3090, 75, 615, 630, 0, 0,
         [this] { emit preferencesRequested(); }},
        {"Image5", "Image10", "logs", "Logs...", 4050, 75, 615, 630, 0, 0,
         [this] { emit logsRequested(); }},
        {"Picture1", "Image11", "lock", "Lock Administration", 5010, 90, 615, 630, 0, 0,
         [this] { emit lockRequested(); }},
    };
    makeLine(client, "Line1", 0, QColor(0x80, 0x80, 0x80));
    makeLine(client, "Line2", 15, Qt::white);
    makeLine(client, "Line3", 765, QColor(0x80, 0x80, 0x80));
    makeLine(client, "Line4", 780, Qt::white);
    for (const Declared& d : declared) {
        QLabel* button = makeLabel(client, d.name, {}, d.left, d.top, d.width, d.height);
        button->setPixmap(toolbarPicture(d.picture, button->size(), false));
        button->setToolTip(d.tip);
        // Kept below the window's bottom edge until its button is pressed.
        QLabel* look = makeLabel(client, d.pressedName, {}, d.left, 5805, d.width, d.height);
        look->setPixmap(toolbarPicture(d.picture, look->size(), true));
        look->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QPoint at(twipsToPixels(d.left + d.shiftX), twipsToPixels(d.top + d.shiftY));
        toolbar_.push_back({button, look, at, d.command});
    }
}

void Main::onLoad() {
    centreOnScreen();
}

void Main::onActivate() {
    const bool fromConsoleWindow = leftForConsoleWindow_;
    leftForConsoleWindow_ = true;
    if (fromConsoleWindow && isEnabled())
        refresh();
}

bool Main::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        // The window that takes over is active already. Another program (none of ours) or a
        // message box is no window of the console: coming back from it reads nothing again.
        leftForConsoleWindow_ = qobject_cast<Form*>(QApplication::activeWindow()) != nullptr;
    }
    return Form::event(event);
}

bool Main::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        for (const ToolbarButton& entry : toolbar_) {
            if (watched != entry.button)
                continue;
            pressed_ = &entry;
            entry.pressedLook->move(entry.pressedAt);
            entry.pressedLook->raise();
            return true;
        }
    } else if (type == QEvent::MouseButtonRelease && pressed_ != nullptr &&
               watched == pressed_->button) {
        const ToolbarButton* released = pressed_;
        pressed_ = nullptr;
        released->pressedLook->move(twipsToPixels(kPressedLookAway),
                                    twipsToPixels(kPressedLookAway));
        released->command();
        return true;
    }
    return Form::eventFilter(watched, event);
}

bool Main::onKeyPress(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        exit();
        return true;
    }
    return false;
}

void Main::closeEvent(QCloseEvent* event) {
    Form::closeEvent(event);
    emit closeBoxUsed();
}

void Main::refresh() {
    filling_ = true;
    userList->clear();
    groupList->clear();
    filling_ = false;
    if (!fillUserList())
        return;
    fillGroupList();
    // An unreadable delete.ini keeps the setting as it was.
    const Expected<std::string> setting = readConfirmDelete(platform_.files);
    if (setting)
        state_.confirmDelete = *setting;
}

bool Main::fillUserList() {
    const Expected<std::vector<std::string>> names =
        readNonEmptyLines(platform_.files, DataFile::UserNames);
    if (!names) {
        if (names.error().kind == IoError::Kind::NotFound) {
            message(QString::fromStdString("A required file, " +
                                           platform_.files.resolve("\\DATA\\USERNAMS.INI") +
                                           ", was not found.  Hallgard will now exit."),
                    "USERNAMS.INI Error", MessageIcon::Exclamation);
        } else {
            tellFileTrouble(platform_.dialogs, platform_.files,
                            {FileTrouble::Stage::Reading,
                             std::string(dataFilePath(DataFile::UserNames)), names.error()},
                            "Hallgard will now exit.");
        }
        emit endRequested();
        return false;
    }
    filling_ = true;
    userList->clear();
    fillSorted(*userList, *names);
    filling_ = false;
    return true;
}

void Main::fillGroupList() {
    filling_ = true;
    groupList->clear();
    filling_ = false;
    // A missing groups.ini is a file without groups.
    const Expected<std::vector<std::string>> names = listGroupNames(platform_.files);
    if (!names) {
        tellFileTrouble(platform_.dialogs, platform_.files,
                        {FileTrouble::Stage::Reading, std::string(dataFilePath(DataFile::Groups)),
                         names.error()});
        return;
    }
    filling_ = true;
    fillSorted(*groupList, *names);
    filling_ = false;
}

std::vector<std::string> Main::selectedUsers() const {
    return selectedOf(*userList);
}

std::vector<std::string> Main::selectedGroups() const {
    return selectedOf(*groupList);
}

void Main::onUserListClick() {
    state_.selectionKind = SelectionKind::User;
    fillGroupList();
}

void Main::onGroupListClick() {
    state_.selectionKind = SelectionKind::Group;
    const QListWidgetItem* current = groupList->currentItem();
    state_.currentGroup = current != nullptr ? bytesOf(current->text()) : std::string();
    fillUserList();
}

void Main::open() {
    const bool group = state_.selectionKind == SelectionKind::Group;
    const QList<QListWidgetItem*> selected =
        group ? groupList->selectedItems() : userList->selectedItems();
    if (selected.size() > 1) {
        message(group ? "Please open only one group at a time."
                      : "Please open only one user at a time.",
                "Error", MessageIcon::Exclamation);
        return;
    }
    if (selected.isEmpty()) {
        message("Please select an object first.", "Nothing Selected", MessageIcon::Exclamation);
        return;
    }
    if (group) {
        state_.currentGroup = bytesOf(selected.front()->text());
        emit openGroupRequested();
    } else {
        state_.currentUser = bytesOf(selected.front()->text());
        emit openUserRequested();
    }
}

void Main::copy() {
    // The list puts its focus on its first entry by itself; an entry counts as current once the
    // administrator has selected it.
    const QListWidgetItem* current = userList->currentItem();
    const bool chosen = current != nullptr && current->isSelected();
    platform_.dialogs.setClipboardText(chosen ? current->text() : QString());
}

void Main::paste() {
    const QString text = platform_.dialogs.clipboardText();
    if (!text.isEmpty())
        emit pasteRequested(text);
}

void Main::selectAll() {
    if (state_.selectionKind == SelectionKind::User)
        userList->selectAll();
    else if (state_.selectionKind == SelectionKind::Group)
        groupList->selectAll();
}

void Main::clearAllLogs() {
    const std::vector<LogClearFailure> failures =
        console::clearAllLogs(platform_.files, platform_.clock);
    if (failures.empty()) {
        message("All logs have been cleared.", "Logs Cleared", MessageIcon::Information);
    } else {
        for (const LogClearFailure& failure : failures) {
            tellFileTrouble(platform_.dialogs, platform_.files,
                            {FileTrouble::Stage::Writing, std::string(logFilePath(failure.log)),
                             failure.error});
        }
    }
    refresh();
}

void Main::exit() {
    hide();
    emit endRequested();
}

void Main::message(const QString& text, const QString& title, MessageIcon icon) {
    platform_.dialogs.messageBox(text, title, icon, MessageButtons::Ok);
}

}  // namespace hg::console
