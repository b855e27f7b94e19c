// KeeperDownload: the network edition's download on an installed system, seen from a program of
// the session. hgkeeper fetches the program's data set and makes it live (SetDownload.h); the
// program starts it, watches descriptor() from its event loop and takes the progress as it comes:
// the row notes its start-up window turns into status texts, then the end — done, or failed (with
// the row it failed at). Nothing here writes a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "keeper/KeeperLink.h"
#include "serverlink/DownloadRows.h"

namespace hg::keeper {

struct DownloadProgress {
    enum class Kind { Row, Finished, Failed };
    Kind kind = Kind::Row;
    RowNote note;                    // Row
    std::optional<std::size_t> row;  // Failed: the row it happened at, when one
    std::string description;         // Failed
};

class KeeperDownload {
public:
    explicit KeeperDownload(std::string keeperProgram);

    // Starts the keeper and asks for the program's set; an error when the keeper cannot be
    // started (nothing runs then).
    Status begin(serverlink::Program program);
    // Readable when progress has come; -1 when no download runs.
    int descriptor() const { return link_.descriptor(); }
    // The progress that has come, without waiting; the last one of a download is its end.
    std::vector<DownloadProgress> take();
    // Ends the conversation: a keeper still fetching stops and changes nothing.
    void stop();

private:
    KeeperLink link_;
    bool running_ = false;
};

}  // namespace hg::keeper
