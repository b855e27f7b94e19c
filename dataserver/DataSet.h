// DataSet: the server's files, held in memory in their wire form and written through the account
// store's replace, so a file on disk is whole at every instant and is re-read by nobody but a new
// server.
//
// The data directory is laid out as an application directory's data\ plus the locker log
// LOCKER.TXT. A file missing at start is served as a close without data; an empty one as a single
// LF, which a client turns into an empty file (every reply holds at least one byte, and a lone LF
// holds no line).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/Protocol.h"
#include "platform/core/Clock.h"
#include "platform/core/Expected.h"
#include "platform/core/Files.h"

namespace hg::dataserver {

class DataSet {
public:
    DataSet(Files& files, const Clock& clock);

    // Reads every file; what could not be read (other than a missing file) is returned as a
    // message each, and that file is served as missing.
    std::vector<std::string> load();

    // The bytes to send for a GET; nothing when the file is missing.
    std::shared_ptr<const std::string> reply(const ServedFile& file) const;

    // Replaces the file by the lines received (each ended by CR; what follows the last CR is no
    // line). On failure the file on disk and the copy served stay as they were.
    Status save(const ServedFile& file, std::string_view wireData);
    // Empties the locker log.
    Status clearLockerLog();
    // Appends a line in the suite's log format to the locker log.
    Status logLockerLine(std::string_view message);

private:
    struct Held {
        bool present = false;
        std::string disk;  // the file's bytes, lines ended by CR LF
        std::shared_ptr<const std::string> reply;
    };
    Held& held(const ServedFile& file);
    const Held& held(const ServedFile& file) const;
    void hold(const ServedFile& file, std::string disk);
    Status replace(const ServedFile& file, std::string disk);

    Files& files_;
    const Clock& clock_;
    std::vector<Held> held_;
};

}  // namespace hg::dataserver
