#include "dataserver/etcd/EtcdFiles.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace hg::dataserver::etcd {
namespace {

using Clock = std::chrono::steady_clock;

// Keys read per request when reading everything.
constexpr std::int64_t kPage = 1000;
// Pieces of the locker log per import transaction, under etcd's default of 128 operations.
constexpr std::size_t kPiecesPerTransaction = 100;
// Between two tries of a write that found no member able to take it.
constexpr std::chrono::milliseconds kRetryPause{100};

EtcdError unavailable(std::string message) {
    return EtcdError{EtcdError::Kind::Unavailable, std::move(message)};
}

EtcdError rejected(std::string message) {
    return EtcdError{EtcdError::Kind::Rejected, std::move(message)};
}

// Waits a moment before the next try; false when the bounds say there is no next try.
bool pauseBeforeRetry(const WriteBounds& bounds) {
    const auto now = Clock::now();
    if (now >= bounds.deadline || bounds.stopping())
        return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(kRetryPause, bounds.deadline - now));
    return !bounds.stopping();
}

// A failed try: retried while etcd may answer later and the bounds allow, else the error.
bool retryAfter(const EtcdError& error, const WriteBounds& bounds) {
    return error.kind == EtcdError::Kind::Unavailable && pauseBeforeRetry(bounds);
}

const KeyValue* only(const std::vector<KeyValue>& read) {
    return read.empty() ? nullptr : &read.front();
}

std::string pieceKey(std::size_t index) {
    char key[40];
    std::snprintf(key, sizeof key, "import-%010zu", index);
    return key;
}

// Stores the pieces of a log as one generation, a bounded number per transaction.
Result<std::int64_t> storeLog(Client& client, const Layout& layout, std::uint64_t generation,
                              std::string_view log) {
    const std::vector<std::string_view> pieces = logPieces(log);
    std::int64_t revision = 0;
    for (std::size_t first = 0; first < pieces.size(); first += kPiecesPerTransaction) {
        std::vector<Operation> ops;
        for (std::size_t i = first; i < std::min(pieces.size(), first + kPiecesPerTransaction); ++i)
            ops.push_back(
                Operation::put(layout.logLine(generation, pieceKey(i)), std::string(pieces[i])));
        Result<TxnOutcome> stored = client.txn({}, ops);
        if (!stored)
            return stored.error();
        revision = stored->revision;
    }
    return revision;
}

}  // namespace

Result<Mirror> readEverything(Client& client, const Layout& layout, std::int64_t& revision) {
    const std::string end = prefixEnd(layout.prefix());
    std::string from = layout.prefix();
    Mirror mirror;
    revision = 0;
    for (;;) {
        Result<Range> page = client.range(from, end, revision, kPage);
        if (!page)
            return page.error();
        if (revision == 0)
            revision = page->revision;
        for (KeyValue& kv : page->kvs) {
            std::string key = kv.key;
            mirror.insert_or_assign(std::move(key), std::move(kv));
        }
        if (!page->more || mirror.empty())
            return mirror;
        from = mirror.rbegin()->first + '\0';
    }
}

namespace {

// The version the manifest at `manifestKey` names, when it is whole.
std::optional<std::string> versionAt(const Mirror& mirror, const Layout& layout,
                                     std::string_view name, const std::string& manifestKey,
                                     std::string* id) {
    const auto head = mirror.find(manifestKey);
    if (head == mirror.end())
        return std::nullopt;
    const std::optional<Manifest> manifest = Manifest::parse(head->second.value);
    if (!manifest)
        return std::nullopt;
    std::optional<std::string> bytes = assemble(*manifest, [&](std::size_t index) {
        const auto found = mirror.find(layout.chunk(name, manifest->id, index));
        return found == mirror.end() ? nullptr : &found->second.value;
    });
    if (bytes && id)
        *id = manifest->id;
    return bytes;
}

}  // namespace

