/*
 * Runs DOWNLOAD for one program: after checking that the system is the network edition, it takes a
 * lock file so only one download runs, then fetches each of the program's rows from the server
 * into a StagedSet and makes the set live with one swap. downloadSet drives the rows in
 * DownloadRows order and calls exchange once per attempt. Each attempt connects to the server
 * addresses in turn, sends the row's request and collects the reply under the configured bounds.
 * Progress reaches the caller as notes, and any false return from a note stops the download. Every
 * failure after settling discards the staged copies and replies FAILED with the row it happened
 * at.
 */
#include "keeper/SetDownload.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "accountstore/EditionSettings.h"
#include "accountstore/StagedSet.h"
#include "keeper/Keeper.h"
#include "keeper/NewFileMode.h"
#include "keeper/Request.h"
#include "platform/core/UniqueFd.h"

namespace hg::keeper {
namespace {

using wire::Program;
using Clock = Transport::Clock;
using Event = Transport::Event;

// The pause between non-blocking lock attempts; each pause ends no later than the wait's deadline,
// so a held lock is polled until kOtherDownloadWait is spent.
constexpr std::chrono::milliseconds kLockRetry{100};

// Whole: a complete reply; NoData: the server ended the connection before any byte; Failed: an
// error or a spent bound; CallerGone: a note or the transport found the caller gone.
enum class RowEnd { Whole, NoData, Failed, CallerGone };

struct RowOutcome {
    RowEnd end = RowEnd::Failed;
    std::string file;                // Whole: the data file's bytes
    std::string why;                 // Failed
    // Set to the connection time plus kConsoleWatchdog, so the console's retry waits until that
    // tick rather than starting at once.
    Clock::time_point askAgainAt{};  // NoData: the console's watchdog tick
};

// For outcomes that carry no file and no watchdog time.
RowOutcome ended(RowEnd end, std::string why = {}) {
    return {end, {}, std::move(why), {}};
}

// The error of the bounds at `now`, or `otherwise` when they still hold.
std::string boundsError(const wire::ReplyCollector& reply, Clock::time_point now,
                        std::string otherwise) {
    // When the reply's bounds are spent, their own message is reported instead of the transport's,
    // so a timeout caused by the overall limit reads as that limit.
    const Status within = reply.within(now);
    return within ? std::move(otherwise) : within.error().message;
}

// One row's exchange: connect (the addresses in order), send the request, collect the reply.
RowOutcome exchange(Transport& t, const std::vector<std::string>& hosts, std::size_t row,
                    Program program, const wire::ReplyBounds& bounds, const Notes& notes) {
    // `row` counts from 0 here and in the notes; rowField converts it for replies.
    const wire::DownloadRow& entry = wire::downloadRows()[row];
    // Created before connecting, so the time spent on connect attempts counts against the reply's
    // overall deadline.
    wire::ReplyCollector reply(wire::ReplyForm::DataFile, bounds, t.now());
    // This text is only left when `hosts` is empty and the loop never runs.
    std::string why = "No server address is set";
    bool connected = false;
    for (std::size_t i = 0; i < hosts.size() && !connected; ++i) {
        // Every address except the last is capped at kFailoverConnectBound, and the last gets
        // whatever remains of the deadline. With three addresses, the first two each get at most
        // that bound and the third waits until the reply's deadline.
        Clock::time_point until = reply.deadline();
        if (i + 1 < hosts.size())
            until = std::min(until, t.now() + wire::kFailoverConnectBound);
        const Transport::Result r = t.connect(hosts[i], until);
        if (r.event == Event::CallerGone)
            return ended(RowEnd::CallerGone);
        connected = r.event == Event::Done;
        if (!connected) {
            why = boundsError(reply, t.now(),
                              r.event == Event::Quiet ? "Connection timed out" : r.error);
            if (!reply.within(t.now()))
                break;  // the bound in all is spent: no address is tried after it
        }
    }
    if (!connected) {
        // Closes whatever the last failed attempt left behind.
        t.close();
        return ended(RowEnd::Failed, why);
    }
    // From here on every way out closes the connection.
    struct Closing {
        Transport& t;
        ~Closing() { t.close(); }
    } closing{t};
    const Clock::time_point connectedAt = t.now();
    reply.started(connectedAt);
    // The Connected note goes out before the request is sent; a false return means the caller has
    // gone.
    if (!notes(noteMessage({RowStep::Connected, row})))
        return ended(RowEnd::CallerGone);
    const Transport::Result sent = t.send(entry.request, reply.deadline());
    if (sent.event == Event::CallerGone)
        return ended(RowEnd::CallerGone);
    if (sent.event != Event::Done)
        return ended(RowEnd::Failed, boundsError(reply, t.now(), sent.error));
    const Clock::time_point askAgainAt = connectedAt + wire::kConsoleWatchdog;
    for (;;) {
        // The watchdog applies only to the console and only while no byte has arrived. Once data
        // flows, only the reply's own deadline limits the wait.
        const bool watched = program == Program::Console && reply.empty();
        const Clock::time_point until =
            watched ? std::min(reply.deadline(), askAgainAt) : reply.deadline();
        Transport::Result r = t.receive(until);
        switch (r.event) {
            case Event::Bytes: {
                const bool first = reply.empty();
                if (const Status added = reply.add(r.bytes, t.now()); !added)
                    return ended(RowEnd::Failed, added.error().message);
                // DataArriving is sent once, on the first add that leaves the reply non-empty.
                if (first && !reply.empty() && !notes(noteMessage({RowStep::DataArriving, row})))
                    return ended(RowEnd::CallerGone);
                break;
            }
            case Event::End: {
                // An end with no bytes carries askAgainAt, so the console's retry can pause until
                // the watchdog tick.
                if (reply.empty())
                    return {RowEnd::NoData, {}, {}, askAgainAt};
                // finish can still reject a reply that ended before it was whole.
                Expected<std::string> whole = reply.finish();
                if (!whole)
                    return ended(RowEnd::Failed, whole.error().message);
                return {RowEnd::Whole, std::move(*whole), {}, {}};
            }
            case Event::Quiet:
                // A quiet period past the watchdog tick counts as no data; otherwise the wait
                // continues only while the bounds hold.
                if (watched && t.now() >= askAgainAt)
                    return {RowEnd::NoData, {}, {}, askAgainAt};
                if (const Status within = reply.within(t.now()); !within)
                    return ended(RowEnd::Failed, within.error().message);
                break;
            case Event::Failed:
                return ended(RowEnd::Failed, r.error);
            case Event::CallerGone:
                return ended(RowEnd::CallerGone);
            // Not an outcome of receive that ends the row; the loop simply waits again.
            case Event::Done:
                break;
        }
    }
}

// Failures that do not belong to a row (lock, settle, swap) pass nullopt.
Message failedAt(std::string why, std::optional<std::size_t> row) {
    return Message{{std::string(kFailed), std::move(why), rowField(row)}};
}

// Downloads one at a time: a set's staged copies and its list have one name each.
Expected<UniqueFd> lockDownloads(const std::string& path, Transport& t) {
    // O_CREAT makes the first download create the lock file, and O_NOFOLLOW refuses a symbolic
    // link in its place.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return IoError{IoError::Kind::Failed, "open " + path + ": " + std::strerror(errno)};
    const Clock::time_point until = t.now() + kOtherDownloadWait;
    // A non-blocking poll instead of a blocking flock, so the wait is bounded and a departed
    // caller is noticed during t.pause.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return IoError{IoError::Kind::Failed, "flock " + path + ": " + std::strerror(errno)};
        if (t.now() >= until)
            return IoError{IoError::Kind::Failed, "another download is still under way"};
        if (t.pause(std::min(until, t.now() + kLockRetry)).event == Event::CallerGone)
            return IoError{IoError::Kind::Failed, "the caller went away"};
    }
    // The lock lasts as long as this descriptor stays open.
    return fd;
}

// The locker needs useServer to be present and accepted by lockerUsesServer; the console's edition
// is read from the optional value as it stands.
bool isNetworkEdition(const RegistryHive& registry, Program program) {
    const std::optional<std::string> useServer = wire::readSetting(registry, wire::kUseServer);
    if (program == Program::Locker)
        return useServer && wire::lockerUsesServer(*useServer);
    return wire::consoleEditionOf(useServer) == wire::ConsoleEdition::Network;
}

}  // namespace

