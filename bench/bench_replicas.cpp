// hgserver's replicated store on etcd against the directory store, in one run each.
//
// BM_SavePfile: a SAVE of pfile.ini with 100,000 users (about 2.4 MB) as a replica stores it — the
// etcd store's save (its chunks, then one transaction with the previous version, on a three-member
// cluster on loopback) until the replica's own watch has brought it back — against the directory
// store's durable replace of the same bytes (temporary file, fsync, the old one kept as .old,
// rename, directory fsync) on the same file system. `ratio` = etcd / directory, wall-clock.
// Where the etcd store's time goes, measured apart after each save with a client of our own on
// the same cluster (so the parts need not add up to the save's time exactly): `chunks_ms` the same
// 1 MiB chunks put one after another, `txn_ms` a read of two keys then a guarded commit of three
// small ones (the save's transaction, without its chunks), `watch_ms` from that commit's answer
// until a watch of our own brings it back (after the chunks' events), and `small_put_ms` one put
// of a byte (the cluster's round of agreement and disk sync, which every request pays).
//
// BM_ReplicaGets: the sample data set imported into etcd and served by one replica, against
// hgserver serving the same files from a directory (both answer from memory). The load of
// bench_hgserver, flat out: 40,000 GETs by 200 connections from 8 client addresses, each walking
// the locker's data files (without REPAIR.INI, whose GET starts a locker download and so a write of
// the locker log), each server in turn, five times. `ratio` = the median of replica / directory
// requests per second.
//
// BM_SaveReachesReplica: 100 SAVEs of pfile.ini (the sample's, one line changed each time) on
// replica A, each timed from its connection until replica B answers a GET with the new bytes (B is
// polled every millisecond). The baseline: the same SAVEs on hgserver over a directory, until it
// answers them itself. Median and p99 in ms; `ratio` = replica p99 / directory p99.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "accountstore/PasswordDigest.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/Text.h"
#include "bench/LoadGenerator.h"
#include "dataserver/Protocol.h"
#include "dataserver/etcd/EtcdClient.h"
#include "dataserver/etcd/EtcdLayout.h"
#include "dataserver/etcd/EtcdStore.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/RunProgram.h"
#include "platform/fake/core/TempDirectory.h"
#include "tests/dataserver/EtcdCluster.h"
#include "tests/dataserver/HgServerProcess.h"

namespace {

using bench::Clock;
using namespace hg::dataserver::etcd;
using hg::fake::EtcdCluster;
using hg::fake::HgServerProcess;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_replicas: %s\n", what.c_str());
    std::abort();
}

std::string pfileOf(int users, int variant) {
    std::string pfile;
    for (int i = 0; i < users; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "student.%07d", i);
        hg::text::appendLine(pfile, hg::entryLine(name, i == 0 ? std::to_string(variant) : "pw"));
    }
    return pfile;
}

// True (and the benchmark skipped) when etcd is not installed.
bool skippedWithoutEtcd(benchmark::State& state) {
    if (!EtcdCluster::program().empty())
        return false;
    state.SkipWithError(EtcdCluster::kMissing);
    return true;
}

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Waits for the save's Done update; fails the benchmark when it did not store.
void awaitDone(EtcdStore& store, std::uint64_t ticket) {
    for (;;) {
        pollfd p{store.readyFd(), POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0)
            fail("no answer from the etcd store");
        for (const hg::dataserver::StoreUpdate& u : store.take()) {
            if (u.kind != hg::dataserver::StoreUpdate::Kind::Done || u.ticket != ticket)
                continue;
            if (!u.result)
                fail("the etcd store did not save: " + u.message);
            return;
        }
    }
}

