#include "keeper/KeeperDownload.h"

#include "keeper/KeeperFiles.h"

namespace hg::keeper {
namespace {

wire::DownloadProgress failure(std::string description, std::optional<std::size_t> row = {}) {
    return {wire::DownloadProgress::Kind::Failed, {}, row, std::move(description)};
}

// A failure's row, when the reply names one.
std::optional<std::size_t> rowOf(const Message& reply) {
    if (reply.fields.size() != 3)
        return std::nullopt;
    return rowOfField(reply.fields[2]);
}

}  // namespace

KeeperDownload::KeeperDownload(std::string keeperProgram) : link_(std::move(keeperProgram)) {}

Status KeeperDownload::begin(wire::Program program) {
    stop();
    if (const Status sent = link_.send({Verb::Download, {std::string(setWord(program))}}); !sent)
        return sent;
    running_ = true;
    return success();
}

std::vector<wire::DownloadProgress> KeeperDownload::take() {
    std::vector<wire::DownloadProgress> out;
    if (!running_)
        return out;
    Expected<std::vector<Message>> arrived = link_.receive();
    if (!arrived) {
        running_ = false;
        out.push_back(failure(arrived.error().message));
        return out;
    }
    for (const Message& message : *arrived) {
        if (std::optional<RowNote> note = rowNoteOf(message)) {
            out.push_back({wire::DownloadProgress::Kind::Row, *note, {}, {}});
            continue;
        }
        // The reply: the end of the download, and of this keeper.
        running_ = false;
        link_.close();
        if (message.fields.front() == kOk && message.fields.size() == 1)
            out.push_back({wire::DownloadProgress::Kind::Finished, {}, {}, {}});
        else if (const std::optional<std::size_t> row = rowOf(message);
                 row && message.fields.front() == kFailed)
            out.push_back(failure(message.fields[1], row));  // the server's trouble, as told
        else if (std::optional<IoError> error = errorOf(message))
            out.push_back(failure(error->message, rowOf(message)));
        else
            out.push_back(failure("hgkeeper: a reply that is not understood"));
        break;
    }
    return out;
}

void KeeperDownload::stop() {
    running_ = false;
    link_.close();
}

}  // namespace hg::keeper
