#include "dataserver/etcd/EtcdStore.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace hg::dataserver::etcd {
namespace {

using Clock = std::chrono::steady_clock;
// How long a waited-for write may take beyond its commit bound (the watch bringing it in).
constexpr std::chrono::seconds kAnswerMargin{5};

std::size_t indexOf(const ServedFile& file) {
    return static_cast<std::size_t>(&file - servedFiles().data());
}

IoError ioError(const EtcdError& error) {
    return IoError{IoError::Kind::Failed, error.message};
}

}  // namespace

EtcdStore::EtcdStore(EtcdAddress address, EtcdStoreOptions options)
    : address_(std::move(address)),
      options_(options),
      layout_(address_.prefix),
      replica_(newVersionId()),
      ready_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      servedIds_(servedFiles().size()) {}

EtcdStore::~EtcdStore() {
    stopping_ = true;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (watch_)
            watch_->wake();
    }
    changed_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
    if (writer_.joinable())
        writer_.join();
}

Result<std::int64_t> EtcdStore::connect() {
    if (!ready_.valid())
        return EtcdError{EtcdError::Kind::Rejected,
                         std::string("eventfd: ") + std::strerror(errno)};
    Client client(address_.endpoints, options_.client);
    std::int64_t revision = 0;
    Result<Mirror> everything = readEverything(client, layout_, revision);
    if (!everything)
        return everything.error();
    mirror_ = std::move(*everything);
    revision_ = revision;
    seenRevision_ = revision;
    for (const ServedFile& file : servedFiles()) {
        if (&file != &lockerLog())
            wholeFile(mirror_, layout_, file, &servedIds_[indexOf(file)]);
    }
    servedGeneration_ = generationsOf(mirror_, layout_).current;
    copy_ = copyOf(mirror_, layout_, revision);
    return revision;
}

Store::Loaded EtcdStore::load() {
    return Loaded{std::move(copy_.files), {}};
}

void EtcdStore::start() {
    watcher_ = std::thread([this] { watchLoop(); });
    writer_ = std::thread([this] { writeLoop(); });
}

std::vector<StoreUpdate> EtcdStore::take() {
    std::vector<StoreUpdate> out;
    std::lock_guard<std::mutex> hold(lock_);
    std::uint64_t count = 0;
    // Nothing to read is no error: the count is reset with every take.
    (void)!::read(ready_.get(), &count, sizeof count);
    out.swap(updates_);
    return out;
}

void EtcdStore::push(StoreUpdate update) {
    std::lock_guard<std::mutex> hold(lock_);
    updates_.push_back(std::move(update));
    const std::uint64_t one = 1;
    // The counter cannot overflow while someone takes; a failed write leaves it readable anyway.
    (void)!::write(ready_.get(), &one, sizeof one);
}

std::uint64_t EtcdStore::submit(Job job) {
    std::lock_guard<std::mutex> hold(lock_);
    job.ticket = nextTicket_++;
    const std::uint64_t ticket = job.ticket;
    jobs_.push_back(std::move(job));
    changed_.notify_all();
    return ticket;
}

Status EtcdStore::await(Job job) {
    auto answer = std::make_shared<std::promise<Status>>();
    std::future<Status> result = answer->get_future();
    job.answer = std::move(answer);
    submit(std::move(job));
    if (result.wait_for(options_.commitBound + kAnswerMargin) != std::future_status::ready)
        return IoError{IoError::Kind::Failed, "the etcd store did not answer in time"};
    return result.get();
}

std::uint64_t EtcdStore::saveLater(const ServedFile& file, std::string bytes) {
    return submit(Job{Job::Kind::Save, 0, &file, std::move(bytes), nullptr});
}

std::uint64_t EtcdStore::killLater() {
    return submit(Job{Job::Kind::Kill, 0, &lockerLog(), {}, nullptr});
}

Status EtcdStore::save(const ServedFile& file, std::string_view, std::string_view bytes) {
    return await(Job{Job::Kind::Save, 0, &file, std::string(bytes), nullptr});
}

