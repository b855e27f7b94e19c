#include "dataserver/Server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "accountstore/WireText.h"
#include "dataserver/Protocol.h"
#include "dataserver/ServiceStatus.h"

namespace hg::dataserver {
namespace {

constexpr std::chrono::milliseconds kTick{100};
// A locker's download that has not reached WELCOME.INI by then is forgotten.
constexpr std::chrono::minutes kDownloadMemory{10};
constexpr std::chrono::seconds kForgetEvery{10};
// More than the longest request ("GET\xC6USERNAMS.INI"): a client that has sent this much
// without a whole request has sent none.
constexpr std::size_t kRequestRoom = 32;
// SAVE data grow by at least this much, and by half of what they hold.
constexpr std::size_t kSaveGrowth = std::size_t{64} << 10;
// epoll keys that are no connection's.
constexpr std::uint64_t kListenerKey = ~std::uint64_t{0};
constexpr std::uint64_t kSignalKey = ~std::uint64_t{0} - 1;
constexpr std::uint64_t kReplicationKey = ~std::uint64_t{0} - 2;

IoError systemError(const std::string& what, int errorNumber) {
    return IoError{IoError::Kind::Failed,
                   what + ": " + std::generic_category().message(errorNumber)};
}

// A request as it may be written in a log line: printable ASCII kept, the rest as \xNN.
std::string shown(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    const std::size_t limit = 32;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    if (bytes.size() > limit)
        out += "...";
    return out;
}

}  // namespace

struct Server::Connection {
    enum class Stage {
        Request,  // reading the request
        Save,     // collecting SAVE data until the client ends its side
        Reply,    // sending a reply; the connection closes after it
        Waiting,  // a KILL waiting for the shared store's answer
    };
    UniqueFd fd;
    std::uint32_t generation = 0;  // told apart from an earlier connection on the same descriptor
    IpAddress peer;
    IpAddress client;  // clientOf(peer)
    Stage stage = Stage::Request;
    std::array<char, kRequestRoom> request{};  // a request that came in pieces, so far
    std::size_t requestSize = 0;
    const ServedFile* file = nullptr;
    std::string data;          // SAVE data
    std::size_t reserved = 0;  // data's capacity, counted in saveBytesHeld_
    Reply reply;
    std::size_t sent = 0;
    Clock::time_point deadline;  // the whole of the current stage ends by then
    Clock::time_point lastMoved;
    std::uint32_t watched = 0;  // the events epoll watches for it; 0: not added yet
    std::size_t activeIndex = 0;

    std::uint64_t key() const {
        return (std::uint64_t{generation} << 32) | static_cast<std::uint32_t>(fd.get());
    }
};

std::vector<AddressRange> loopbackOnly() {
    return {*AddressRange::parse("127.0.0.0/8"), *AddressRange::parse("::1")};
}

Server::Server(DataSet& data, ServerOptions options, std::FILE* log, Replication* replication)
    : data_(data),
      options_(std::move(options)),
      log_(log),
      replication_(replication),
      refusals_(options_.refusalInterval, [this](const std::string& line) { logLine(line); }) {}

Server::~Server() = default;

void Server::logLine(const std::string& line) {
    std::fprintf(log_, "hgserver: %s\n", line.c_str());
    std::fflush(log_);
}

Status Server::listen() {
    const std::optional<IpAddress> address = IpAddress::parse(options_.listenAddress);
    if (!address) {
        return IoError{IoError::Kind::Failed,
                       "listen address " + options_.listenAddress + " is not an IP address"};
    }
    const std::string where = options_.listenAddress + ":" + std::to_string(options_.port);
    listener_ = UniqueFd(
        ::socket(address->v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener_.valid())
        return systemError("socket", errno);
    const int one = 1;
    const int zero = 0;
    if (::setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return systemError("setsockopt SO_REUSEADDR", errno);
    int bound = -1;
    if (address->v6) {
        // "::" serves IPv4 clients too.
        if (::setsockopt(listener_.get(), IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) != 0)
            return systemError("setsockopt IPV6_V6ONLY", errno);
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(options_.port);
        std::memcpy(&in6.sin6_addr, address->bytes.data(), 16);
        bound = ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&in6), sizeof in6);
    } else {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(options_.port);
        std::memcpy(&in.sin_addr, address->bytes.data(), 4);
        bound = ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&in), sizeof in);
    }
    if (bound != 0)
        return systemError("bind " + where, errno);
    // A connection reaches accept once its first bytes have come (or after a second without any),
    // so it is usually accepted, read, answered and closed in one go, never waited on by epoll.
    const int deferSeconds = 1;
    if (::setsockopt(listener_.get(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds,
                     sizeof deferSeconds) != 0)
        return systemError("setsockopt TCP_DEFER_ACCEPT", errno);
    if (::listen(listener_.get(), SOMAXCONN) != 0)
        return systemError("listen " + where, errno);

    epoll_ = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_.valid())
        return systemError("epoll_create1", errno);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerKey;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener_.get(), &event) != 0)
        return systemError("epoll_ctl", errno);
    spare_ = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!spare_.valid())
        return systemError("open /dev/null", errno);
    return success();
}

