#include "console/windows/groupOpsForm.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "accountstore/GroupsFile.h"
#include "console/ConsoleState.h"
#include "console/logic/GroupEditing.h"
#include "platform/qt/Dialogs.h"
#include "platform/qt/Platform.h"
#include "platform/qt/UiText.h"

namespace hg::console {
namespace {

void fill(SortedList& list, const std::vector<std::string>& names) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) texts.append(shown(name));
    list.addAllSorted(std::move(texts));
}

}  // namespace

groupOpsForm::groupOpsForm(Platform& platform, ConsoleState& state)
    : Form({.objectName = "groupOpsForm",
            .caption = "Group Options",
            .widthTwips = 5925,
            .heightTwips = 4740,
            .helpContext = 440}),
      platform_(platform),
      state_(state) {
    makeLabel(*this, "Label3", "Group:", 120, 180, 615, 255);
    Text1 = makeTextBox(*this, "Text1", 0, false, 840, 135, 4965, 285);
    makeLabel(*this, "Label1", "Users:", 120, 600, 2175, 255);
    userList = makeSortedList(*this, "userList", true, 120, 840, 2175, 2400);
    QPushButton* add = makeButton(*this, "cmdAddUser", "Add -->", 2415, 1440, 1095, 375);
    QPushButton* remove = makeButton(*this, "cmdDelUser", "<-- Remove", 2415, 1920, 1095, 375);
    makeLabel(*this, "Label2", "Members:", 3630, 600, 2175, 255);
    inGroup = makeSortedList(*this, "inGroup", true, 3630, 840, 2175, 2400);
    QGroupBox* frame = makeFrame(*this, "Frame2", "Restrictions", 120, 3360, 5685, 735);
    QPushButton* controlPanel =
        makeButton(*frame, "cmdCPanel", "Control Panels", 120, 240, 1275, 375);
    QPushButton* startMenu = makeButton(*frame, "Command1", "Start Menu", 1515, 240, 1275, 375);
    QPushButton* programs = makeButton(*frame, "cmdPrograms", "Programs", 2910, 240, 1275, 375);
    QPushButton* other = makeButton(*frame, "cmdOther", "Other", 4305, 240, 1275, 375);
    QPushButton* ok = makeButton(*this, "cmdOK", "OK", 4710, 4245, 1095, 375);
    setDefaultButton(ok);
    setCancelButton(ok);
    guardCodePage(*Text1, [this] {
        platform_.dialogs.messageBox(kUnrepresentableMessage, {}, MessageIcon::Exclamation,
                                     MessageButtons::Ok);
    });

    connect(add, &QPushButton::clicked, this, &groupOpsForm::onCmdAddUserClick);
    connect(remove, &QPushButton::clicked, this, &groupOpsForm::onCmdDelUserClick);
    connect(ok, &QPushButton::clicked, this, &groupOpsForm::onCmdOKClick);
    connect(controlPanel, &QPushButton::clicked, this, &groupOpsForm::controlPanelRequested);
    connect(startMenu, &QPushButton::clicked, this, &groupOpsForm::startMenuRequested);
    connect(programs, &QPushButton::clicked, this, &groupOpsForm::programsRequested);
    connect(other, &QPushButton::clicked, this, &groupOpsForm::otherRequested);
}

// A file that cannot be read keeps the dialog closed: nothing half-shown can be changed.
void groupOpsForm::onLoad() {
    userList->clear();
    inGroup->clear();
    Text1->setText(shown(state_.currentGroup));
    Expected<std::vector<std::string>> members =
        readGroupMembers(platform_.files, state_.currentGroup);
    if (!members) {
        reportReadFailure(platform_, DataFile::Groups, members.error());
        unload();
        return;
    }
    Expected<std::vector<std::string>> users =
        readNonEmptyLines(platform_.files, DataFile::UserNames);
    if (!users) {
        reportReadFailure(platform_, DataFile::UserNames, users.error());
        unload();
        return;
    }
    fill(*inGroup, *members);
    fill(*userList, *users);
    centreOnScreen();
}

void groupOpsForm::refreshGroups() {
    inGroup->clear();
    Expected<std::vector<std::string>> members =
        readGroupMembers(platform_.files, state_.currentGroup);
    if (!members) {
        reportReadFailure(platform_, DataFile::Groups, members.error());
        return;
    }
    fill(*inGroup, *members);
}

std::vector<std::string> groupOpsForm::selectedOrAsk(const SortedList& list) {
    std::vector<std::string> names;
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->isSelected())
            names.push_back(bytesOf(list.item(row)->text()));
    }
    if (names.empty()) {
        platform_.dialogs.messageBox("Please select a user first.", {}, MessageIcon::Exclamation,
                                     MessageButtons::Ok);
    }
    return names;
}

void groupOpsForm::onCmdAddUserClick() {
    for (const std::string& user : selectedOrAsk(*userList)) {
        state_.currentUser = user;
        const Status added = addMember(platform_.files, state_.currentGroup, user);
        if (!added) {
            reportChangeFailure(platform_, DataFile::Groups, added.error());
            break;
        }
        refreshGroups();
    }
}

void groupOpsForm::onCmdDelUserClick() {
    const std::vector<std::string> members = selectedOrAsk(*inGroup);
    if (members.empty())
        return;
    for (const std::string& member : members) {
        state_.currentUser = member;
        const Status removed = removeMember(platform_.files, state_.currentGroup, member);
        if (!removed) {
            reportChangeFailure(platform_, DataFile::Groups, removed.error());
            break;
        }
    }
    refreshGroups();
}

void groupOpsForm::onCmdOKClick() {
    const std::string edited = boxText(*Text1);
    const Expected<RenameGroupOutcome> renamed =
        renameGroup(platform_.files, state_.currentGroup, edited);
    if (!renamed) {
        // The dialog stays open with the name typed, so that nothing looks renamed that is not.
        reportChangeFailure(platform_, DataFile::Groups, renamed.error());
        return;
    }
    if (*renamed == RenameGroupOutcome::Renamed) {
        state_.currentGroup = edited;
    } else if (*renamed == RenameGroupOutcome::NameExists) {
        platform_.dialogs.messageBox(shown(refusalText(*renamed)), {}, MessageIcon::Exclamation,
                                     MessageButtons::Ok);
    }
    unload();
}

}  // namespace hg::console