Status EtcdStore::kill(std::string_view) {
    return await(Job{Job::Kind::Kill, 0, &lockerLog(), {}, nullptr});
}

Status EtcdStore::restorePrevious(const ServedFile& file) {
    return await(Job{Job::Kind::Restore, 0, &file, {}, nullptr});
}

Status EtcdStore::appendLog(std::string_view bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    char number[24];
    std::snprintf(number, sizeof number, "-%012llx", static_cast<unsigned long long>(++pieces_));
    waitingLines_.push_back(WaitingLine{replica_ + number, std::string(bytes)});
    if (waitingLines_.size() > options_.maxWaitingLines) {
        waitingLines_.pop_front();
        ++droppedLines_;
    }
    changed_.notify_all();
    return success();
}

bool EtcdStore::ours(std::string_view key) const {
    const std::size_t slash = key.rfind('/');
    return slash != std::string_view::npos && key.substr(slash + 1).starts_with(replica_ + "-");
}

bool EtcdStore::rest(std::chrono::milliseconds span) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, span, [this] { return stopping_.load(); });
    return !stopping_;
}

void EtcdStore::setReachable(bool reachable, const std::string& message) {
    if (reachable_.exchange(reachable) == reachable)
        return;
    push(StoreUpdate{reachable ? StoreUpdate::Kind::Reachable : StoreUpdate::Kind::Unreachable,
                     nullptr,
                     {},
                     message});
    changed_.notify_all();  // lines waiting for etcd may go now
}

// ---- the watcher -------------------------------------------------------------------------------

void EtcdStore::watchLoop() {
    std::unique_ptr<Watch> watch;
    std::unique_ptr<Client> checker;
    std::size_t checkerEndpoint = static_cast<std::size_t>(-1);
    // Checks failed in a row, each on another member: one member lost is no lost etcd.
    std::size_t failedChecks = 0;
    auto nextCheck = Clock::now() + options_.checkInterval;
    Clock::time_point watchOpened;
    const auto dropWatch = [&] {
        watchEndpoint_ = watch->endpointIndex();
        std::lock_guard<std::mutex> hold(lock_);
        watch_ = nullptr;
        watch.reset();
    };
    while (!stopping_) {
        if (!watch) {
            watch =
                std::make_unique<Watch>(address_.endpoints, options_.client, layout_.prefix(),
                                        prefixEnd(layout_.prefix()), revision_ + 1, watchEndpoint_);
            watchOpened = Clock::now();
            std::lock_guard<std::mutex> hold(lock_);
            watch_ = watch.get();
        }
        const auto wait = std::clamp(
            std::chrono::duration_cast<std::chrono::milliseconds>(nextCheck - Clock::now()),
            std::chrono::milliseconds(0), options_.checkInterval);
        Result<std::vector<Event>> events = watch->next(wait);
        if (stopping_)
            break;
        if (!events) {
            const bool wasStreaming = watch->established();
            dropWatch();
            if (events.error().kind == EtcdError::Kind::Compacted) {
                reload();
                continue;
            }
            // A stream that broke goes on at once from another member; only when no member takes
            // a new one is etcd lost.
            if (wasStreaming)
                continue;
            setReachable(false, events.error().message);
            rest(options_.checkInterval);
            // Soon after a member takes the new watch: is it whole again?
            nextCheck = Clock::now() + options_.checkInterval / 4;
            continue;
        }
        if (!events->empty())
            apply(*events);
        if (Clock::now() < nextCheck)
            continue;
        nextCheck = Clock::now() + options_.checkInterval;
        // A new watch gets a request's time to be taken before it counts against its member.
        if (!watch->established() && Clock::now() - watchOpened < options_.client.requestTimeout) {
            nextCheck = Clock::now() + options_.checkInterval / 4;
            continue;
        }
        // The watch's own member must still serve: a linearizable read needs it in the quorum.
        const std::size_t member = watch->endpointIndex();
        if (checkerEndpoint != member) {
            checker = std::make_unique<Client>(std::vector<std::string>{address_.endpoints[member]},
                                               options_.client);
            checkerEndpoint = member;
        }
        Result<Range> check = checker->range(layout_.generations(), "", 0, 1);
        if (check && watch->established()) {
            failedChecks = 0;
            setReachable(true, "etcd answers again (" + address_.endpoints[member] +
                                   "); the copy is current from revision " +
                                   std::to_string(revision_));
            continue;
        }
        if (++failedChecks >= std::min<std::size_t>(2, address_.endpoints.size()))
            setReachable(false, check ? address_.endpoints[member] + " did not take the watch"
                                      : check.error().message);
        dropWatch();
        watchEndpoint_ = (member + 1) % address_.endpoints.size();
        // The next member is asked at once.
        nextCheck = Clock::now();
    }
}