Status Server::run(const std::vector<int>& stopSignals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : stopSignals) sigaddset(&set, s);
    UniqueFd signals(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!signals.valid())
        return systemError("signalfd", errno);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kSignalKey;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, signals.get(), &event) != 0)
        return systemError("epoll_ctl", errno);
    if (replication_) {
        event.data.u64 = kReplicationKey;
        if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, replication_->readyFd(), &event) != 0)
            return systemError("epoll_ctl", errno);
    }

    std::vector<epoll_event> events(256);
    bool stop = false;
    now_ = lastTick_ = lastForget_ = Clock::now();
    while (!stop) {
        const int n = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()),
                                   static_cast<int>(kTick.count()));
        if (n < 0 && errno != EINTR)
            return systemError("epoll_wait", errno);
        now_ = Clock::now();
        for (int i = 0; i < n; ++i) {
            const std::uint64_t key = events[static_cast<std::size_t>(i)].data.u64;
            if (key == kListenerKey) {
                accept();
            } else if (key == kReplicationKey) {
                onReplication();
            } else if (key == kSignalKey) {
                signalfd_siginfo info{};
                if (::read(signals.get(), &info, sizeof info) == sizeof info) {
                    logLine(std::string("ending on ") +
                            strsignal(static_cast<int>(info.ssi_signo)));
                    stop = true;
                }
            } else {
                onEvent(key, events[static_cast<std::size_t>(i)].events);
            }
        }
        if (now_ - lastTick_ >= kTick)
            tick();
    }
    while (!active_.empty()) {
        Connection& c = *active_.back();
        if (c.stage == Connection::Stage::Save)
            discardSave(c, "the server is ending");
        close(c);
    }
    refusals_.flush();
    return success();
}

void Server::accept() {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        UniqueFd fd(::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                              SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && spare_.valid()) {
                // Take the connection with the spare descriptor and drop it, so it does not stay
                // in the queue waking us up for ever.
                spare_.close();
                length = sizeof peer;
                UniqueFd dropped(::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer),
                                           &length, SOCK_CLOEXEC));
                if (dropped.valid()) {
                    dropped.close();
                    const auto address = IpAddress::fromSocket(reinterpret_cast<sockaddr*>(&peer));
                    refusals_.refused(clientOf(address.value_or(IpAddress{})),
                                      "out of file descriptors", now_);
                }
                spare_ = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                logLine(std::string("accept: ") + std::strerror(errno));
            return;
        }
        const IpAddress address =
            IpAddress::fromSocket(reinterpret_cast<sockaddr*>(&peer)).value_or(IpAddress{});
        const IpAddress client = clientOf(address);
        if (active_.size() >= options_.maxConnections) {
            refusals_.refused(client,
                              "too many connections (" + std::to_string(options_.maxConnections) +
                                  " at once, --max-connections)",
                              now_);
            continue;  // closed as it goes out of scope: nothing was read or written
        }
        if (const auto found = perClient_.find(client);
            found != perClient_.end() && found->second >= options_.maxPerAddress) {
            refusals_.refused(client,
                              "too many connections from this client (" +
                                  std::to_string(options_.maxPerAddress) +
                                  " at once, --max-per-address)",
                              now_);
            continue;
        }
        open(std::move(fd), address);
    }
}

