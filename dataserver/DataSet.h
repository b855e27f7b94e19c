// DataSet: the server's files held in memory, each in its data-file form and in its wire form, and
// kept on a Store. A GET is answered from memory; a change goes to the store first and reaches
// the copy served only once the store has it.
//
// Every reply holds at least one byte: a file that is empty, or that the store does not hold, is
// answered by a single LF, which a client turns into an empty file (a lone LF holds no line).
//
// The locker log grows by one line per locker download. Its wire form lives in a buffer that
// lines are added to in place (a larger buffer is taken when it is full, the old one living on
// while replies still refer to it), so a line costs the same however long the log is, and a reply
// being sent never sees bytes change under it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/Protocol.h"
#include "dataserver/Store.h"
#include "platform/core/Clock.h"
#include "platform/core/Expected.h"

namespace hg::dataserver {

// The bytes of one reply; `keep` holds them alive while they are sent.
struct Reply {
    std::shared_ptr<const void> keep;
    std::string_view bytes;
};

class DataSet {
public:
    DataSet(Store& store, const Clock& clock);

    // Takes every file from the store; returns what could not be read (see Store::Loaded).
    std::vector<std::string> load();

    // The bytes to send for a GET.
    Reply reply(const ServedFile& file) const;
    // Whether the store held the file at load or has been given it since.
    bool holds(const ServedFile& file) const;

    // Replaces the file by the lines received (each ended by CR; what follows the last CR is no
    // line). On failure the stored file and the copy served stay as they were.
    Status save(const ServedFile& file, std::string_view wireData);
    // Empties the locker log.
    Status clearLockerLog();
    // Appends a line in the suite's log format to the locker log.
    Status logLockerLine(std::string_view message);

    // A change that a shared store reports (Replication), this server's own writes included: the
    // copy served becomes `disk`.
    void adopt(const ServedFile& file, std::string disk);
    // Whole lines that a shared store reports at the end of the locker log.
    void adoptLogLines(std::string_view disk);

private:
    // Bytes that only grow at their end; what was there stays where it was.
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t size = 0;
    };
    struct Held {
        bool present = false;
        std::string disk;  // the file's bytes, lines ended by CR LF
        std::shared_ptr<Buffer> wire;
    };
    Held& held(const ServedFile& file);
    const Held& held(const ServedFile& file) const;
    void hold(const ServedFile& file, std::string disk);
    static void appendWire(Held& h, std::string_view bytes);

    Store& store_;
    const Clock& clock_;
    std::vector<Held> held_;
};

}  // namespace hg::dataserver
