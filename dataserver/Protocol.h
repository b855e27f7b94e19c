// Protocol: the requests of the data server's wire protocol, recognised from the bytes a client has
// sent so far. A request is a verb, the byte 0xC6 and a name, with no terminator: the names of each
// verb form a set in which none begins another, so a request is complete the moment its name is.
// Plain functions over bytes, no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace hg::dataserver {

enum class Verb { Get, Save, Kill };

// A file the server holds: its GET name, its SAVE name (empty: not saved by clients) and its path
// in the data directory.
struct ServedFile {
    std::string_view getName;
    std::string_view saveName;
    std::string_view path;
};

// The twelve files, in the clients' download order, LOCKER.TXT last.
std::span<const ServedFile> servedFiles();
const ServedFile& lockerLog();
// The file a GET name names ("PFILE.INI"), exactly as sent.
const ServedFile* servedFileNamed(std::string_view getName);

struct Request {
    enum class State {
        Incomplete,  // a beginning of some request: wait for more
        Complete,    // verb and file known; for SAVE, the data follow at `length`
        Invalid,     // no request begins so
    };
    State state = State::Incomplete;
    std::optional<Verb> verb;          // known once "VERB" and 0xC6 have arrived
    const ServedFile* file = nullptr;  // Complete
    std::size_t length = 0;            // Complete: the bytes of verb, separator and name
};

Request parseRequest(std::string_view received);

}  // namespace hg::dataserver
