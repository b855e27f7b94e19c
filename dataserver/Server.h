// Server: hgserver's event loop on epoll. One thread; every connection is a small state machine
// fed by readiness events and a coarse timer tick.
//
// GET is answered from memory and the connection closed after the reply. SAVE data are collected
// and swapped in (DataSet::save) only when the client has finished — its orderly close, or a quiet
// interval without data (a later piece re-saves the whole of what the connection sent) — never on a
// reset, an oversized request or the server's own end. SAVE and KILL are refused unless the peer is
// in the administrator ranges. Refusals are logged, one line each; nothing a client does stops the
// server.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dataserver/AddressRange.h"
#include "dataserver/DataSet.h"
#include "platform/core/Expected.h"
#include "platform/core/UniqueFd.h"

namespace hg::dataserver {

struct ServerOptions {
    std::string listenAddress = "0.0.0.0";
    std::uint16_t port = 10000;
    std::vector<AddressRange> administrators;
    std::chrono::milliseconds idleTimeout{30000};  // no byte moved: the connection is closed
    std::chrono::milliseconds saveQuiet{2000};     // no SAVE data for this long: the data are saved
    std::size_t maxSaveBytes = std::size_t{64} << 20;
    std::size_t maxConnections = 4096;
};

// The administrator ranges when none are given: loopback only.
std::vector<AddressRange> loopbackOnly();

class Server {
public:
    Server(DataSet& data, ServerOptions options, std::FILE* log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens.
    Status listen();
    // Serves until one of the signals in `stopSignals` (blocked by the caller) arrives.
    Status run(const std::vector<int>& stopSignals);

private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    void accept();
    void onEvent(int fd, std::uint32_t events);
    void readFrom(Connection& c);
    void onRequest(Connection& c);
    void startReply(Connection& c, std::shared_ptr<const std::string> reply);
    void writeTo(Connection& c);
    void commitSave(Connection& c);
    void tick();
    void refuse(Connection& c, const std::string& why);
    void closeConnection(int fd);
    void watch(Connection& c, std::uint32_t events);
    void logLine(const std::string& line);

    DataSet& data_;
    ServerOptions options_;
    std::FILE* log_;
    UniqueFd epoll_;
    UniqueFd listener_;
    UniqueFd spare_;  // given up to accept and drop a connection when out of descriptors
    std::unordered_map<int, std::unique_ptr<Connection>> connections_;
    // Clients that asked for REPAIR.INI (only a locker does) and have not finished their download.
    std::unordered_map<std::string, Clock::time_point> lockerDownloads_;
    Clock::time_point lastTick_{};
};

}  // namespace hg::dataserver