std::optional<std::string> wholeFile(const Mirror& mirror, const Layout& layout,
                                     const ServedFile& file, std::string* id) {
    return versionAt(mirror, layout, file.getName, layout.file(file.getName), id);
}

std::optional<std::string> previousFile(const Mirror& mirror, const Layout& layout,
                                        const ServedFile& file) {
    if (&file == &lockerLog()) {
        const Generations generations = generationsOf(mirror, layout);
        if (generations.previous == 0)
            return std::nullopt;
        return wholeLog(mirror, layout, generations.previous);
    }
    return versionAt(mirror, layout, file.getName, layout.previous(file.getName), nullptr);
}

Generations generationsOf(const Mirror& mirror, const Layout& layout) {
    const auto found = mirror.find(layout.generations());
    if (found == mirror.end())
        return Generations{};
    return Generations::parse(found->second.value).value_or(Generations{});
}

std::string wholeLog(const Mirror& mirror, const Layout& layout, std::uint64_t generation) {
    const std::string start = layout.logLines(generation);
    const std::string end = prefixEnd(start);
    std::vector<const KeyValue*> pieces;
    for (auto it = mirror.lower_bound(start); it != mirror.end() && it->first < end; ++it)
        pieces.push_back(&it->second);
    std::stable_sort(pieces.begin(), pieces.end(), [](const KeyValue* a, const KeyValue* b) {
        return a->createRevision < b->createRevision;
    });
    std::string log;
    for (const KeyValue* piece : pieces) log += piece->value;
    return log;
}

DataSetCopy copyOf(const Mirror& mirror, const Layout& layout, std::int64_t revision) {
    DataSetCopy copy;
    copy.revision = revision;
    for (const ServedFile& file : servedFiles()) {
        if (&file != &lockerLog()) {
            copy.files.push_back(wholeFile(mirror, layout, file));
            continue;
        }
        const Generations generations = generationsOf(mirror, layout);
        std::string log = wholeLog(mirror, layout, generations.current);
        const bool held = !log.empty() || mirror.contains(layout.generations());
        copy.files.push_back(held ? std::optional<std::string>(std::move(log)) : std::nullopt);
    }
    return copy;
}

DataSetCopy previousCopyOf(const Mirror& mirror, const Layout& layout, std::int64_t revision) {
    DataSetCopy copy;
    copy.revision = revision;
    for (const ServedFile& file : servedFiles())
        copy.files.push_back(previousFile(mirror, layout, file));
    return copy;
}