Message downloadSet(DownloadPlace& place, Program program, const Notes& notes) {
    if (!isNetworkEdition(place.registry, program))
        return Message{{std::string(kRefused),
                        "this system is not the network edition (useServer), so it keeps its "
                        "own data files"}};
    // A missing serverIP is read as an empty string.
    const std::vector<std::string> hosts =
        wire::serverAddresses(wire::readSetting(place.registry, wire::kServerIP).value_or(""));
    UniqueFd lock;
    // An empty lockPath means no lock is taken.
    if (!place.lockPath.empty()) {
        Expected<UniqueFd> locked = lockDownloads(place.lockPath, place.transport);
        if (!locked)
            return failedAt(locked.error().message, std::nullopt);
        lock = std::move(*locked);
    }
    // Settling comes before any staging, so copies left by an earlier run do not mix with this
    // one.
    StagedSet received(place.files, wire::downloadPaths());
    if (const Status settled = received.settle(); !settled)
        return failedAt(settled.error().message, std::nullopt);
    // What went wrong at a row; nothing staged stays behind (a copy left is removed by the next
    // settle).
    auto fail = [&](std::string why, std::size_t row) {
        (void)received.discard();
        return failedAt(std::move(why), row);
    };
    const std::span<const wire::DownloadRow> rows = wire::downloadRows();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // Rows the program does not fetch are skipped.
        if (!wire::fetches(program, row))
            continue;
        // The loop repeats a row only on the console's NoData outcome; every other outcome breaks
        // out or returns.
        for (;;) {
            RowOutcome out = exchange(place.transport, hosts, row, program, place.bounds, notes);
            if (out.end == RowEnd::Whole) {
                Status staged = success();
                {
                    // The mode is held only while this file is staged and is chosen by whether the
                    // row's path is secret.
                    const NewFileMode mode(isSecret(rows[row].path));
                    staged = received.stage(rows[row].path, out.file);
                }
                if (!staged)
                    return fail(staged.error().message, row);
                if (!notes(noteMessage({RowStep::Received, row})))
                    return fail("the caller went away", row);
                break;
            }
            // The locker moves on with nothing staged for this row, so the live file stays as it
            // is.
            if (out.end == RowEnd::NoData && program == Program::Locker) {
                if (!notes(noteMessage({RowStep::ClosedWithoutData, row})))
                    return fail("the caller went away", row);
                break;
            }
            if (out.end == RowEnd::NoData) {
                // The console's watchdog: the same request again on a fresh connection.
                if (place.transport.pause(out.askAgainAt).event == Event::CallerGone)
                    return fail("the caller went away", row);
                continue;
            }
            // Only Failed and CallerGone reach this point.
            return fail(out.end == RowEnd::Failed ? out.why : "the caller went away", row);
        }
    }
    // The swap's list, and the record of the whole set, which holds the SHA-256 of pfile.ini
    // and aprefs.ini: readable as they are.
    const NewFileMode mode(true);
    // A failed swap belongs to no row, so the reply names none.
    if (const Status swapped = received.swapIn(); !swapped)
        return failedAt(swapped.error().message, std::nullopt);
    return Message{{std::string(kOk)}};
}

}  // namespace hg::keeper
