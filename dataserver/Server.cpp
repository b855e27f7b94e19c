#include "dataserver/Server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "dataserver/Protocol.h"

namespace hg::dataserver {
namespace {

constexpr std::chrono::milliseconds kTick{100};
// A locker's download that has not reached WELCOME.INI by then is forgotten.
constexpr std::chrono::minutes kDownloadMemory{10};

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
        Save,     // collecting SAVE data
        Reply,    // sending a reply
        Closing,  // reply sent and our side shut: waiting for the client to close
    };
    UniqueFd fd;
    IpAddress peer;
    std::string peerText;
    Stage stage = Stage::Request;
    std::string received;  // the request, then the SAVE data from dataStart on
    std::size_t dataStart = 0;
    const ServedFile* file = nullptr;
    bool unsaved = false;   // SAVE data that have not been saved yet
    bool readShut = false;  // the client has closed its side
    std::shared_ptr<const std::string> reply;
    std::size_t sent = 0;
    Clock::time_point lastActivity;
    Clock::time_point lastData;
};

std::vector<AddressRange> loopbackOnly() {
    return {*AddressRange::parse("127.0.0.0/8"), *AddressRange::parse("::1")};
}

Server::Server(DataSet& data, ServerOptions options, std::FILE* log)
    : data_(data), options_(std::move(options)), log_(log) {}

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
    if (::listen(listener_.get(), SOMAXCONN) != 0)
        return systemError("listen " + where, errno);

    epoll_ = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_.valid())
        return systemError("epoll_create1", errno);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener_.get();
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, listener_.get(), &event) != 0)
        return systemError("epoll_ctl", errno);
    spare_ = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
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
    event.data.fd = signals.get();
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, signals.get(), &event) != 0)
        return systemError("epoll_ctl", errno);

    std::vector<epoll_event> events(256);
    bool stop = false;
    while (!stop) {
        const int n = ::epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()),
                                   static_cast<int>(kTick.count()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return systemError("epoll_wait", errno);
        }
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listener_.get()) {
                accept();
            } else if (fd == signals.get()) {
                signalfd_siginfo info{};
                if (::read(signals.get(), &info, sizeof info) == sizeof info) {
                    logLine(std::string("ending on ") +
                            strsignal(static_cast<int>(info.ssi_signo)));
                    stop = true;
                }
            } else {
                onEvent(fd, events[i].events);
            }
        }
        if (Clock::now() - lastTick_ >= kTick)
            tick();
    }
    for (auto& [fd, c] : connections_) {
        if (c->stage == Connection::Stage::Save)
            logLine("SAVE " + std::string(c->file->saveName) + " from " + c->peerText +
                    " was not finished; discarded");
    }
    connections_.clear();
    return success();
}

void Server::accept() {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && spare_.valid()) {
                // Take the connection with the spare descriptor and drop it, so it does not stay
                // in the queue waking us up for ever.
                spare_.close();
                UniqueFd dropped(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                dropped.close();
                spare_ = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                logLine("refused a connection: out of file descriptors");
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                logLine(std::string("accept: ") + std::strerror(errno));
            return;
        }
        auto c = std::make_unique<Connection>();
        c->fd = UniqueFd(fd);
        if (auto address = IpAddress::fromSocket(reinterpret_cast<sockaddr*>(&peer)))
            c->peer = *address;
        c->peerText = c->peer.text();
        if (connections_.size() >= options_.maxConnections) {
            logLine("refused " + c->peerText + ": too many connections");
            continue;
        }
        c->lastActivity = Clock::now();
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
            logLine(std::string("epoll_ctl: ") + std::strerror(errno));
            continue;
        }
        connections_.emplace(fd, std::move(c));
    }
}

void Server::watch(Connection& c, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = c.fd.get();
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, c.fd.get(), &event) != 0)
        closeConnection(c.fd.get());
}

void Server::closeConnection(int fd) {
    connections_.erase(fd);
}

void Server::onEvent(int fd, std::uint32_t events) {
    auto found = connections_.find(fd);
    if (found == connections_.end())
        return;
    Connection& c = *found->second;
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        readFrom(c);
        found = connections_.find(fd);
        if (found == connections_.end())
            return;
    }
    if ((events & EPOLLOUT) && c.stage == Connection::Stage::Reply)
        writeTo(c);
}

void Server::readFrom(Connection& c) {
    const int fd = c.fd.get();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c.lastActivity = Clock::now();
            switch (c.stage) {
                case Connection::Stage::Request:
                    c.received.append(buffer, static_cast<std::size_t>(n));
                    onRequest(c);
                    if (!connections_.contains(fd))
                        return;
                    break;
                case Connection::Stage::Save:
                    c.received.append(buffer, static_cast<std::size_t>(n));
                    c.unsaved = true;
                    c.lastData = c.lastActivity;
                    if (c.received.size() - c.dataStart > options_.maxSaveBytes) {
                        refuse(c, "SAVE " + std::string(c.file->saveName) + " over " +
                                      std::to_string(options_.maxSaveBytes) + " bytes; discarded");
                        return;
                    }
                    break;
                case Connection::Stage::Reply:
                case Connection::Stage::Closing:
                    break;  // a client sends one request; anything more is ignored
            }
            continue;
        }
        if (n == 0) {
            c.readShut = true;
            switch (c.stage) {
                case Connection::Stage::Save:
                    commitSave(c);
                    closeConnection(fd);
                    return;
                case Connection::Stage::Reply:
                    watch(c, EPOLLOUT);
                    return;
                case Connection::Stage::Request:
                case Connection::Stage::Closing:
                    closeConnection(fd);
                    return;
            }
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if (c.stage == Connection::Stage::Save) {
            logLine("SAVE " + std::string(c.file->saveName) + " from " + c.peerText + ": " +
                    std::strerror(errno) + "; discarded");
        }
        closeConnection(fd);
        return;
    }
}

