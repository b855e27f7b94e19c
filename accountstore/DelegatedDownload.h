// DelegatedDownload: a program's download made by another process that fetches the set and writes
// the data files itself (hgkeeper, on an installed system, where the program may not write them),
// as the program watches it. The program starts it, watches descriptor() from its event loop and
// takes the progress as it comes: each step of each row, which the program's start-up window turns
// into its status texts, then the end — done, or failed (with the row it failed at, when one).
// Nothing the program does here writes a file.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "accountstore/DownloadRows.h"
#include "platform/core/Expected.h"

namespace hg::wire {

enum class RowStep {
    Connected,          // the row's connection is made and its request sent
    DataArriving,       // the first bytes of its reply arrived
    Received,           // its reply was whole and is staged
    ClosedWithoutData,  // the server ended the connection before any byte (the locker goes on)
};

struct RowNote {
    RowStep step = RowStep::Connected;
    std::size_t row = 0;  // index into downloadRows()
    bool operator==(const RowNote&) const = default;
};

struct DownloadProgress {
    enum class Kind { Row, Finished, Failed };
    Kind kind = Kind::Row;
    RowNote note;                    // Row
    std::optional<std::size_t> row;  // Failed: the row it happened at, when one
    std::string description;         // Failed
};

// A download that tells nothing for this long is given up: longer than any row may take (30 s in
// all), with room.
inline constexpr std::chrono::seconds kProgressWait{60};

class DelegatedDownload {
public:
    virtual ~DelegatedDownload() = default;

    // Starts the download of the program's set; an error when it cannot be started (nothing runs
    // then).
    virtual Status begin(Program program) = 0;
    // Readable when progress has come; -1 when no download runs.
    virtual int descriptor() const = 0;
    // The progress that has come, without waiting; the last one of a download is its end.
    virtual std::vector<DownloadProgress> take() = 0;
    // Ends the download: one still under way stops and changes nothing.
    virtual void stop() = 0;
};

}  // namespace hg::wire