void EtcdStore::reload() {
    Client client(address_.endpoints, options_.client);
    while (!stopping_) {
        std::int64_t revision = 0;
        Result<Mirror> everything = readEverything(client, layout_, revision);
        if (everything) {
            mirror_ = std::move(*everything);
            revision_ = revision;
            push(StoreUpdate{StoreUpdate::Kind::Note,
                             nullptr,
                             {},
                             "etcd no longer holds the changes since the last one seen; read "
                             "everything afresh at revision " +
                                 std::to_string(revision)});
            for (const ServedFile& file : servedFiles()) {
                if (&file != &lockerLog())
                    publishFile(file);
            }
            servedGeneration_ = 0;
            publishLog();
            std::string waiting;
            {
                std::lock_guard<std::mutex> hold(lock_);
                for (const WaitingLine& line : waitingLines_) waiting += line.bytes;
                seenRevision_ = revision_;
                changed_.notify_all();
            }
            // Lines not stored yet stay in the copy, as the server added them.
            if (!waiting.empty())
                push(StoreUpdate{
                    StoreUpdate::Kind::LogAppended, &lockerLog(), std::move(waiting), {}});
            return;
        }
        setReachable(false, everything.error().message);
        rest(options_.checkInterval);
    }
}

void EtcdStore::publishFile(const ServedFile& file) {
    std::string id;
    std::optional<std::string> bytes = wholeFile(mirror_, layout_, file, &id);
    std::string& served = servedIds_[indexOf(file)];
    if (!bytes || id == served)
        return;
    served = id;
    push(StoreUpdate{StoreUpdate::Kind::File, &file, std::move(*bytes), {}});
}

void EtcdStore::publishLog() {
    const Generations generations = generationsOf(mirror_, layout_);
    if (generations.current == servedGeneration_)
        return;
    servedGeneration_ = generations.current;
    push(StoreUpdate{StoreUpdate::Kind::File,
                     &lockerLog(),
                     wholeLog(mirror_, layout_, generations.current),
                     {}});
}

void EtcdStore::apply(const std::vector<Event>& events) {
    std::set<std::string> touched;
    bool generationsChanged = false;
    std::vector<const KeyValue*> newPieces;
    for (const Event& event : events) {
        revision_ = std::max(revision_, event.kv.modRevision);
        const Layout::Key key = layout_.classify(event.kv.key);
        const KeyValue* stored = nullptr;
        if (event.type == Event::Type::Put) {
            auto [it, added] = mirror_.insert_or_assign(event.kv.key, event.kv);
            stored = &it->second;
        } else {
            mirror_.erase(event.kv.key);
        }
        switch (key.kind) {
            case Layout::Key::Kind::File:
            case Layout::Key::Kind::Chunk:
                touched.insert(key.name);
                break;
            case Layout::Key::Kind::Generations:
                generationsChanged = true;
                break;
            case Layout::Key::Kind::LogLine:
                // A piece written again after a lost answer keeps its first place: taken once.
                // This replica's own pieces are in its copy already.
                if (stored && stored->createRevision == stored->modRevision &&
                    key.generation == servedGeneration_ && !ours(event.kv.key))
                    newPieces.push_back(stored);
                break;
            case Layout::Key::Kind::Previous:
            case Layout::Key::Kind::Other:
                break;
        }
    }
    for (const std::string& name : touched) {
        if (const ServedFile* file = servedFileNamed(name); file && file != &lockerLog())
            publishFile(*file);
    }
    const std::uint64_t before = servedGeneration_;
    if (generationsChanged)
        publishLog();
    if (servedGeneration_ == before) {
        for (const KeyValue* piece : newPieces)
            push(StoreUpdate{StoreUpdate::Kind::LogAppended, &lockerLog(), piece->value, {}});
    }
    std::lock_guard<std::mutex> hold(lock_);
    seenRevision_ = revision_;
    changed_.notify_all();
}

