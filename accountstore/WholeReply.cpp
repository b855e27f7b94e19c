#include "accountstore/WholeReply.h"

#include <algorithm>
#include <cstdio>

namespace hg::wire {
namespace {

IoError failure(std::string message) {
    return IoError{IoError::Kind::Failed, std::move(message)};
}

std::string sizeText(std::size_t bytes) {
    constexpr std::size_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string secondsText(std::chrono::milliseconds span) {
    char text[32];
    std::snprintf(text, sizeof text, "%g seconds", static_cast<double>(span.count()) / 1000);
    return text;
}

ReplyCollector::ReplyCollector(ReplyForm form, const ReplyBounds& bounds, Clock::time_point opened)
    : form_(form), bounds_(bounds), opened_(opened), lastByte_(opened) {}

Status ReplyCollector::tooLarge() const {
    return failure("The server's reply is larger than " + sizeText(bounds_.maxBytes));
}

void ReplyCollector::started(Clock::time_point now) {
    started_ = true;
    lastByte_ = now;
}

Status ReplyCollector::add(std::string_view bytes, Clock::time_point now) {
    if (overflowed_)
        return tooLarge();
    if (bytes.empty())
        return success();
    started_ = true;  // bytes come only over a connection that was made
    lastByte_ = now;
    const std::size_t crs =
        form_ == ReplyForm::DataFile
            ? static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r'))
            : 0;
    // What the data file needs: the reply with each CR followed by an LF. Checked before anything
    // is stored, so no reply ever grows past the bound.
    const std::size_t needed = bytes_.size() + bytes.size() + crs_ + crs;
    if (bytes.size() > bounds_.maxBytes || needed > bounds_.maxBytes) {
        overflowed_ = true;
        std::string().swap(bytes_);
        return tooLarge();
    }
    if (needed > bytes_.capacity()) {
        // Grown into a fresh buffer of a size chosen here (never past the bound), large enough for
        // the data file too, so that finish() converts without another one.
        std::string grown;
        grown.reserve(std::min(bounds_.maxBytes,
                               std::max({needed, 2 * bytes_.capacity(), std::size_t{4096}})));
        grown.append(bytes_);
        bytes_.swap(grown);
    }
    bytes_.append(bytes);
    crs_ += crs;
    return success();
}

ReplyCollector::Clock::time_point ReplyCollector::deadline() const {
    if (!started_)
        return opened_ + bounds_.inAll;
    return std::min(lastByte_ + bounds_.afterLastByte, opened_ + bounds_.inAll);
}

Status ReplyCollector::within(Clock::time_point now) const {
    if (now >= opened_ + bounds_.inAll)
        return failure("The server's reply did not end within " + secondsText(bounds_.inAll));
    if (started_ && now >= lastByte_ + bounds_.afterLastByte)
        return failure("The server sent nothing for " + secondsText(bounds_.afterLastByte));
    return success();
}

Expected<std::string> ReplyCollector::finish() {
    if (overflowed_)
        return tooLarge().error();
    std::string reply;
    reply.swap(bytes_);
    crs_ = 0;
    if (form_ == ReplyForm::Answer)
        return reply;
    if (reply.empty())
        return failure("The server closed the connection without a reply");
    if (reply == kEmptyFileReply)
        return std::string();
    if (reply.back() != '\r')
        return failure("The server's reply ended inside a line");
    // Each CR becomes CR LF, from the end backwards, inside the same buffer.
    const std::size_t lines =
        static_cast<std::size_t>(std::count(reply.begin(), reply.end(), '\r'));
    std::size_t from = reply.size();
    reply.resize(reply.size() + lines);
    std::size_t to = reply.size();
    while (from > 0) {
        const char c = reply[--from];
        if (c == '\r')
            reply[--to] = '\n';
        reply[--to] = c;
    }
    return reply;
}

}  // namespace hg::wire
