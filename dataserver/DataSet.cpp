#include "dataserver/DataSet.h"

#include <algorithm>
#include <cstring>

#include "accountstore/EventLog.h"
#include "accountstore/Text.h"
#include "accountstore/WireText.h"

namespace hg::dataserver {
namespace {

constexpr std::string_view kEmptyReply = "\n";

}  // namespace

DataSet::DataSet(Store& store, const Clock& clock)
    : store_(store), clock_(clock), held_(servedFiles().size()) {}

DataSet::Held& DataSet::held(const ServedFile& file) {
    return held_[static_cast<std::size_t>(&file - servedFiles().data())];
}

const DataSet::Held& DataSet::held(const ServedFile& file) const {
    return held_[static_cast<std::size_t>(&file - servedFiles().data())];
}

void DataSet::appendWire(Held& h, std::string_view bytes) {
    Buffer* b = h.wire.get();
    if (b == nullptr || b->capacity - b->size < bytes.size()) {
        // A new buffer, twice as large: replies in flight keep the old one alive.
        const std::size_t size = b ? b->size : 0;
        auto grown = std::make_shared<Buffer>();
        grown->capacity = std::max({size + bytes.size(), 2 * size, std::size_t{4096}});
        grown->bytes = std::make_unique_for_overwrite<char[]>(grown->capacity);
        if (size > 0)
            std::memcpy(grown->bytes.get(), b->bytes.get(), size);
        grown->size = size;
        h.wire = std::move(grown);
        b = h.wire.get();
    }
    std::memcpy(b->bytes.get() + b->size, bytes.data(), bytes.size());
    b->size += bytes.size();
}

void DataSet::hold(const ServedFile& file, std::string disk) {
    Held& h = held(file);
    const std::string wire = wire::wireFromDataFile(disk);
    auto buffer = std::make_shared<Buffer>();
    buffer->capacity = wire.size();
    buffer->size = wire.size();
    buffer->bytes = std::make_unique_for_overwrite<char[]>(wire.size());
    std::memcpy(buffer->bytes.get(), wire.data(), wire.size());
    h.present = true;
    h.disk = std::move(disk);
    h.wire = std::move(buffer);
}

std::vector<std::string> DataSet::load() {
    Store::Loaded loaded = store_.load();
    for (std::size_t i = 0; i < servedFiles().size(); ++i) {
        if (loaded.files[i])
            hold(servedFiles()[i], std::move(*loaded.files[i]));
        else
            held_[i] = Held{};
    }
    return std::move(loaded.problems);
}

Reply DataSet::reply(const ServedFile& file) const {
    const Held& h = held(file);
    if (!h.wire || h.wire->size == 0)
        return {nullptr, kEmptyReply};
    return {h.wire, std::string_view(h.wire->bytes.get(), h.wire->size)};
}

bool DataSet::holds(const ServedFile& file) const {
    return held(file).present;
}

Status DataSet::save(const ServedFile& file, std::string_view wireData) {
    std::string disk = wire::dataFileFromWire(wireData);
    if (Status saved = store_.save(file, held(file).disk, disk); !saved)
        return saved;
    hold(file, std::move(disk));
    return success();
}

Status DataSet::clearLockerLog() {
    if (Status cleared = store_.kill(held(lockerLog()).disk); !cleared)
        return cleared;
    hold(lockerLog(), {});
    return success();
}

Status DataSet::logLockerLine(std::string_view message) {
    if (text::breaksLine(message))
        return IoError{IoError::Kind::Failed, "refused a locker log line holding CR or LF"};
    Held& h = held(lockerLog());
    const std::string line = logLine(clock_, message);
    // A last line left open (by hand) is ended first, so ours stays a line of its own and the
    // wire form grows by exactly our line.
    std::string disk = text::endsOpenLine(h.disk) ? "\r\n" : "";
    text::appendLine(disk, line);
    if (Status appended = store_.appendLog(disk); !appended)
        return appended;
    h.present = true;
    h.disk += disk;
    appendWire(h, line);
    appendWire(h, "\r");
    return success();
}

void DataSet::adopt(const ServedFile& file, std::string disk) {
    hold(file, std::move(disk));
}

void DataSet::adoptLogLines(std::string_view disk) {
    Held& h = held(lockerLog());
    // After a last line left open the lines' wire form is not a plain addition: built afresh.
    if (text::endsOpenLine(h.disk)) {
        hold(lockerLog(), h.disk + std::string(disk));
        return;
    }
    h.present = true;
    h.disk += disk;
    appendWire(h, wire::wireFromDataFile(disk));
}

}  // namespace hg::dataserver
