// StoreAccess: the one seam through which the locker and the console reach the store, with its two
// implementations.
//
//   who asks      the locker: a login, a password change, a group for a login, the end of the
//                 session; the console: an administrator's login, then the data files and logs;
//                 both: the network edition's download
//   who decides   embedded: the program itself, by the store's rules
//                 installed: hgkeeper, by the table in Keeper.h, whatever the program says
//   who writes    embedded: the program, in its own process
//                 installed: hgkeeper only; the program's own rights cannot change a file
//
// openStoreAccess picks the implementation by the application directory's mode (Installation.h),
// never by anything the caller can set. The installed one never falls back to writing itself: a
// keeper that is missing, refuses or fails is an outcome the program shows, and the screen stays
// locked or the console closes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "accountstore/Administrators.h"
#include "accountstore/DelegatedDownload.h"
#include "accountstore/LoginDecision.h"
#include "accountstore/PasswordChange.h"
#include "platform/core/Clock.h"
#include "platform/core/Expected.h"
#include "platform/core/Files.h"
#include "platform/core/RegistryHive.h"
#include "platform/policy/DesktopLockdown.h"

namespace hg::keeper {

// What the console's administrator login found, and whether its log line could be written.
struct Admission {
    Expected<AdminCheck> check = AdminCheck::NotAdministrator;
    Status logged = success();
};

class StoreAccess {
public:
    virtual ~StoreAccess() = default;

    // True on an installed system: the keeper decides and writes.
    virtual bool throughKeeper() const = 0;
    // Whether the store can be reached at all; the reason when it cannot.
    virtual Status ready() = 0;

    // The locker. Name and passwords as typed (code page 1252).
    virtual LoginDecision decideLogin(std::string_view name, std::string_view password) = 0;
    // The network edition's offline login (decideOfflineLogin in LoginDecision.h). Only the
    // embedded mode offers it; through hgkeeper it is Unchecked.
    virtual LoginDecision decideOfflineLogin(std::string_view name, std::string_view password) = 0;
    virtual PasswordChangeOutcome changeOwnPassword(std::string_view name,
                                                    std::string_view oldPassword,
                                                    std::string_view newPassword,
                                                    std::string_view verify) = 0;
    virtual PasswordChangeOutcome changeRequiredPassword(std::string_view name,
                                                         std::string_view loginPassword,
                                                         std::string_view newPassword,
                                                         std::string_view verify) = 0;
    // The group's registry values and the desktops' lockdown, for this login.
    virtual Status applyGroup(std::string_view name, std::string_view password,
                              std::string_view group) = 0;
    // The locker's start-up entry written back; embedded, the desktops' lockdown is lifted too (on
    // an installed system it stays until the next login's group replaces it: a session cannot lift
    // its own restrictions).
    virtual Status endSession() = 0;

    // The console. The login's refusals are logged in admin.txt; once accepted, the files below
    // are read and changed with this administrator's name and password.
    virtual Admission admitAdministrator(std::string_view name, std::string_view password) = 0;
    // Whether any administrator is listed in aprefs.ini (a missing file lists none).
    virtual Expected<bool> anyAdministrator() = 0;
    // Whether the console may change the files: embedded always; installed after an administrator's
    // login was accepted, or when run by root.
    virtual bool mayChange() const = 0;
    // The data files and logs as the console reads and changes them.
    virtual Files& files() = 0;

    // Both. The network edition's download through hgkeeper, which fetches the set from the
    // server itself and makes it live; nothing in the embedded mode, where the program fetches and
    // writes the files itself (serverlink's DownloadChain).
    virtual std::unique_ptr<wire::DelegatedDownload> download() = 0;
};

// The store beside the program, in its mode. `files`, `registry` and `lockdown` are the program's
// own services, used as they are in the embedded mode.
std::unique_ptr<StoreAccess> openStoreAccess(const std::string& applicationDirectory, Files& files,
                                             RegistryHive& registry, DesktopLockdown& lockdown,
                                             const Clock& clock);

// Each implementation, for the programs' tests.
std::unique_ptr<StoreAccess> embeddedStoreAccess(std::string applicationDirectory, Files& files,
                                                 RegistryHive& registry, DesktopLockdown& lockdown,
                                                 const Clock& clock);
std::unique_ptr<StoreAccess> keeperStoreAccess(std::string applicationDirectory,
                                               std::string keeperProgram);

}  // namespace hg::keeper
