// hgserver's replicated store on etcd against the directory store, in one run each.
//
// BM_SavePfile: a SAVE of pfile.ini with 100,000 users (about 2.4 MB) as a replica stores it — the
// etcd store's save (its chunks, then one transaction with the previous version, on a three-member
// cluster on loopback) until the replica's own watch has brought it back — against the directory
// store's durable replace of the same bytes (temporary file, fsync, the old one kept as .old,
// rename, directory fsync) on the same file system. `ratio` = etcd / directory, wall-clock.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "accountstore/PasswordDigest.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/Text.h"
#include "dataserver/Protocol.h"
#include "dataserver/etcd/EtcdStore.h"
#include "platform/core/LinuxFiles.h"
#include "platform/fake/core/TempDirectory.h"
#include "tests/dataserver/EtcdCluster.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace hg::dataserver::etcd;
using hg::fake::EtcdCluster;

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

void BM_SavePfile(benchmark::State& state) {
    if (EtcdCluster::program().empty()) {
        state.SkipWithError(EtcdCluster::kMissing);
        return;
    }
    hg::fake::EtcdCluster cluster;
    EtcdStore store(*parseEtcdAddress(cluster.storeAddress("bench")), EtcdStoreOptions{});
    if (!store.connect())
        fail("the etcd store did not load");
    store.start();
    hg::fake::TempDirectory directory;
    hg::LinuxFiles files(directory.path());
    const hg::dataserver::ServedFile& pfile = *hg::dataserver::servedFileNamed("PFILE.INI");

    std::string current;
    double etcd = 0, plain = 0;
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
        state.SetIterationTime(mine);
        state.counters["bytes"] = static_cast<double>(bytes.size());
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["directory_ms"] = plain / iterations * 1000;
    state.counters["ratio"] = etcd / plain;
}
BENCHMARK(BM_SavePfile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
