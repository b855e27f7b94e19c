/*
 * Sends the console's ten data files to the server in the order of kRows, one ServerConnection per
 * row with no reply rule. start() opens row 0, and onConnected reads the local file and writes its
 * header and lines. onSendComplete marks the row done, closes it and opens the next; finished
 * follows the last row. A failure sets stopped_ and records failedRow_ so that retry() resumes
 * there, and completed_ keeps a row that was fully handed over from being advanced twice or failed
 * afterwards.
 */
#include "serverlink/SaveSequence.h"

#include <string>

#include "accountstore/Text.h"
#include "platform/core/Files.h"
#include "serverlink/ServerConnection.h"

namespace hg::serverlink {
namespace {

// The order of this table is the order of sending; connections_ and completed_ have one slot per
// entry.
constexpr std::array<SaveRow, 10> kRows{{
    {"\\data\\aprefs.ini",
     "SAVE\xC6"
     "APREFS",
     "Connecting to server...(aprefs)", "Connected...Sending data...(aprefs)", "wskAprefs"},
    {"\\data\\cpass.ini",
     "SAVE\xC6"
     "CPASS",
     "Connecting to server...(cpass)", "Connected...Sending data...(cpass)", "wskCpass"},
    {"\\data\\delete.ini",
     "SAVE\xC6"
     "DELETE",
     "Connecting to server...(delete)", "Connected...Sending data...(delete)", "wskDelete"},
    {"\\data\\disable.ini",
     "SAVE\xC6"
     "DISABLE",
     "Connecting to server...(disable)", "Connected...Sending data...(disable)", "wskDisable"},
    {"\\data\\groups.ini", "SAVE\xC6GROUPS", "Connecting to server...(groups)",
     "Connected...Sending data...(groups)", "wskGroups"},
    {"\\data\\mcpass.ini", "SAVE\xC6MCPASS", "Connecting to server...(mcpass)",
     "Connected...Sending data...(mcpass)", "wskMCpass"},
    {"\\data\\pfile.ini", "SAVE\xC6PFILE", "Connecting to server...(pfile)",
     "Connected...Sending data...(pfile)", "wskPfile"},
    {"\\data\\prog.ini", "SAVE\xC6PROG", "Connecting to server...(prog)",
     "Connected...Sending data...(prog)", "wskProg"},
    {"\\data\\usernams.ini", "SAVE\xC6USERNAMS", "Connecting to server...(usernams)",
     "Connected...Sending data...(usernams)", "wskUsernams"},
    {"\\data\\welcome.ini", "SAVE\xC6WELCOME", "Connecting to server...(welcome)",
     "Connected...Sending data...(welcome)", "wskWelcome"},
}};

QString fromCp1252(std::string_view bytes) {
    return QString::fromStdString(text::cp1252ToUtf8(bytes));
}

}  // namespace

std::span<const SaveRow> saveRows() {
    return kRows;
}

SaveSequence::SaveSequence(SocketFactory& sockets, Files& files, QObject* parent)
    : QObject(parent), files_(files) {
    for (std::size_t row = 0; row < kRows.size(); ++row) {
        // No reply rule, so no deadline applies; the sequence closes each connection itself after
        // its data are handed over.
        auto* c = new ServerConnection(sockets, kRows[row].connectionName, std::nullopt, this);
        connections_[row] = c;
        connect(c, &ServerConnection::connected, this, [this, row] { onConnected(row); });
        connect(c, &ServerConnection::sendProgress, this, [this](qint64 sent, qint64 remaining) {
            const qint64 total = sent + remaining;
            // Example: 300 bytes sent with 100 remaining gives 75; a zero total reports 100.
            emit progressChanged(total > 0 ? static_cast<int>(sent * 100 / total) : 100);
        });
        connect(c, &ServerConnection::sendComplete, this, [this, row] { onSendComplete(row); });
        connect(c, &ServerConnection::failed, this,
                [this, row](const QString& description) { onFailed(row, description); });
    }
}

SaveSequence::~SaveSequence() = default;

void SaveSequence::start(std::string_view serverIP) {
    serverIP_ = std::string(serverIP);
    // Cleared so a fresh start sends all ten files again; retry() keeps the marks, so rows already
    // sent stay done.
    completed_.fill(false);
    open(0);
}

void SaveSequence::retry() {
    // failedRow_ is 0 until a failure, so a retry before any failure reopens the first file.
    open(failedRow_);
}

void SaveSequence::open(std::size_t row) {
    // Cleared here so the reopened row's events are handled again after a failure.
    stopped_ = false;
    emit statusChanged(QString::fromLatin1(kRows[row].connectingText));
    connections_[row]->connectTo(serverIP_);
}

void SaveSequence::onConnected(std::size_t row) {
    // After a failure, a late connect of that attempt sends nothing.
    if (stopped_)
        return;
    emit statusChanged(QString::fromLatin1(kRows[row].sendingText));
    // Read before anything is sent: a header alone would empty the server's copy.
    const Expected<std::string> local = files_.readAll(kRows[row].path);
    // An unreadable local file is reported like a connection failure, with the file's name.
    if (!local) {
        onFailed(row, fromCp1252(local.error().message));
        return;
    }
    ServerConnection& c = *connections_[row];
    c.send(kRows[row].header);
    // Each line goes out as its own write ending in CR.
    text::forEachLine(*local, [&](std::string_view line) {
        std::string sent(line);
        sent += '\r';
        c.send(sent);
        return true;
    });
}

void SaveSequence::onSendComplete(std::size_t row) {
    // A row advances only once even if its connection reports completion again.
    if (stopped_ || completed_[row])
        return;
    completed_[row] = true;
    // Ended in order at once: the server stores a SAVE only when the client has ended it.
    connections_[row]->close();
    if (row + 1 < kRows.size()) {
        open(row + 1);
        return;
    }
    emit finished();
}

void SaveSequence::onFailed(std::size_t row, const QString& description) {
    // A file whose data were all handed over is sent; its connection's later fate changes nothing.
    if (stopped_ || completed_[row])
        return;
    stopped_ = true;
    failedRow_ = row;
    connections_[row]->close();
    const std::string_view path = kRows[row].path;
    // The file name is the part after the last backslash: "\data\groups.ini" gives "groups.ini".
    emit failed(description, fromCp1252(path.substr(path.rfind('\\') + 1)));
}

}  // namespace hg::serverlink