void Server::open(UniqueFd fd, const IpAddress& peer) {
    const auto index = static_cast<std::size_t>(fd.get());
    if (slots_.size() <= index)
        slots_.resize(index + 1);
    if (!slots_[index])
        slots_[index] = std::make_unique<Connection>();
    Connection& c = *slots_[index];
    c.fd = std::move(fd);
    ++c.generation;
    c.peer = peer;
    c.client = clientOf(peer);
    c.stage = Connection::Stage::Request;
    c.requestSize = 0;
    c.file = nullptr;
    c.sent = 0;
    c.watched = 0;
    c.deadline = now_ + options_.requestTimeout;
    c.lastMoved = now_;
    c.activeIndex = active_.size();
    active_.push_back(&c);
    ++perClient_[c.client];
    // The request has usually arrived with the connection: read it now, and watch the connection
    // only when there is something to wait for.
    readFrom(c);
    if (c.fd.valid() && c.watched == 0 && c.stage != Connection::Stage::Waiting)
        watch(c, EPOLLIN);
}

void Server::watch(Connection& c, std::uint32_t events) {
    if (c.watched == events)
        return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = c.key();
    if (::epoll_ctl(epoll_.get(), c.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd.get(),
                    &event) != 0) {
        logLine(std::string("epoll_ctl: ") + std::strerror(errno));
        if (c.stage == Connection::Stage::Save)
            discardSave(c, "the server could not wait for its data");
        close(c);
        return;
    }
    c.watched = events;
}

void Server::unwatch(Connection& c) {
    if (c.watched != 0 && ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, c.fd.get(), nullptr) != 0)
        logLine(std::string("epoll_ctl: ") + std::strerror(errno));
    c.watched = 0;
}

void Server::close(Connection& c) {
    saveBytesHeld_ -= c.reserved;
    c.reserved = 0;
    c.data = std::string();
    c.reply = Reply{};
    if (const auto found = perClient_.find(c.client); found != perClient_.end()) {
        if (--found->second == 0)
            perClient_.erase(found);
    }
    Connection* last = active_.back();
    active_[c.activeIndex] = last;
    last->activeIndex = c.activeIndex;
    active_.pop_back();
    c.watched = 0;
    // Closing also takes it out of the epoll set.
    if (const int error = c.fd.close(); error != 0)
        logLine("close " + c.peer.text() + ": " + std::strerror(error));
}

void Server::onEvent(std::uint64_t key, std::uint32_t events) {
    (void)events;  // the next recv or send tells what happened
    const auto index = static_cast<std::size_t>(key & 0xFFFFFFFFu);
    if (index >= slots_.size() || !slots_[index])
        return;
    Connection& c = *slots_[index];
    if (!c.fd.valid() || c.key() != key)
        return;
    if (c.stage == Connection::Stage::Reply)
        writeTo(c);
    else
        readFrom(c);
}

void Server::readFrom(Connection& c) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
        if (n > 0) {
            c.lastMoved = now_;
            const std::string_view bytes(buffer, static_cast<std::size_t>(n));
            const bool more = c.stage == Connection::Stage::Request ? takeRequest(c, bytes)
                                                                    : takeSaveData(c, bytes);
            if (!more)
                return;
            continue;
        }
        if (n == 0) {
            // The client has ended its side in order: a SAVE is finished; a request cut short
            // gets no answer.
            if (c.stage == Connection::Stage::Save)
                commitSave(c);
            close(c);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if (c.stage == Connection::Stage::Save)
            discardSave(c, std::string("the connection failed (") + std::strerror(errno) + ")");
        close(c);
        return;
    }
}

