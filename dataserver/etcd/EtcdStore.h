// EtcdStore: hgserver's files on an etcd cluster that several replicas share (keys: EtcdLayout).
//
// Each replica keeps a copy of everything under the prefix in memory, read once by load() and then
// fed by a watch; whenever a change leaves a file whole in a different version, the new bytes are
// handed to the server as an update (a half-written version is never handed on). Writes run on a
// thread of their own and end with a Done update; each is one etcd transaction that compares the
// revision it read, so two replicas saving at once both land, one after the other, each keeping
// the other's as its previous version. A write is reported done only once etcd has committed it,
// and only after this replica's watch has brought it in, so the replica that stored a file serves
// it from then on.
//
// The watch's member is asked a linearizable read every check interval; when that fails, or the
// watch breaks and no member takes it again, the store is unreachable: the copy in memory stays as
// it is (and is served), writes fail at once, locker-log lines wait in a bounded queue. When a
// member answers again the watch resumes from the last revision seen (or, when etcd has compacted
// that away, the whole prefix is read afresh) and the store is reachable again.
//
// To the server it is a Store (load, the locker-log lines, and writes that wait for their end,
// for the one-shot commands) and a Replication (writes that end later, and the updates). The
// server's thread makes every call; everything else happens on the store's two threads. The
// locker-log lines this replica adds are in its copy at once (the server adds them itself); the
// watch brings only the other replicas' lines.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dataserver/Protocol.h"
#include "dataserver/Replication.h"
#include "dataserver/Store.h"
#include "dataserver/etcd/EtcdAddress.h"
#include "dataserver/etcd/EtcdClient.h"
#include "dataserver/etcd/EtcdFiles.h"
#include "dataserver/etcd/EtcdLayout.h"
#include "platform/core/Expected.h"
#include "platform/core/UniqueFd.h"

namespace hg::dataserver::etcd {

struct EtcdStoreOptions {
    ClientOptions client;
    // How often the watch's member is asked whether it still serves (and a lost etcd is retried).
    std::chrono::milliseconds checkInterval{1000};
    // A write not committed by then (a leader election, a member lost) is reported as failed.
    std::chrono::milliseconds commitBound{10000};
    std::size_t chunkBytes = kChunkBytes;
    // Locker-log lines held while etcd cannot be reached; older ones are dropped beyond it.
    std::size_t maxWaitingLines = 10000;
};

class EtcdStore : public Store, public Replication {
public:
    EtcdStore(EtcdAddress address, EtcdStoreOptions options);
    ~EtcdStore() override;
    EtcdStore(const EtcdStore&) = delete;
    EtcdStore& operator=(const EtcdStore&) = delete;

    const EtcdAddress& address() const { return address_; }

    // Reads the whole data set (before start()); an error when etcd cannot give it.
    Result<std::int64_t> connect();
    // Follows every change from the revision read on, and takes writes.
    void start();

    // Store: the copy connect() read; the writes wait for their end (bounded).
    Loaded load() override;
    Status save(const ServedFile& file, std::string_view current, std::string_view bytes) override;
    // Queued: the line waits while etcd cannot be reached (bounded), a failure is a Note.
    Status appendLog(std::string_view bytes) override;
    Status kill(std::string_view current) override;
    Status restorePrevious(const ServedFile& file) override;

    // Replication.
    int readyFd() const override { return ready_.get(); }
    std::vector<StoreUpdate> take() override;
    bool reachable() const override { return reachable_; }
    std::uint64_t saveLater(const ServedFile& file, std::string bytes) override;
    std::uint64_t killLater() override;

private:
    struct Job {
        enum class Kind { Save, Kill, Restore };
        Kind kind = Kind::Save;
        std::uint64_t ticket = 0;
        const ServedFile* file = nullptr;
        std::string bytes;
        // Set for a write that a caller waits for: the answer goes there, not into the updates.
        std::shared_ptr<std::promise<Status>> answer;
    };
    struct WaitingLine {
        std::string key;
        std::string bytes;
    };

    // Watcher thread: the mirror of the prefix, and the updates it makes of each change.
    void watchLoop();
    void reload();
    void apply(const std::vector<Event>& events);
    void publishFile(const ServedFile& file);
    void publishLog();
    void setReachable(bool reachable, const std::string& message);

    // Writer thread.
    void writeLoop();
    void flushLines(Client& client, LogCursor& cursor);
    // Until the watch has brought in `revision` (bounded: a stuck watch delays nothing for long).
    void waitUntilSeen(std::int64_t revision);
    // Sleeps up to `span` unless the store stops; false when it stops.
    bool rest(std::chrono::milliseconds span);
    WriteBounds bounds() const;

    void push(StoreUpdate update);
    std::uint64_t submit(Job job);
    // Runs the job and waits for its end.
    Status await(Job job);
    // A piece of the locker log that this replica wrote.
    bool ours(std::string_view key) const;

    EtcdAddress address_;
    EtcdStoreOptions options_;
    Layout layout_;
    std::string replica_;  // tells this replica's log pieces from the others'
    std::uint64_t pieces_ = 0;
    UniqueFd ready_;
    std::atomic<bool> reachable_{true};
    std::atomic<bool> stopping_{false};

    DataSetCopy copy_;  // what connect() read, until load() hands it over

    // The mirror; the watcher's alone once started.
    Mirror mirror_;
    std::int64_t revision_ = 0;
    std::vector<std::string> servedIds_;  // per served file: the version handed on
    std::uint64_t servedGeneration_ = 0;  // the locker log's generation handed on
    std::size_t watchEndpoint_ = 0;

    std::mutex lock_;  // guards what follows
    std::condition_variable changed_;
    std::vector<StoreUpdate> updates_;
    std::deque<Job> jobs_;
    std::deque<WaitingLine> waitingLines_;
    std::size_t droppedLines_ = 0;
    std::uint64_t nextTicket_ = 1;
    std::int64_t seenRevision_ = 0;
    Watch* watch_ = nullptr;  // the watcher's current watch, for waking it

    std::thread watcher_;
    std::thread writer_;
};

}  // namespace hg::dataserver::etcd