// A watch of our own on the keys measured apart: when each revision came back through it.
class Returns {
public:
    explicit Returns(const std::vector<std::string>& endpoints)
        : watch_(endpoints, ClientOptions{}, kApart, prefixEnd(kApart), 0),
          thread_([this](std::stop_token stop) { run(stop); }) {
        std::unique_lock<std::mutex> hold(lock_);
        if (!seen_.wait_for(hold, std::chrono::seconds(30), [this] { return established_; }))
            fail("the watch was not taken");
    }
    ~Returns() {
        thread_.request_stop();
        watch_.wake();
    }
    // When `revision` (or a later one) came back.
    Clock::time_point at(std::int64_t revision) {
        std::unique_lock<std::mutex> hold(lock_);
        if (!seen_.wait_for(hold, std::chrono::seconds(30), [&] {
                return !returned_.empty() && returned_.back().first >= revision;
            }))
            fail("the watch did not bring revision " + std::to_string(revision) + " back");
        return std::find_if(returned_.begin(), returned_.end(),
                            [&](const auto& r) { return r.first >= revision; })
            ->second;
    }
    static constexpr const char* kApart = "/apart/";

private:
    void run(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            Result<std::vector<Event>> events = watch_.next(std::chrono::milliseconds(200));
            if (!events)
                fail("the watch broke: " + events.error().message);
            const Clock::time_point now = Clock::now();
            std::lock_guard<std::mutex> hold(lock_);
            established_ = established_ || watch_.established();
            for (const Event& e : *events) returned_.emplace_back(e.kv.modRevision, now);
            seen_.notify_all();
        }
    }

    Watch watch_;
    std::mutex lock_;
    std::condition_variable seen_;
    bool established_ = false;
    std::vector<std::pair<std::int64_t, Clock::time_point>> returned_;
    std::jthread thread_;  // last: it ends before the rest goes
};

// Seconds of each part of a save, done apart with a client of our own.
struct Apart {
    double chunks = 0, txn = 0, watch = 0, smallPut = 0;
    Apart& operator+=(const Apart& o) {
        chunks += o.chunks;
        txn += o.txn;
        watch += o.watch;
        smallPut += o.smallPut;
        return *this;
    }
};

template <class T>
T need(Result<T> result) {
    if (!result)
        fail("the etcd client's request failed: " + result.error().message);
    return std::move(*result);
}

Apart measureApart(Client& client, Returns& returns, std::string_view bytes) {
    const std::string key = std::string(Returns::kApart);
    Apart apart;
    Clock::time_point start = Clock::now();
    for (const std::string_view piece : chunksOf(bytes, kChunkBytes))
        need(client.put(key + "chunk", piece));
    apart.chunks = seconds(start);

    start = Clock::now();
    const TxnOutcome read =
        need(client.txn({}, {Operation::get(key + "file"), Operation::get(key + "previous")}));
    const std::int64_t head = read.reads.at(0).empty() ? 0 : read.reads.at(0).front().modRevision;
    const TxnOutcome commit =
        need(client.txn({Compare::modRevisionIs(key + "file", head)},
                        {Operation::put(key + "file", std::string(120, 'm')),
                         Operation::put(key + "previous", std::string(120, 'p')),
                         Operation::deleteRange(key + "old/", prefixEnd(key + "old/"))}));
    if (!commit.succeeded)
        fail("the transaction measured apart did not commit");
    apart.txn = seconds(start);
    const Clock::time_point committed = Clock::now();
    apart.watch = std::max(
        0.0, std::chrono::duration<double>(returns.at(commit.revision) - committed).count());

    start = Clock::now();
    need(client.put(key + "small", "x"));
    apart.smallPut = seconds(start);
    return apart;
}

