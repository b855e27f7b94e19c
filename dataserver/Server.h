// Server: hgserver's event loop on epoll. One thread; every connection is a small state machine
// fed by readiness events and a coarse timer tick.
//
// A GET is answered from memory and the connection closed right after the reply: the close is how
// a client knows that the reply is whole. SAVE data are collected and stored (DataSet::save) only
// when the client ends its side in order and the data end with a CR (every line a client sends
// ends so); a reset, silence, a bound reached or the server's own end discards them. SAVE and
// KILL are refused unless the peer is in the administrator ranges.
//
// Fair to every client: at most maxConnections at once and maxPerAddress from one client (an IPv4
// address, an IPv6 /64); the whole request must arrive within requestTimeout and the rest of the
// connection end within transferTimeout, so a drip of single bytes cannot stretch either; SAVE
// data in memory are bounded per save and in total. Refusals reach the log through RefusalLog.
// The kernel hands a connection over once its first bytes have come (or after a second without
// any), so most are accepted, read, answered and closed without ever being waited on by epoll.
//
// A replica on a shared store (Replication) serves the same way from its copy; its SAVEs and KILLs
// go to the store, which ends them later: a SAVE is logged as saved (and served) only once the
// store has it, a KILL is answered "1" only then. The copy follows every update the store
// reports. While the store cannot be reached, SAVE is refused when it begins and KILL is answered
// "0"; the log and the service's status line say that the last copy is being served.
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
#include "dataserver/RefusalLog.h"
#include "dataserver/Replication.h"
#include "platform/core/Expected.h"
#include "platform/core/UniqueFd.h"

namespace hg::dataserver {

struct ServerOptions {
    std::string listenAddress = "0.0.0.0";
    std::uint16_t port = 10000;
    std::vector<AddressRange> administrators;
    std::size_t maxConnections = 4096;
    std::size_t maxPerAddress = 64;
    std::chrono::milliseconds requestTimeout{10000};    // from connect to the whole request
    std::chrono::milliseconds idleTimeout{30000};       // no byte moved after the request
    std::chrono::milliseconds transferTimeout{120000};  // from the request to the reply taken or
                                                        // the SAVE data ended
    std::size_t maxSaveBytes = std::size_t{64} << 20;
    std::size_t maxSaveTotal = std::size_t{256} << 20;  // every unfinished SAVE together
    std::chrono::milliseconds refusalInterval{60000};   // one summary line per client in it
};

// The administrator ranges when none are given: loopback only.
std::vector<AddressRange> loopbackOnly();

class Server {
public:
    // `replication`: the shared store the data set lives on, or nothing for a store of its own.
    Server(DataSet& data, ServerOptions options, std::FILE* log,
           Replication* replication = nullptr);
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
    void open(UniqueFd fd, const IpAddress& peer);
    void onEvent(std::uint64_t key, std::uint32_t events);
    void readFrom(Connection& c);
    bool takeRequest(Connection& c, std::string_view bytes);
    bool takeSaveData(Connection& c, std::string_view bytes);
    void startReply(Connection& c, Reply reply);
    void writeTo(Connection& c);
    void commitSave(Connection& c);
    // Applies what the shared store reports.
    void onReplication();
    void onWriteDone(const StoreUpdate& done);
    void discardSave(Connection& c, const std::string& why);
    void refuse(Connection& c, const std::string& why);
    void close(Connection& c);
    void watch(Connection& c, std::uint32_t events);
    void unwatch(Connection& c);
    void tick();
    void logLine(const std::string& line);

    DataSet& data_;
    ServerOptions options_;
    std::FILE* log_;
    Replication* replication_;
    // Writes the shared store has not ended yet: what to log, and for a KILL the connection that
    // waits for its answer.
    struct PendingWrite {
        const ServedFile* file = nullptr;
        std::string peer;
        std::size_t bytes = 0;
        std::uint64_t waiting = 0;  // a connection's key; 0: none
    };
    std::unordered_map<std::uint64_t, PendingWrite> pending_;
    RefusalLog refusals_;
    UniqueFd epoll_;
    UniqueFd listener_;
    UniqueFd spare_;  // given up to accept and drop a connection when out of descriptors
    std::vector<std::unique_ptr<Connection>> slots_;  // by descriptor; kept for reuse
    std::vector<Connection*> active_;
    std::unordered_map<IpAddress, std::size_t, IpAddressHash> perClient_;
    std::size_t saveBytesHeld_ = 0;  // memory reserved for unfinished SAVE data
    // Clients that asked for REPAIR.INI (only a locker does) and have not finished their download.
    std::unordered_map<IpAddress, Clock::time_point, IpAddressHash> lockerDownloads_;
    Clock::time_point now_{};  // taken once per wake-up
    Clock::time_point lastTick_{};
    Clock::time_point lastForget_{};
};

}  // namespace hg::dataserver
