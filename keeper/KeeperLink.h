// KeeperLink: a conversation with hgkeeper, seen from a program of the session. The keeper is
// started on the first request (no environment, its standard input and output one socket of a
// pair, so that a keeper gone away is an error and never a signal) and kept for the next ones
// until close(): the console keeps one for its run, the locker one per request. A request answered
// after notes of its progress (DOWNLOAD) is sent with send() and its messages taken with receive()
// as they come, from the program's event loop, which watches descriptor().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "keeper/Message.h"
#include "keeper/Request.h"
#include "platform/core/Expected.h"
#include "platform/core/UniqueFd.h"

namespace hg::keeper {

// How long a reply may take: the longest throttle wait and the writers' lock wait, with room.
inline constexpr std::chrono::seconds kReplyWait{60};

class KeeperLink {
public:
    explicit KeeperLink(std::string program);
    ~KeeperLink();
    KeeperLink(const KeeperLink&) = delete;
    KeeperLink& operator=(const KeeperLink&) = delete;

    // The keeper's reply (its refusals and failures are replies too), or why there is none: the
    // keeper cannot be started, ended without answering, or answered what is no reply.
    Expected<Message> ask(const Request& request);
    // The same from views of the fields after the verb (a file's bytes are copied once).
    Expected<Message> ask(Verb verb, std::initializer_list<std::string_view> args);
    // Sends a request whose notes and reply receive() then takes.
    Status send(const Request& request);
    // Readable when a message (or the keeper's end) has come; -1 when no keeper runs.
    int descriptor() const { return socket_.get(); }
    // Every message that has arrived whole since the last call, in order, without waiting. An
    // error when the keeper ended, or sent what is no message, before another one came whole;
    // the conversation is over then.
    Expected<std::vector<Message>> receive();
    // Ends the conversation and waits for the keeper to end.
    void close();

private:
    Status start();
    IoError lost(const std::string& why);
    Expected<Message> exchange(const std::string& bytes);
    // Sends the request's bytes; false when the keeper stopped taking them before the end.
    bool sendAll(const std::string& bytes);

    std::string program_;
    pid_t pid_ = -1;
    UniqueFd socket_;
    std::string received_;  // of a message not yet whole (send() and receive())
};

}  // namespace hg::keeper