Result<std::int64_t> saveFile(Client& client, const Layout& layout, const ServedFile& file,
                              std::string_view bytes, const WriteBounds& bounds) {
    const std::string name(file.getName);
    Manifest manifest = Manifest::of(bytes, newVersionId(), bounds.chunkBytes);
    const std::vector<std::string_view> pieces = chunksOf(bytes, bounds.chunkBytes);
    const bool inlined = pieces.size() <= 1;
    const auto removeChunks = [&] {
        if (!inlined)
            (void)client.txn(
                {}, {Operation::deleteRange(layout.chunksOf(name, manifest.id),
                                            prefixEnd(layout.chunksOf(name, manifest.id)))});
    };

    // A large version's chunks go first; no manifest names them until the commit below.
    for (std::size_t i = 0; !inlined && i < pieces.size(); ++i) {
        for (;;) {
            Result<std::int64_t> put = client.put(layout.chunk(name, manifest.id, i), pieces[i]);
            if (put)
                break;
            if (!retryAfter(put.error(), bounds)) {
                removeChunks();
                return put.error();
            }
        }
    }

    for (;;) {
        Result<TxnOutcome> read = client.txn(
            {}, {Operation::get(layout.file(name)), Operation::get(layout.previous(name))});
        if (!read) {
            if (retryAfter(read.error(), bounds))
                continue;
            removeChunks();
            return read.error();
        }
        const KeyValue* head = only(read->reads.at(0));
        const KeyValue* previous = only(read->reads.at(1));
        const std::optional<Manifest> headManifest =
            head ? Manifest::parse(head->value) : std::nullopt;
        // A try whose answer was lost did commit.
        if (headManifest && headManifest->id == manifest.id)
            return head->modRevision;

        std::vector<Operation> ops;
        if (inlined && !pieces.empty())
            ops.push_back(
                Operation::put(layout.chunk(name, manifest.id, 0), std::string(pieces[0])));
        ops.push_back(Operation::put(layout.file(name), manifest.encode()));
        if (head)
            ops.push_back(Operation::put(layout.previous(name), head->value));
        else
            ops.push_back(Operation::deleteRange(layout.previous(name), ""));
        if (previous) {
            const std::optional<Manifest> old = Manifest::parse(previous->value);
            if (old && (!headManifest || old->id != headManifest->id)) {
                const std::string chunks = layout.chunksOf(name, old->id);
                ops.push_back(Operation::deleteRange(chunks, prefixEnd(chunks)));
            }
        }
        Result<TxnOutcome> commit = client.txn(
            {Compare::modRevisionIs(layout.file(name), head ? head->modRevision : 0)}, ops);
        if (commit && commit->succeeded)
            return commit->revision;
        if (commit)
            continue;  // another replica saved this file in between: read again
        if (!retryAfter(commit.error(), bounds)) {
            removeChunks();
            return commit.error();
        }
    }
}

Result<std::int64_t> emptyLog(Client& client, const Layout& layout, const WriteBounds& bounds) {
    std::optional<std::string> ours;  // what a try wrote, should its answer be lost
    for (;;) {
        Result<TxnOutcome> read = client.txn({}, {Operation::get(layout.generations())});
        if (!read) {
            if (retryAfter(read.error(), bounds))
                continue;
            return read.error();
        }
        const KeyValue* key = only(read->reads.at(0));
        if (key && ours && key->value == *ours)
            return key->modRevision;
        const std::optional<Generations> now = Generations::parse(key ? key->value : "");
        if (!now)
            return rejected("the locker log's generations are damaged: \"" + key->value + "\"");
        const Generations next{std::max(now->current, now->previous) + 1, now->current};
        std::vector<Operation> ops{Operation::put(layout.generations(), next.encode())};
        if (now->previous != 0) {
            const std::string lines = layout.logLines(now->previous);
            ops.push_back(Operation::deleteRange(lines, prefixEnd(lines)));
        }
        ours = next.encode();
        Result<TxnOutcome> commit = client.txn(
            {Compare::modRevisionIs(layout.generations(), key ? key->modRevision : 0)}, ops);
        if (commit && commit->succeeded)
            return commit->revision;
        if (commit)
            continue;
        if (!retryAfter(commit.error(), bounds))
            return commit.error();
    }
}

Result<std::int64_t> restorePrevious(Client& client, const Layout& layout, const ServedFile& file,
                                     const WriteBounds& bounds) {
    const bool log = &file == &lockerLog();
    const std::string name(file.getName);
    const std::string headKey = log ? layout.generations() : layout.file(name);
    for (;;) {
        std::vector<Operation> reads{Operation::get(headKey)};
        if (!log)
            reads.push_back(Operation::get(layout.previous(name)));
        Result<TxnOutcome> read = client.txn({}, reads);
        if (!read) {
            if (retryAfter(read.error(), bounds))
                continue;
            return read.error();
        }
        const KeyValue* head = only(read->reads.at(0));
        std::vector<Compare> unchanged{
            Compare::modRevisionIs(headKey, head ? head->modRevision : 0)};
        std::vector<Operation> ops;
        if (log) {
            const std::optional<Generations> now = Generations::parse(head ? head->value : "");
            if (!now || now->previous == 0)
                return rejected("LOCKER.TXT has no previous version");
            ops.push_back(
                Operation::put(headKey, Generations{now->previous, now->current}.encode()));
        } else {
            const KeyValue* previous = only(read->reads.at(1));
            if (!head || !previous)
                return rejected(name + " has no previous version");
            unchanged.push_back(
                Compare::modRevisionIs(layout.previous(name), previous->modRevision));
            ops.push_back(Operation::put(headKey, previous->value));
            ops.push_back(Operation::put(layout.previous(name), head->value));
        }
        Result<TxnOutcome> commit = client.txn(unchanged, ops);
        if (commit && commit->succeeded)
            return commit->revision;
        if (commit)
            continue;
        if (!retryAfter(commit.error(), bounds))
            return commit.error();
    }
}

