// SaveSequence: the console's save at its exit — its ten data files sent to the data server one
// after another, each over a connection of its own.
//
// A file's connection sends the header as one write, then each line of the local file followed by
// CR, one write per line. When its data have all been handed to the system the connection is ended
// in order (the server stores a file only when its sender has ended it so) and the next file's
// connection is made. The sequence reports status texts, the progress bar's value, its end
// and a failure by signals; after a failure retry() carries on from the file that failed.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include <QObject>
#include <QString>

namespace hg {
class Files;
class SocketFactory;
}  // namespace hg

namespace hg::serverlink {

class ServerConnection;

struct SaveRow {
    std::string_view path;       // the local file sent
    std::string_view header;     // "SAVEÆ" and the name
    const char* connectingText;  // before the connection is made
    const char* sendingText;     // once it is made
    const char* connectionName;
};

std::span<const SaveRow> saveRows();

class SaveSequence : public QObject {
    Q_OBJECT
public:
    SaveSequence(SocketFactory& sockets, Files& files, QObject* parent = nullptr);
    ~SaveSequence() override;

    // Connects the first file's connection to serverIP.
    void start(std::string_view serverIP);
    // After failed(): connects again the connection of the file that failed.
    void retry();

signals:
    void statusChanged(const QString& text);
    void progressChanged(int percent);
    // All ten files have been handed to the system; the last connection is closed.
    void finished();
    // A connection failed or a local file could not be read; the files before were sent.
    void failed(const QString& description, const QString& fileName);

private:
    void open(std::size_t row);
    void onConnected(std::size_t row);
    void onSendComplete(std::size_t row);
    void onFailed(std::size_t row, const QString& description);

    Files& files_;
    std::string serverIP_;
    std::array<ServerConnection*, 10> connections_{};
    std::array<bool, 10> completed_{};
    std::size_t failedRow_ = 0;
    bool stopped_ = false;
};

}  // namespace hg::serverlink
