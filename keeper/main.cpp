// hgkeeper: the only writer of the store on an installed system. Installed set-user-ID and
// set-group-ID to the system user hallgard, it is started by the programs of a session for their
// requests: it reads requests on standard input and answers each on standard output until the
// input ends (Request.h; Keeper.h says who may ask what). A download fetches from the data
// server named in the store's own registry hive (SetDownload.h). It takes no arguments and reads no
// environment; it learns who asks from its real user ID, then drops the caller's IDs so that the
// caller can neither signal nor trace it; it finds the store from its own executable's place.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "accountstore/Text.h"
#include "accountstore/mdlRegistry.h"
#include "keeper/Installation.h"
#include "keeper/Keeper.h"
#include "keeper/PosixTransport.h"
#include "platform/core/LinuxClock.h"
#include "platform/core/LinuxFiles.h"
#include "platform/core/UniqueFd.h"
#include "platform/policy/DesktopLockdown.h"

namespace {

bool writeAll(int fd, const std::string& bytes);

// The reason goes to standard error and, as the one reply, to the caller.
[[noreturn]] void refuseToRun(const std::string& why) {
    std::fprintf(stderr, "hgkeeper: refusing to run: %s\n", why.c_str());
    writeAll(1, hg::keeper::encode(
                    {{std::string(hg::keeper::kFailed), "hgkeeper refuses to run: " + why}}));
    std::exit(3);
}

// Descriptors 0 to 2 open (on /dev/null when the caller closed them, so that no file of the store
// ever lands on them), every other inherited one closed.
void settleDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd)
            std::_Exit(3);
    }
    if (::close_range(3, ~0U, 0) != 0)
        refuseToRun(std::string("inherited descriptors cannot be closed: ") + std::strerror(errno));
}

// Signal dispositions and mask as a fresh process has them, but a reader that went away, or a
// file size limit the caller set, makes a write fail instead of ending the keeper.
void settleSignals() {
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
        refuseToRun("the signal mask cannot be cleared");
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::signal(sig, SIG_DFL);
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

// From here on the process is the keeper's user only.
void becomeSelf(uid_t self, gid_t group) {
    if (::setresgid(group, group, group) != 0 || ::setresuid(self, self, self) != 0)
        refuseToRun(std::string("its user cannot be taken: ") + std::strerror(errno));
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The writers' locks of the state (a lock file and a line file in each directory of it,
// TurnLock.h): one a session user could open, it could hold, and every change — a login's log line,
// a group's registry values — would wait for it in vain. So each is the keeper's own and opens for
// nobody else: created 0600, and one of the keeper's made wider (by an older keeper, under its file
// creation mask) narrowed. One of another owner (root's tools) is left as it is, and said so:
// lay-out-state narrows it.
void guardLocks(const std::string& directory, uid_t self) {
    for (const char* file : {"data/.lock", "data/.line", "logs/.lock", "logs/.line",
                             "registry/.lock", "registry/.line"}) {
        const std::string path = directory + "/" + file;
        hg::UniqueFd fd(
            ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            refuseToRun(path + " is not a lock file it can open");
        if ((st.st_mode & 077) != 0 && (st.st_uid != self || ::fchmod(fd.get(), 0600) != 0))
            std::fprintf(stderr, "hgkeeper: %s can be opened by others\n", path.c_str());
        if (fd.close() != 0)
            refuseToRun(path + " cannot be closed");
    }
}

// The desktops' lockdown on a layout fixed here: the system's data directories and dconf by its
// absolute path, whatever the caller's environment said.
class FixedLockdown final : public hg::DesktopLockdown {
public:
    explicit FixedLockdown(hg::policy::BridgeLayout layout) : bridge_(std::move(layout)) {}
    hg::Status apply(const hg::policy::PolicySettings& settings) override {
        return bridge_.apply(settings);
    }
    hg::Status clear() override { return bridge_.clear(); }

private:
    hg::policy::DesktopPolicyBridge bridge_;
};

// Answers the requests on standard input one by one. A message that is no request is answered
// with the refusal and ends the conversation: nothing after it can be trusted to be in step.
int serve(hg::keeper::Keeper& keeper) {
    using hg::keeper::Parsed;
    // Requests are read straight into the buffer, made as large as a request once its length has
    // come; `filled` bytes of it hold what was read.
    std::string buffer;
    std::size_t filled = 0;
    for (;;) {
        Parsed parsed = hg::keeper::parseMessage(std::string_view(buffer).substr(0, filled));
        if (parsed.state == Parsed::State::Complete) {
            auto request = hg::keeper::requestOf(std::move(parsed.message));
            if (!request) {
                writeAll(1, hg::keeper::encode({{std::string(hg::keeper::kRefused),
                                                 "request not understood: " + request.error()}}));
                return 2;
            }
            buffer.erase(0, parsed.length);
            filled -= parsed.length;
            if (!writeAll(1, hg::keeper::encode(keeper.handle(std::move(*request)))))
                return 1;
            continue;
        }
        if (parsed.state == Parsed::State::Bad) {
            writeAll(1, hg::keeper::encode({{std::string(hg::keeper::kRefused),
                                             "request not understood: " + parsed.problem}}));
            return 2;
        }
        const std::size_t room = hg::keeper::makeRoom(buffer, filled);
        const ssize_t n = ::read(0, buffer.data() + filled, room);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (n == 0) {
            if (filled == 0)
                return 0;
            writeAll(1, hg::keeper::encode({{std::string(hg::keeper::kRefused),
                                             "request not understood: it was cut short"}}));
            return 2;
        }
        filled += static_cast<std::size_t>(n);
    }
}

}  // namespace

int main(int argc, char** /*argv*/) {
    const uid_t caller = ::getuid();
    const uid_t self = ::geteuid();
    const gid_t group = ::getegid();
    ::clearenv();
    ::umask(077);
    settleDescriptors();
    settleSignals();
    if (::chdir("/") != 0)
        refuseToRun("/ cannot be entered");
    becomeSelf(self, group);
    if (argc != 1)
        refuseToRun("it takes no arguments; it reads its requests on standard input");

    const auto directory = hg::keeper::keeperDirectory(self);
    if (!directory)
        refuseToRun(directory.error().message);
    guardLocks(*directory, self);

    hg::LinuxFiles files(*directory);
    hg::HiveStore registry = hg::mdlRegistry::openStore(*directory);
    // The menu entries the allowed-program list may hide: the system's own directories, not the
    // caller's XDG_DATA_DIRS.
    FixedLockdown lockdown(
        hg::policy::BridgeLayout{*directory + "/policy",
                                 {"/usr/local/share", "/usr/share",
                                  "/var/lib/flatpak/exports/share", "/var/lib/snapd/desktop"},
                                 "/usr/bin/dconf"});
    hg::LinuxClock clock;
    hg::keeper::Throttle throttle(*directory + "/data/.throttle");
    // The data server is reached from here, the caller watched on the descriptor it reads the
    // replies from: a caller gone away ends a download.
    hg::keeper::PosixTransport network(1);
    hg::keeper::Store store{files, registry, lockdown, clock, throttle, *directory};
    store.network = &network;
    store.downloadLock = *directory + "/data/.download";
    hg::keeper::Keeper keeper(
        std::move(store), hg::keeper::Caller{.privileged = caller == 0 || caller == self},
        [](const hg::keeper::Message& note) { return writeAll(1, hg::keeper::encode(note)); });
    return serve(keeper);
}