void BM_SavePfile(benchmark::State& state) {
    if (skippedWithoutEtcd(state))
        return;
    hg::fake::EtcdCluster cluster;
    EtcdStore store(*parseEtcdAddress(cluster.storeAddress("bench")), EtcdStoreOptions{});
    if (!store.connect())
        fail("the etcd store did not load");
    store.start();
    hg::fake::TempDirectory directory;
    hg::LinuxFiles files(directory.path());
    const hg::dataserver::ServedFile& pfile = *hg::dataserver::servedFileNamed("PFILE.INI");

    Client client(cluster.endpoints());
    Returns returns(cluster.endpoints());
    std::string current;
    double etcd = 0, plain = 0;
    Apart apart;
    int variant = 0;
    for (auto _ : state) {
        const std::string bytes = pfileOf(100000, ++variant);
        Clock::time_point start = Clock::now();
        awaitDone(store, store.saveLater(pfile, bytes));
        const double mine = seconds(start);
        start = Clock::now();
        const hg::RewriteReport report = hg::replaceFile(files, "\\pfile.ini", current, bytes);
        if (!report.status())
            fail("the durable replace failed: " + report.status().error().message);
        plain += seconds(start);
        etcd += mine;
        current = bytes;

        apart += measureApart(client, returns, bytes);
        state.SetIterationTime(mine);
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["directory_ms"] = plain / iterations * 1000;
    state.counters["chunks_ms"] = apart.chunks / iterations * 1000;
    state.counters["txn_ms"] = apart.txn / iterations * 1000;
    state.counters["watch_ms"] = apart.watch / iterations * 1000;
    state.counters["small_put_ms"] = apart.smallPut / iterations * 1000;
    state.counters["ratio"] = etcd / plain;
}
BENCHMARK(BM_SavePfile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The locker's data files in the order it asks for them, without REPAIR.INI.
std::vector<std::string> lockerGets() {
    std::vector<std::string> names = bench::kLockerNames;
    names.erase(std::find(names.begin(), names.end(), "REPAIR.INI"));
    return names;
}

void BM_ReplicaGets(benchmark::State& state) {
    if (skippedWithoutEtcd(state))
        return;
    EtcdCluster cluster;
    const HgServerProcess::Store store{cluster.storeAddress("bench")};
    bench::SampleData data(HG_SAMPLE_DATA);
    hg::fake::TempDirectory scratch;
    const hg::fake::ProgramOutcome imported = hg::fake::runProgram(
        scratch, HGSERVER_PATH, {"--import", data.path(), "--store", store.address});
    if (imported.status != 0)
        fail("--import: " + imported.err);
    HgServerProcess replica(HGSERVER_PATH, store);
    HgServerProcess directory(HGSERVER_PATH, data.path());

    const bench::Load load{bench::kRequests, 0, bench::clients(8), lockerGets()};
    const auto on = [&](const HgServerProcess& server, const char* who) {
        const pid_t pid = server.pid();
        bench::LoadResult result = bench::runLoad(server.address(), data.replies(), load,
                                                  [pid] { return bench::processSeconds(pid); });
        bench::checkErrors(result, who);
        return result;
    };
    std::vector<double> mine, plain, ratios;
    for (auto _ : state) {
        const bench::LoadResult m = on(replica, "replica");
        const bench::LoadResult d = on(directory, "directory");
        state.SetIterationTime(m.seconds);
        mine.push_back(m.perSecond());
        plain.push_back(d.perSecond());
        ratios.push_back(m.perSecond() / d.perSecond());
    }
    // Medians: on a shared machine a burst of other work can spoil one turn of either server.
    state.counters["requests_per_s"] = bench::median(mine);
    state.counters["directory_requests_per_s"] = bench::median(plain);
    state.counters["ratio"] = bench::median(ratios);
}
BENCHMARK(BM_ReplicaGets)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The console's SAVE of pfile.ini: the request, the wire bytes, our side ended, and the reply read
// to the server's close.
void savePfile(const HgServerProcess& server, const std::string& wire) {
    hg::fake::TestClient client(server.address());
    if (!client.connected() || !client.send("SAVE\xC6PFILE") || !client.send(wire))
        fail("SAVE to " + server.address());
    client.shutdownWrite();
    client.readToEnd();
    if (client.timedOut())
        fail("SAVE to " + server.address() + " was not answered");
}

// Milliseconds from the SAVE on `to` until `from` serves `wire`.
double saveUntilServed(const HgServerProcess& to, const HgServerProcess& from,
                       const std::string& wire) {
    const Clock::time_point start = Clock::now();
    savePfile(to, wire);
    while (hg::fake::oneRequest(from.address(), "GET\xC6PFILE.INI") != wire) {
        if (Clock::now() - start > std::chrono::seconds(30))
            fail("the SAVE never reached " + from.address());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p / 100 * static_cast<double>(values.size() - 1))];
}

void BM_SaveReachesReplica(benchmark::State& state) {
    if (skippedWithoutEtcd(state))
        return;
    EtcdCluster cluster;
    const HgServerProcess::Store store{cluster.storeAddress("bench")};
    HgServerProcess a(HGSERVER_PATH, store);
    HgServerProcess b(HGSERVER_PATH, store);
    bench::SampleData data(HG_SAMPLE_DATA);
    HgServerProcess directory(HGSERVER_PATH, data.path());
    const std::string sample = data.replies().at("GET\xC6PFILE.INI");

    std::vector<double> mine, plain;
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            const std::string wire = "SAVE" + std::to_string(k) + "\xB5" + "5880\r" + sample;
            mine.push_back(saveUntilServed(a, b, wire));
            plain.push_back(saveUntilServed(directory, directory, wire));
        }
        state.SetIterationTime(percentile(mine, 50) / 1000);
    }
    state.counters["p50_ms"] = percentile(mine, 50);
    state.counters["p99_ms"] = percentile(mine, 99);
    state.counters["directory_p50_ms"] = percentile(plain, 50);
    state.counters["directory_p99_ms"] = percentile(plain, 99);
    state.counters["ratio"] = percentile(mine, 99) / percentile(plain, 99);
}
BENCHMARK(BM_SaveReachesReplica)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