void Server::onRequest(Connection& c) {
    const Request request = parseRequest(c.received);
    if (request.verb && *request.verb != Verb::Get &&
        !std::any_of(options_.administrators.begin(), options_.administrators.end(),
                     [&](const AddressRange& range) { return range.contains(c.peer); })) {
        refuse(c, "\"" + shown(c.received) + "\" not allowed from this address");
        return;
    }
    switch (request.state) {
        case Request::State::Incomplete:
            return;
        case Request::State::Invalid:
            refuse(c, "unknown request \"" + shown(c.received) + "\"");
            return;
        case Request::State::Complete:
            break;
    }
    const ServedFile& file = *request.file;
    switch (*request.verb) {
        case Verb::Get: {
            if (file.getName == "REPAIR.INI") {
                lockerDownloads_[c.peerText] = Clock::now();
            } else if (file.getName == "WELCOME.INI" && lockerDownloads_.erase(c.peerText) > 0) {
                if (Status logged = data_.logLockerLine("   - Data files sent to " + c.peerText);
                    !logged) {
                    logLine("locker log: " + logged.error().message);
                }
            }
            std::shared_ptr<const std::string> reply = data_.reply(file);
            if (!reply) {
                closeConnection(c.fd.get());  // nothing to send: close without data
                return;
            }
            startReply(c, std::move(reply));
            return;
        }
        case Verb::Kill: {
            const Status cleared = data_.clearLockerLog();
            if (!cleared)
                logLine("KILL from " + c.peerText + " failed: " + cleared.error().message);
            else
                logLine("locker log cleared by " + c.peerText);
            startReply(c, std::make_shared<const std::string>(cleared ? "1" : "0"));
            return;
        }
        case Verb::Save:
            c.stage = Connection::Stage::Save;
            c.file = &file;
            c.dataStart = request.length;
            c.unsaved = true;
            c.lastData = Clock::now();
            if (c.received.size() - c.dataStart > options_.maxSaveBytes)
                refuse(c, "SAVE " + std::string(file.saveName) + " over " +
                              std::to_string(options_.maxSaveBytes) + " bytes; discarded");
            return;
    }
}

void Server::startReply(Connection& c, std::shared_ptr<const std::string> reply) {
    c.stage = Connection::Stage::Reply;
    c.reply = std::move(reply);
    c.sent = 0;
    writeTo(c);
}

void Server::writeTo(Connection& c) {
    const int fd = c.fd.get();
    const std::string& reply = *c.reply;
    while (c.sent < reply.size()) {
        const ssize_t n = ::send(fd, reply.data() + c.sent, reply.size() - c.sent, MSG_NOSIGNAL);
        if (n > 0) {
            c.sent += static_cast<std::size_t>(n);
            c.lastActivity = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watch(c, c.readShut ? EPOLLOUT : (EPOLLOUT | EPOLLIN));
            return;
        }
        closeConnection(fd);
        return;
    }
    // The reply is whole: end our side and let the client close, so nothing it still has to read
    // is lost to a reset.
    c.reply.reset();
    if (c.readShut || ::shutdown(fd, SHUT_WR) != 0) {
        closeConnection(fd);
        return;
    }
    c.stage = Connection::Stage::Closing;
    watch(c, EPOLLIN);
}

void Server::commitSave(Connection& c) {
    if (!c.unsaved)
        return;
    c.unsaved = false;
    const std::string_view data = std::string_view(c.received).substr(c.dataStart);
    const Status saved = data_.save(*c.file, data);
    if (saved) {
        logLine(std::string(c.file->getName) + " saved from " + c.peerText + " (" +
                std::to_string(data.size()) + " bytes)");
    } else {
        logLine("SAVE " + std::string(c.file->saveName) + " from " + c.peerText +
                " not stored: " + saved.error().message);
    }
}

void Server::refuse(Connection& c, const std::string& why) {
    logLine("refused " + c.peerText + ": " + why);
    closeConnection(c.fd.get());
}

void Server::tick() {
    const Clock::time_point now = Clock::now();
    lastTick_ = now;
    std::vector<int> idle;
    for (auto& [fd, c] : connections_) {
        if (c->stage == Connection::Stage::Save && c->unsaved &&
            now - c->lastData >= options_.saveQuiet) {
            commitSave(*c);
        }
        if (now - c->lastActivity >= options_.idleTimeout)
            idle.push_back(fd);
    }
    for (int fd : idle) {
        Connection& c = *connections_.at(fd);
        if (c.stage == Connection::Stage::Request) {
            refuse(c, "no request within the idle timeout");
            continue;
        }
        if (c.stage == Connection::Stage::Save)
            commitSave(c);
        closeConnection(fd);
    }
    std::erase_if(lockerDownloads_,
                  [&](const auto& entry) { return now - entry.second >= kDownloadMemory; });
}

}  // namespace hg::dataserver
