// Keeper: what hgkeeper decides — for one caller, what each request does to the store, or why it
// is refused. The program (main.cpp) finds the caller and the store and feeds requests in; tests
// feed them in the same way with a caller of their choosing.
//
// Who may ask what:
//   LOGIN, PASSWORD, MUSTCHANGE, APPLY   anyone: the name and password in the request are checked
//                                        (throttled) and decide; PASSWORD only for a name listed
//                                        in cpass.ini, MUSTCHANGE only for one in mcpass.ini, APPLY
//                                        only a group of the user's, for a login that is neither
//                                        disabled nor due a password change
//   SESSIONEND                           anyone: it writes only the locker's own start-up entry
//   ADMIN, ADMINSEXIST                   anyone: the console's login (its refusals are logged)
//   READ of an open file                 anyone
//   READ of a secret file, REPLACE,      root or the state's owner; or an administrator whose name
//   APPEND                               and password are checked (throttled) on each request
//   DOWNLOAD                             anyone: it writes only what the configured server sent
//                                        (SetDownload.h), and only in the network edition
// Secret files — pfile.ini and aprefs.ini, which hold what proves who someone is, and the three
// logs, which hold what people typed into the name box — are created readable by the state's owner
// and group only (0640); every other file of the store is readable by all (0644).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "keeper/Message.h"
#include "keeper/Request.h"
#include "keeper/SetDownload.h"
#include "keeper/Throttle.h"
#include "keeper/Version.h"
#include "platform/core/Clock.h"
#include "platform/core/Files.h"
#include "platform/core/RegistryHive.h"
#include "platform/policy/DesktopLockdown.h"

namespace hg::keeper {

struct Caller {
    // Root, or the owner of the state, who could change it without the keeper anyway.
    bool privileged = false;
};

struct Store {
    Files& files;  // the application directory
    RegistryHive& registry;
    DesktopLockdown& lockdown;
    const Clock& clock;
    Throttle& throttle;
    std::string applicationDirectory;  // as the start-up entry names it
    // The network edition's download: the connection to the data server (none: DOWNLOAD fails),
    // the bounds of its replies and the file locked while one runs (see DownloadPlace).
    Transport* network = nullptr;
    wire::ReplyBounds replyBounds{};
    std::string downloadLock{};
};

// The relative path of a data file or log as the code names it ("\data\pfile.ini"), found
// without regard to case; empty for any other path.
std::string_view storePath(std::string_view path);
// pfile.ini, aprefs.ini and the logs.
bool isSecret(std::string_view path);

class Keeper {
public:
    // notes: where a request under way (DOWNLOAD) tells its progress.
    Keeper(Store store, Caller caller, Notes notes = {})
        : store_(std::move(store)), caller_(caller), notes_(std::move(notes)) {}

    // The request's fields are the keeper's from here on (a replacement's bytes are kept as what
    // this conversation saw of the file).
    Message handle(Request request);

private:
    Message login(const std::vector<std::string>& args);
    Message changePassword(const std::vector<std::string>& args);
    Message mustChange(const std::vector<std::string>& args);
    Message apply(const std::vector<std::string>& args);
    Message sessionEnd();
    Message admin(const std::vector<std::string>& args);
    Message adminsExist();
    Message read(const std::vector<std::string>& args);
    Message replace(std::vector<std::string>& args);
    Message append(std::vector<std::string>& args);
    Message download(const std::vector<std::string>& args);
    // REPLACE and APPEND: the same checks, the compare-and-swap, then the write.
    Message change(std::vector<std::string>& args, bool appending);

    // A password check of `name` under the throttle: true when `check` passed. An error when the
    // throttle cannot be used (then nothing was checked).
    template <class Check>
    Expected<bool, std::string> throttled(std::string_view name, Check&& check);
    // Whether the caller may read or change the file, by the table above; the refusal otherwise.
    std::optional<Message> refusal(std::string_view name, std::string_view password,
                                   bool secretRead);

    Store store_;
    Caller caller_;
    // What this conversation read and wrote, under the marks given for it (Version.h).
    SeenFiles seen_;
    Notes notes_;
};

}  // namespace hg::keeper