bool Server::takeRequest(Connection& c, std::string_view bytes) {
    // Usually the whole request comes in one piece; pieces are gathered in c.request.
    const std::size_t before = c.requestSize;
    std::string_view received = bytes;
    if (before > 0) {
        const std::size_t taken = std::min(kRequestRoom - before, bytes.size());
        std::memcpy(c.request.data() + before, bytes.data(), taken);
        received = std::string_view(c.request.data(), before + taken);
    }
    const Request request = parseRequest(received);
    if (request.verb && *request.verb != Verb::Get &&
        std::none_of(options_.administrators.begin(), options_.administrators.end(),
                     [&](const AddressRange& range) { return range.contains(c.peer); })) {
        refuse(c, "\"" + shown(received) + "\" not allowed from this address");
        return false;
    }
    switch (request.state) {
        case Request::State::Incomplete:
            if (before == 0)
                std::memcpy(c.request.data(), received.data(), received.size());
            c.requestSize = received.size();
            return true;
        case Request::State::Invalid:
            refuse(c, "unknown request \"" + shown(received) + "\"");
            return false;
        case Request::State::Complete:
            break;
    }
    const ServedFile& file = *request.file;
    c.file = &file;
    switch (*request.verb) {
        case Verb::Get:
            if (file.getName == "REPAIR.INI") {
                lockerDownloads_[c.peer] = now_;
            } else if (file.getName == "WELCOME.INI" && lockerDownloads_.erase(c.peer) > 0) {
                if (Status logged = data_.logLockerLine("   - Data files sent to " + c.peer.text());
                    !logged) {
                    logLine("locker log: " + logged.error().message);
                }
            }
            startReply(c, data_.reply(file));
            return false;
        case Verb::Kill: {
            if (replication_) {
                if (!replication_->reachable()) {
                    logLine("KILL from " + c.peer.text() +
                            " refused: the shared store cannot be reached; nothing is cleared");
                    startReply(c, Reply{nullptr, "0"});
                    return false;
                }
                pending_[replication_->killLater()] =
                    PendingWrite{&file, c.peer.text(), 0, c.key()};
                // Nothing more is read: the client may end its side, the answer still goes to it.
                c.stage = Connection::Stage::Waiting;
                c.deadline = now_ + options_.transferTimeout;
                unwatch(c);
                return false;
            }
            const Status cleared = data_.clearLockerLog();
            if (!cleared)
                logLine("KILL from " + c.peer.text() + " failed: " + cleared.error().message);
            else
                logLine("locker log cleared by " + c.peer.text());
            startReply(c, Reply{nullptr, cleared ? "1" : "0"});
            return false;
        }
        case Verb::Save: {
            if (replication_ && !replication_->reachable()) {
                logLine("SAVE " + std::string(file.saveName) + " from " + c.peer.text() +
                        " refused: the shared store cannot be reached; nothing is stored");
                close(c);
                return false;
            }
            c.stage = Connection::Stage::Save;
            c.deadline = now_ + options_.transferTimeout;
            const std::string_view data = bytes.substr(request.length - before);
            return data.empty() || takeSaveData(c, data);
        }
    }
    return false;
}

bool Server::takeSaveData(Connection& c, std::string_view bytes) {
    const std::size_t size = c.data.size() + bytes.size();
    if (size > options_.maxSaveBytes) {
        discardSave(c, "over " + std::to_string(options_.maxSaveBytes) + " bytes (--max-save)");
        close(c);
        return false;
    }
    if (size > c.data.capacity()) {
        const std::size_t wanted =
            std::min(options_.maxSaveBytes,
                     std::max({size, c.data.size() + c.data.size() / 2, kSaveGrowth}));
        if (saveBytesHeld_ - c.reserved + wanted > options_.maxSaveTotal) {
            discardSave(c, "the unfinished saves would hold over " +
                               std::to_string(options_.maxSaveTotal) + " bytes (--max-save-total)");
            close(c);
            return false;
        }
        c.data.reserve(wanted);
        saveBytesHeld_ = saveBytesHeld_ - c.reserved + c.data.capacity();
        c.reserved = c.data.capacity();
    }
    c.data.append(bytes);
    return true;
}

void Server::startReply(Connection& c, Reply reply) {
    c.stage = Connection::Stage::Reply;
    c.reply = std::move(reply);
    c.sent = 0;
    c.deadline = now_ + options_.transferTimeout;
    writeTo(c);
}

void Server::writeTo(Connection& c) {
    const std::string_view reply = c.reply.bytes;
    while (c.sent < reply.size()) {
        const ssize_t n =
            ::send(c.fd.get(), reply.data() + c.sent, reply.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<std::size_t>(n);
            c.lastMoved = now_;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watch(c, EPOLLOUT);
            return;
        }
        close(c);  // the client went away
        return;
    }
    // The reply is whole: closing after it is what tells the client so.
    close(c);
}

void Server::commitSave(Connection& c) {
    // Every line a client sends ends with CR: data that end otherwise were cut short.
    if (!c.data.empty() && c.data.back() != '\r') {
        discardSave(c, "its last line has no CR, so it was cut short");
        return;
    }
    if (replication_) {
        // Logged, and served, once the shared store has it.
        pending_[replication_->saveLater(*c.file, wire::dataFileFromWire(c.data))] =
            PendingWrite{c.file, c.peer.text(), c.data.size(), 0};
        return;
    }
    const Status saved = data_.save(*c.file, c.data);
    if (saved) {
        logLine(std::string(c.file->getName) + " saved from " + c.peer.text() + " (" +
                std::to_string(c.data.size()) + " bytes)");
    } else {
        logLine("SAVE " + std::string(c.file->saveName) + " from " + c.peer.text() +
                " not stored: " + saved.error().message);
    }
}