Result<std::int64_t> appendLogPiece(Client& client, const Layout& layout, LogCursor& cursor,
                                    std::string_view key, std::string_view bytes) {
    // A KILL between reading the generation and writing the piece makes the compare fail; the
    // answer carries the new generation, and the piece goes there.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (cursor.revision < 0) {
            Result<TxnOutcome> read = client.txn({}, {Operation::get(layout.generations())});
            if (!read)
                return read.error();
            const KeyValue* g = only(read->reads.at(0));
            cursor.generations = Generations::parse(g ? g->value : "").value_or(Generations{});
            cursor.revision = g ? g->modRevision : 0;
        }
        Result<TxnOutcome> commit = client.txn(
            {Compare::modRevisionIs(layout.generations(), cursor.revision)},
            {Operation::put(layout.logLine(cursor.generations.current, key), std::string(bytes))},
            {Operation::get(layout.generations())});
        if (!commit)
            return commit.error();
        if (commit->succeeded)
            return commit->revision;
        const KeyValue* g = only(commit->reads.at(0));
        cursor.generations = Generations::parse(g ? g->value : "").value_or(Generations{});
        cursor.revision = g ? g->modRevision : 0;
    }
    return unavailable("the locker log changed generation five times while a line was added");
}

Result<std::int64_t> importDataSet(Client& client, const Layout& layout, const DataSetCopy& current,
                                   const DataSetCopy& previous, bool force) {
    const std::string end = prefixEnd(layout.prefix());
    Result<Range> there = client.range(layout.prefix(), end, 0, 1);
    if (!there)
        return there.error();
    if (!there->kvs.empty()) {
        if (!force)
            return rejected("etcd already holds a data set under " + layout.prefix() +
                            " (--force replaces it)");
        Result<TxnOutcome> cleared = client.txn({}, {Operation::deleteRange(layout.prefix(), end)});
        if (!cleared)
            return cleared.error();
    }

    WriteBounds bounds;
    bounds.deadline = Clock::now() + std::chrono::minutes(1);
    std::int64_t revision = 0;
    const auto files = servedFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ServedFile& file = files[i];
        const std::optional<std::string>& now = current.files.at(i);
        const std::optional<std::string>& before =
            i < previous.files.size() ? previous.files[i] : std::nullopt;
        if (&file == &lockerLog()) {
            if (!now)
                continue;
            const Generations generations{before ? 2u : 1u, before ? 1u : 0u};
            if (before) {
                if (Result<std::int64_t> stored = storeLog(client, layout, 1, *before); !stored)
                    return stored;
            }
            Result<std::int64_t> stored = storeLog(client, layout, generations.current, *now);
            if (!stored)
                return stored;
            Result<std::int64_t> set = client.put(layout.generations(), generations.encode());
            if (!set)
                return set;
            revision = *set;
            continue;
        }
        if (!now)
            continue;
        if (before) {
            if (Result<std::int64_t> saved = saveFile(client, layout, file, *before, bounds);
                !saved)
                return saved;
        }
        Result<std::int64_t> saved = saveFile(client, layout, file, *now, bounds);
        if (!saved)
            return saved;
        revision = *saved;
    }
    return revision;
}

}  // namespace hg::dataserver::etcd
