// SetDownload: DOWNLOAD, the network edition's download on an installed system. hgkeeper fetches a
// program's rows (DownloadRows.h) from the data server named by serverIP in the store's own
// registry hive, and makes them live as one set (StagedSet), so every byte it writes into the store
// came from that server as the keeper received it: the request carries no file, and a session user
// can only ask for a download to happen, which any locker does at each start.
//
// The rows are fetched as the programs fetch them (serverlink's DownloadChain): one connection
// each, serverIP's addresses tried in order (a connect given up after 2 s while another follows), a
// reply taken only when it is whole (accountstore's WholeReply: ended in order after its last
// line's CR, within 10 s after its last byte, 30 s in all and 64 MiB). The locker's set goes on
// past a row whose connection the server ends before any byte, keeping that file; the console's
// set asks such a row again on a fresh connection, as the console's watchdog does: a row with no
// data by the watchdog's next tick (500 ms after the connection was made). Each step is a note to
// the caller, so the programs' start-up windows show their texts as the rows go; a failure of any
// row leaves the live set as it was, and the reply names the row.
//
// Only the network edition downloads (useServer read as the program reads it), so that a session
// user cannot put a server's old copy over the data of a system that keeps its own. One download
// at a time (a lock of the keeper's own), waited for at most 10 s. A caller that goes away stops
// the download and changes nothing.
#pragma once

#include <functional>
#include <string>

#include "accountstore/DownloadRows.h"
#include "accountstore/WholeReply.h"
#include "keeper/Message.h"
#include "keeper/Transport.h"
#include "platform/core/Files.h"
#include "platform/core/RegistryHive.h"

namespace hg::keeper {

// How long a download waits for another one to end.
inline constexpr std::chrono::seconds kOtherDownloadWait{10};

// Tells the caller a note of a request under way; false when the caller has gone.
using Notes = std::function<bool(const Message&)>;

struct DownloadPlace {
    Files& files;  // the application directory
    const RegistryHive& registry;
    Transport& transport;
    wire::ReplyBounds bounds;
    // The file locked for as long as a download runs; empty for a store that no other process
    // reaches.
    std::string lockPath;
};

Message downloadSet(DownloadPlace& place, wire::Program program, const Notes& notes);

}  // namespace hg::keeper