// ---- the writer --------------------------------------------------------------------------------

WriteBounds EtcdStore::bounds() const {
    WriteBounds b;
    b.deadline = Clock::now() + options_.commitBound;
    b.stopping = [this] { return stopping_.load(); };
    b.chunkBytes = options_.chunkBytes;
    return b;
}

void EtcdStore::waitUntilSeen(std::int64_t revision) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, options_.client.requestTimeout,
                      [&] { return stopping_ || seenRevision_ >= revision; });
}

void EtcdStore::flushLines(Client& client, LogCursor& cursor) {
    for (;;) {
        WaitingLine line;
        std::size_t dropped = 0;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (waitingLines_.empty() || !reachable_ || stopping_)
                return;
            line = waitingLines_.front();
            dropped = std::exchange(droppedLines_, 0);
        }
        if (dropped > 0)
            push(StoreUpdate{StoreUpdate::Kind::Note,
                             nullptr,
                             {},
                             std::to_string(dropped) +
                                 " locker-log lines were dropped while etcd could not be reached"});
        Result<std::int64_t> stored = appendLogPiece(client, layout_, cursor, line.key, line.bytes);
        if (!stored && stored.error().kind == EtcdError::Kind::Unavailable)
            return;  // it waits for etcd, first in line
        if (!stored)
            push(StoreUpdate{StoreUpdate::Kind::Note,
                             nullptr,
                             {},
                             "locker log line not stored: " + stored.error().message});
        std::lock_guard<std::mutex> hold(lock_);
        if (!waitingLines_.empty() && waitingLines_.front().key == line.key)
            waitingLines_.pop_front();
    }
}

void EtcdStore::writeLoop() {
    Client client(address_.endpoints, options_.client);
    LogCursor cursor;
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait_for(hold, options_.checkInterval, [this] {
                return stopping_ || !jobs_.empty() || (!waitingLines_.empty() && reachable_);
            });
            if (stopping_)
                return;
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
        }
        flushLines(client, cursor);
        if (!job)
            continue;
        const std::string name(job->file->getName);
        Result<std::int64_t> done =
            EtcdError{EtcdError::Kind::Unavailable, "etcd cannot be reached; nothing was stored"};
        std::string what;
        if (reachable_) {
            switch (job->kind) {
                case Job::Kind::Save:
                    done = saveFile(client, layout_, *job->file, job->bytes, bounds());
                    what = name + " stored (" + std::to_string(job->bytes.size()) + " bytes)";
                    break;
                case Job::Kind::Kill:
                    done = emptyLog(client, layout_, bounds());
                    what = "locker log emptied";
                    break;
                case Job::Kind::Restore:
                    done = etcd::restorePrevious(client, layout_, *job->file, bounds());
                    what = "previous version of " + name + " put back";
                    break;
            }
        }
        StoreUpdate update{StoreUpdate::Kind::Done, job->file, {}, {}, job->ticket};
        if (done) {
            waitUntilSeen(*done);
            update.message = what + " at revision " + std::to_string(*done);
        } else {
            update.result = ioError(done.error());
            update.message = done.error().message;
        }
        if (job->answer)
            job->answer->set_value(update.result);
        else
            push(std::move(update));
    }
}

}  // namespace hg::dataserver::etcd
