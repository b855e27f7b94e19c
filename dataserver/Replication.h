// Replication: a store that several servers share (the etcd store). Its writes run elsewhere and
// end later, so the server's loop never waits on them; every change of the data set — this
// server's own writes and the other servers' — comes back as an update that the server applies to
// the copy it serves. While the shared store cannot be reached the copy stays as it is, and writes
// fail at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataserver/Protocol.h"
#include "platform/core/Expected.h"

namespace hg::dataserver {

struct StoreUpdate {
    enum class Kind {
        File,         // `file` holds `bytes` now (the locker log too, after a KILL or a restore)
        LogAppended,  // `bytes` (whole lines) follow at the end of the locker log
        Reachable,    // the store answers again; `message` says so
        Unreachable,  // the store cannot be reached; `message` says why
        Note,         // something for the server's log
        Done,         // the write `ticket` has ended with `result`; `message` says what was done
    };
    Kind kind = Kind::Note;
    const ServedFile* file = nullptr;
    std::string bytes;
    std::string message;
    std::uint64_t ticket = 0;
    Status result = success();
};

class Replication {
public:
    virtual ~Replication() = default;

    // Readable while take() has updates.
    virtual int readyFd() const = 0;
    virtual std::vector<StoreUpdate> take() = 0;
    // False from the moment the store is found unreachable until it answers again.
    virtual bool reachable() const = 0;

    // Writes, run in the order given; each returns the ticket its Done update carries.
    // `bytes` become the file; the version they replace becomes its previous one.
    virtual std::uint64_t saveLater(const ServedFile& file, std::string bytes) = 0;
    // Empties the locker log, keeping what it held as its previous version.
    virtual std::uint64_t killLater() = 0;
};

}  // namespace hg::dataserver
