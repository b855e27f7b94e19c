// EtcdFiles: the data set's operations on etcd (keys: EtcdLayout), each run to its end on the
// calling thread with one Client — reading everything under the prefix, making whole files of what
// was read, and the writes: a save, the KILL of the locker log, a locker-log line, a restore of the
// previous version, an import. Every write is one transaction that compares the revision it read,
// so a write that raced another is read again and redone, never mixed with it; and each is
// harmless when a retry after a lost answer repeats it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/Protocol.h"
#include "dataserver/etcd/EtcdClient.h"
#include "dataserver/etcd/EtcdLayout.h"

namespace hg::dataserver::etcd {

// Everything under a prefix, by key.
using Mirror = std::map<std::string, KeyValue, std::less<>>;

// One version of every served file, in servedFiles() order; nothing for a file not held.
struct DataSetCopy {
    std::vector<std::optional<std::string>> files;
    std::int64_t revision = 0;  // the etcd revision it was read at
};

// Reads every key under the layout's prefix at one revision, in pages.
Result<Mirror> readEverything(Client& client, const Layout& layout, std::int64_t& revision);

// The file's current version when it is whole (its version id in `id`); nothing when the store
// does not hold it or its chunks do not add up.
std::optional<std::string> wholeFile(const Mirror& mirror, const Layout& layout,
                                     const ServedFile& file, std::string* id = nullptr);
// The file's previous version (the locker log's previous generation) when it is whole.
std::optional<std::string> previousFile(const Mirror& mirror, const Layout& layout,
                                        const ServedFile& file);
// The locker log's generations; a damaged value reads as the first generation.
Generations generationsOf(const Mirror& mirror, const Layout& layout);
// A generation of the locker log: its pieces in the order they were stored.
std::string wholeLog(const Mirror& mirror, const Layout& layout, std::uint64_t generation);
// Every file whole as the mirror holds it; the locker log is held once anything was logged or
// a generation set.
DataSetCopy copyOf(const Mirror& mirror, const Layout& layout, std::int64_t revision);
// Every file's previous version, where there is one.
DataSetCopy previousCopyOf(const Mirror& mirror, const Layout& layout, std::int64_t revision);

// How long a write keeps trying through lost members and elections, and what ends it early.
struct WriteBounds {
    std::chrono::steady_clock::time_point deadline;
    std::function<bool()> stopping = [] { return false; };
    std::size_t chunkBytes = kChunkBytes;
};

// `bytes` become the file; the version they replace becomes its previous one, and the version
// before that is removed. The revision of the commit.
Result<std::int64_t> saveFile(Client& client, const Layout& layout, const ServedFile& file,
                              std::string_view bytes, const WriteBounds& bounds);
// Starts a new, empty generation of the locker log; the one it ends is kept as the previous one.
Result<std::int64_t> emptyLog(Client& client, const Layout& layout, const WriteBounds& bounds);
// Puts the previous version of a file (or of the locker log) back; the version it replaces becomes
// the previous one, so a second restore undoes the first.
Result<std::int64_t> restorePrevious(Client& client, const Layout& layout, const ServedFile& file,
                                     const WriteBounds& bounds);

// Where locker-log pieces go: the generation last seen and the revision of its key.
struct LogCursor {
    Generations generations;
    std::int64_t revision = -1;  // -1: not read yet
};
// Adds a piece (whole lines) to the current generation under `key`, unique to this piece: a repeat
// after a lost answer rewrites the same key, which the readers take once.
Result<std::int64_t> appendLogPiece(Client& client, const Layout& layout, LogCursor& cursor,
                                    std::string_view key, std::string_view bytes);

// Stores a data set under an empty prefix (with `force`, whatever is there goes first): each file,
// with `previous` as its previous version where it holds one, and the locker log.
Result<std::int64_t> importDataSet(Client& client, const Layout& layout, const DataSetCopy& current,
                                   const DataSetCopy& previous, bool force);

}  // namespace hg::dataserver::etcd
