#include "dataserver/DataSet.h"

#include "accountstore/EventLog.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/Text.h"
#include "accountstore/WireText.h"

namespace hg::dataserver {

DataSet::DataSet(Files& files, const Clock& clock)
    : files_(files), clock_(clock), held_(servedFiles().size()) {}

DataSet::Held& DataSet::held(const ServedFile& file) {
    return held_[static_cast<std::size_t>(&file - servedFiles().data())];
}

const DataSet::Held& DataSet::held(const ServedFile& file) const {
    return held_[static_cast<std::size_t>(&file - servedFiles().data())];
}

void DataSet::hold(const ServedFile& file, std::string disk) {
    Held& h = held(file);
    std::string wire = wire::wireFromDataFile(disk);
    if (wire.empty())
        wire.push_back('\n');
    h.present = true;
    h.disk = std::move(disk);
    h.reply = std::make_shared<const std::string>(std::move(wire));
}

std::vector<std::string> DataSet::load() {
    std::vector<std::string> problems;
    for (const ServedFile& file : servedFiles()) {
        Expected<std::string> bytes = files_.readAll(file.path);
        if (bytes) {
            hold(file, std::move(*bytes));
            continue;
        }
        held(file) = Held{};
        if (bytes.error().kind != IoError::Kind::NotFound)
            problems.push_back(bytes.error().message);
    }
    return problems;
}

std::shared_ptr<const std::string> DataSet::reply(const ServedFile& file) const {
    const Held& h = held(file);
    return h.present ? h.reply : nullptr;
}

Status DataSet::replace(const ServedFile& file, std::string disk) {
    const RewriteReport report = replaceFile(files_, file.path, held(file).disk, disk);
    if (!report.replaced)
        return report.status();
    // Once swapped the new copy is the file, durable or not: serve what is on disk.
    hold(file, std::move(disk));
    return report.status();
}

Status DataSet::save(const ServedFile& file, std::string_view wireData) {
    return replace(file, wire::dataFileFromWire(wireData));
}

Status DataSet::clearLockerLog() {
    return replace(lockerLog(), {});
}

Status DataSet::logLockerLine(std::string_view message) {
    std::string line = logLine(clock_, message);
    line += "\r\n";
    if (Status appended = files_.append(lockerLog().path, line); !appended)
        return appended;
    hold(lockerLog(), held(lockerLog()).disk + line);
    return success();
}

}  // namespace hg::dataserver
