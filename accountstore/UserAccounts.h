// UserAccounts: the file work of the console's New User and User Options dialogs, and of hgusers,
// which makes the same changes from the command line.
//
// Creating a user writes usernams.ini, pfile.ini, the four name lists and admin.txt; the options
// of a user are read from the lists and saved back with a rename, a password change and the flag
// lines. A creation or a save holds the writers' lock of data from its first read to its last
// write, so another writer's change (a password changed at the locker) is never undone by a copy
// made from bytes read before it. Every file an operation needs is read before the first write,
// so a missing or unreadable file changes nothing; a write that fails stops the operation there
// and is reported with its file (the steps before it stay done: an operation is a row of safe
// rewrites, not a transaction).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accountstore/FileTrouble.h"

namespace hg {

class Clock;
class Files;

// The four check boxes of both dialogs, with the New User dialog's initial state.
struct UserFlags {
    bool administrator = false;       // listed in aprefs.ini
    bool mayLogIn = true;             // not listed in disable.ini
    bool mayChangePassword = true;    // listed in cpass.ini
    bool mustChangePassword = false;  // listed in mcpass.ini

    bool operator==(const UserFlags&) const = default;
};

// Done puts the new user first in usernams.ini and pfile.ini; Next -> appends.
enum class Placement { First, Last };

struct NewUser {
    std::string name;  // code page 1252, as typed
    std::string password;
    std::string confirm;
    UserFlags flags;
    Placement placement = Placement::Last;
};

enum class CreateOutcome {
    Created,
    BlankName,        // nothing written
    PasswordsDiffer,  // nothing written
    NameTaken,        // a line of usernams.ini equals the name; nothing written
    Failed,           // see trouble
};

struct CreateResult {
    CreateOutcome outcome = CreateOutcome::Failed;
    std::optional<FileTrouble> trouble;
};

CreateResult createUser(Files& files, const Clock& clock, const NewUser& user);

enum class FillOutcome { Found, NotFound, Failed };

struct FillResult {
    FillOutcome outcome = FillOutcome::Failed;
    UserFlags flags;
    std::optional<FileTrouble> trouble;
};

// The check boxes of an existing user; NotFound when no line of usernams.ini equals the name.
FillResult readUserOptions(const Files& files, std::string_view user);

// What the User Options dialog holds when Save is pressed.
struct UserEdit {
    std::string user;  // the current user: the name the dialog was filled for
    std::string name;  // the name box
    bool nameChanged = false;
    std::string password;
    std::string confirm;
    bool passwordChanged = false;  // either password box was changed
    UserFlags flags;
};

enum class SaveOutcome {
    Saved,
    BlankName,        // the name box emptied: nothing saved
    NameTaken,        // another user has the new name: nothing saved
    PasswordsDiffer,  // a rename before it stays saved
    Failed,           // see trouble
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Failed;
    std::string user;  // the current user from now on: the new name once a rename is saved
    std::optional<FileTrouble> trouble;
};

// A rename when the name changed other than in letter case, then the password when a box was
// changed, then the four lists with two to four lines in admin.txt. A list, usernams.ini or
// pfile.ini that would come out empty gets two empty lines instead.
SaveResult saveUserOptions(Files& files, const Clock& clock, const UserEdit& edit);

// One row of a class list: a New User with Next -> and the row's flags (may change the own
// password, as the dialog's box starts), and the groups the user joins.
struct ImportUser {
    std::size_t line = 0;  // where the row stands in its list, for problems
    std::string name;      // code page 1252
    std::string password;
    UserFlags flags;
    std::vector<std::string> groups;
};

struct ImportProblem {
    enum class Kind {
        BlankName,  // the name is empty
        LineBreak,  // the name, password or a group holds CR or LF
        Duplicate,  // an earlier row has the name, ignoring case (`earlierLine`)
        NameTaken,  // a line of usernams.ini equals the name
    };
    std::size_t line = 0;
    Kind kind = Kind::BlankName;
    std::size_t earlierLine = 0;

    bool operator==(const ImportProblem&) const = default;
};

// Every problem of the rows against the bytes of usernams.ini, in row order.
std::vector<ImportProblem> importProblems(std::string_view userNames,
                                          const std::vector<ImportUser>& users);

struct ImportResult {
    std::vector<ImportProblem> problems;     // any: nothing was written
    std::vector<std::string> createdGroups;  // the groups named by rows that did not exist
    std::optional<FileTrouble> trouble;
    bool imported() const { return problems.empty() && !trouble; }
};

// Every user at once, under the writers' lock from the first read to the last write: the rows are
// checked against the store first and nothing is written unless all are good; then each file is
// replaced once. The files end byte for byte as the New User dialog's Next ->, row after row, and
// the Group Options' Add --> (after New Group for a group that does not exist) leave them; only
// the order of the writes differs: the four name lists, groups.ini, pfile.ini, usernams.ini, then
// one "User added" line per row in admin.txt. So an import cut short never lets a user log in
// before the flags that hold them back are written, and no user shows in the console before they
// can log in; run again, it completes what is missing.
ImportResult importUsers(Files& files, const Clock& clock, const std::vector<ImportUser>& users);

}  // namespace hg
