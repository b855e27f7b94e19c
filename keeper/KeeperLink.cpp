/*
 * Runs the keeper program as a child whose standard input and output are one end of a Unix socket
 * pair, and talks to it in framed messages. start() spawns it on the first ask() or send(). ask()
 * goes through exchange(), which writes one request and then waits, polling up to kReplyWait, for
 * its one reply. send() only writes: receive() then collects whatever has arrived without
 * blocking, splits it into whole messages and keeps any unfinished tail in received_. Each failure
 * goes through lost(), which drops the socket and reaps the child so that the next request starts
 * a new keeper.
 */
#include "keeper/KeeperLink.h"

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace hg::keeper {

KeeperLink::KeeperLink(std::string program) : program_(std::move(program)) {}

KeeperLink::~KeeperLink() {
    // Closing the socket lets the keeper see the end of its input; close() then waits for the
    // child to be reaped.
    close();
}

Status KeeperLink::start() {
    int pair[2];
    // Both ends are close-on-exec. The child gets its end only through the dup2 onto descriptors 0
    // and 1, which clears that flag on the copies, so the pair's own descriptors do not leak into
    // it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return IoError{IoError::Kind::Failed, std::string("socketpair: ") + std::strerror(errno)};
    UniqueFd ours(pair[0]);
    // Dropped when start() returns, so the child becomes the only holder of its end, and its exit
    // shows here as end-of-file.
    UniqueFd theirs(pair[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 1);
    char* argv[] = {const_cast<char*>(program_.c_str()), nullptr};
    // The keeper starts with an empty environment.
    char* envp[] = {nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program_.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports its error as the return value rather than in errno, hence
    // strerror(spawned).
    if (spawned != 0) {
        return IoError{IoError::Kind::Failed,
                       program_ + " cannot be started: " + std::strerror(spawned)};
    }
    // Set only after a successful spawn, so a failed start leaves the link not running and the
    // next request tries again.
    pid_ = pid;
    socket_ = std::move(ours);
    return success();
}

// Reads the pid before resetting the fields, and closes the socket before waiting so that the
// keeper sees its input end. It gets a message such as "hgkeeper ended without an answer (exit
// status 2)", with no status when the wait fails or the child did not exit normally.
IoError KeeperLink::lost(const std::string& why) {
    const pid_t pid = pid_;
    socket_ = UniqueFd();
    pid_ = -1;
    std::string message = "hgkeeper " + why;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        message += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    return IoError{IoError::Kind::Failed, message};
}

Expected<Message> KeeperLink::ask(const Request& request) {
    return exchange(encode(messageOf(request)));
}

// The verb word goes first, then the argument views, so the arguments are copied only once, into
// the encoded frame.
Expected<Message> KeeperLink::ask(Verb verb, std::initializer_list<std::string_view> args) {
    std::vector<std::string_view> fields;
    fields.reserve(args.size() + 1);
    fields.push_back(verbWord(verb));
    fields.insert(fields.end(), args.begin(), args.end());
    return exchange(encodeFields(fields));
}

bool KeeperLink::sendAll(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Loops because send may take fewer bytes than it was given. MSG_NOSIGNAL turns a closed
        // peer into an error return instead of SIGPIPE.
        const ssize_t n =
            ::send(socket_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A keeper that refused to run has its reason waiting as its one reply.
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

Status KeeperLink::send(const Request& request) {
    if (!socket_.valid()) {
        if (const Status started = start(); !started)
            return started;
    }
    // A new request starts with an empty buffer, so leftovers of an earlier reply cannot be joined
    // onto the new one.
    received_.clear();
    // A keeper that stopped reading has said why, or ends: receive() tells which.
    (void)sendAll(encode(messageOf(request)));
    return success();
}

Expected<std::vector<Message>> KeeperLink::receive() {
    std::vector<Message> arrived;
    if (!socket_.valid())
        return lost("is not running");
    bool ended = false;
    char chunk[65536];
    for (;;) {
        // MSG_DONTWAIT keeps this drain from blocking even though the socket pair was made
        // blocking.
        const ssize_t n = ::recv(socket_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            received_.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return lost(std::string("cannot be read: ") + std::strerror(errno));
        // EAGAIN ends the drain with the keeper still running. A zero return means it closed its
        // end.
        ended = n == 0;
        break;
    }
    std::string_view rest = received_;
    for (;;) {
        Parsed parsed = parseMessage(rest);
        if (parsed.state == Parsed::State::Bad)
            return lost("answered what is no reply: " + parsed.problem);
        if (parsed.state == Parsed::State::Partial)
            break;
        if (parsed.message.fields.empty())
            return lost("answered with an empty reply");
        arrived.push_back(std::move(parsed.message));
        rest.remove_prefix(parsed.length);
    }
    // Drops only the bytes the parsed messages used. For example, with 20 bytes buffered and one
    // 12-byte message, the 8 trailing bytes stay for the next call.
    received_.erase(0, received_.size() - rest.size());
    // When the keeper ended after sending whole messages, those messages are returned first. The
    // next call then reads end-of-file again with nothing new and reports it.
    if (ended && arrived.empty())
        return lost(received_.empty() ? "ended without an answer" : "ended inside a reply");
    return arrived;
}

Expected<Message> KeeperLink::exchange(const std::string& bytes) {
    if (!socket_.valid()) {
        if (const Status started = start(); !started)
            return started.error();
    }
    // A failed send is not returned yet, because a keeper that refused the request may still have
    // written its reason as the reply.
    const bool sentAll = sendAll(bytes);
    // The reply is read straight into its buffer, which is made as large as the reply once its
    // length has come.
    std::string received;
    std::size_t filled = 0;
    const auto deadline = std::chrono::steady_clock::now() + kReplyWait;
    for (;;) {
        // Only the filled prefix is parsed, since makeRoom may have sized the buffer past what has
        // arrived.
        Parsed parsed = parseMessage(std::string_view(received).substr(0, filled));
        if (parsed.state == Parsed::State::Complete) {
            if (parsed.message.fields.empty())
                return lost("answered with an empty reply");
            // If the request was not fully sent, or bytes arrived past the reply, the keeper is
            // dropped. The reply is still returned.
            if (!sentAll || filled != parsed.length) {
                // Not in step with the request: the reply is kept, the conversation is not.
                (void)lost("ended the conversation");
            }
            return std::move(parsed.message);
        }
        if (parsed.state == Parsed::State::Bad)
            return lost("answered what is no reply: " + parsed.problem);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return lost("did not answer within " + std::to_string(kReplyWait.count()) + " s");
        pollfd watch{socket_.get(), POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return lost(std::string("cannot be waited for: ") + std::strerror(errno));
        // A timeout or EINTR goes back round to the deadline check.
        if (ready <= 0)
            continue;
        const std::size_t room = makeRoom(received, filled);
        const ssize_t n = ::recv(socket_.get(), received.data() + filled, room, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return lost(std::string("cannot be read: ") + std::strerror(errno));
        }
        if (n == 0)
            return lost("ended without an answer");
        filled += static_cast<std::size_t>(n);
    }
}

void KeeperLink::close() {
    received_.clear();
    if (!socket_.valid())
        return;
    socket_ = UniqueFd();  // the keeper sees the end of its input and ends
    int status = 0;
    // Retries only on EINTR.
    while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace hg::keeper