void Server::discardSave(Connection& c, const std::string& why) {
    logLine("SAVE " + std::string(c.file->saveName) + " from " + c.peer.text() +
            " not stored: " + why + "; " + std::to_string(c.data.size()) + " bytes discarded");
}

void Server::refuse(Connection& c, const std::string& why) {
    refusals_.refused(c.client, why, now_);
    close(c);
}

void Server::tick() {
    lastTick_ = now_;
    std::vector<Connection*> expired;
    for (Connection* c : active_) {
        const bool idle =
            c->stage != Connection::Stage::Request && now_ - c->lastMoved >= options_.idleTimeout;
        if (idle || now_ >= c->deadline)
            expired.push_back(c);
    }
    for (Connection* c : expired) {
        const bool late = now_ >= c->deadline;
        switch (c->stage) {
            case Connection::Stage::Request:
                refuse(*c, "no whole request within " + secondsText(options_.requestTimeout));
                break;
            case Connection::Stage::Save:
                discardSave(*c, late ? "not ended within " + secondsText(options_.transferTimeout) +
                                           " (--transfer-timeout)"
                                     : "silent for " + secondsText(options_.idleTimeout) +
                                           " (--idle-timeout)");
                close(*c);
                break;
            case Connection::Stage::Reply:
                refuse(*c, "GET " + std::string(c->file->getName) + " reply not taken within " +
                               (late ? secondsText(options_.transferTimeout)
                                     : secondsText(options_.idleTimeout) + " of silence"));
                break;
            case Connection::Stage::Waiting:
                logLine("KILL from " + c->peer.text() +
                        ": no answer from the shared store within " +
                        secondsText(options_.transferTimeout) + "; closed without a reply");
                close(*c);
                break;
        }
    }
    refusals_.tick(now_);
    if (now_ - lastForget_ >= kForgetEvery) {
        lastForget_ = now_;
        std::erase_if(lockerDownloads_,
                      [&](const auto& entry) { return now_ - entry.second >= kDownloadMemory; });
    }
}

void Server::onReplication() {
    for (StoreUpdate& update : replication_->take()) {
        switch (update.kind) {
            case StoreUpdate::Kind::File:
                data_.adopt(*update.file, std::move(update.bytes));
                break;
            case StoreUpdate::Kind::LogAppended:
                data_.adoptLogLines(update.bytes);
                break;
            case StoreUpdate::Kind::Reachable:
                logLine(update.message);
                tellStatus("serving; the shared store answers");
                break;
            case StoreUpdate::Kind::Unreachable: {
                const std::string status =
                    "serving the last copy: the shared store cannot be reached; SAVE and KILL "
                    "are refused";
                logLine(status + " (" + update.message + ")");
                tellStatus(status);
                break;
            }
            case StoreUpdate::Kind::Note:
                logLine(update.message);
                break;
            case StoreUpdate::Kind::Done:
                onWriteDone(update);
                break;
        }
    }
}

void Server::onWriteDone(const StoreUpdate& done) {
    const auto found = pending_.find(done.ticket);
    if (found == pending_.end())
        return;
    const PendingWrite write = found->second;
    pending_.erase(found);
    if (write.waiting == 0) {
        if (done.result)
            logLine(std::string(write.file->getName) + " saved from " + write.peer + " (" +
                    std::to_string(write.bytes) + " bytes)");
        else
            logLine("SAVE " + std::string(write.file->saveName) + " from " + write.peer +
                    " not stored: " + done.message);
        return;
    }
    if (done.result)
        logLine("locker log cleared by " + write.peer);
    else
        logLine("KILL from " + write.peer + " failed: " + done.message);
    // The KILL's connection, unless it has gone meanwhile.
    const auto index = static_cast<std::size_t>(write.waiting & 0xFFFFFFFFu);
    if (index >= slots_.size() || !slots_[index])
        return;
    Connection& c = *slots_[index];
    if (c.fd.valid() && c.key() == write.waiting && c.stage == Connection::Stage::Waiting)
        startReply(c, Reply{nullptr, done.result ? "1" : "0"});
}

}  // namespace hg::dataserver
