// RemoteLog: the server's copy of the locker log, for the console's logs window — Update fetches it
// into the local "\logs\locker.txt", Clear empties it on the server. Each has a connection of its
// own, so both may run at once. Progress and results are status texts; every connection error, and
// every reply that is not whole or breaks a bound (ServerConnection), is a counted error of the
// console.
#pragma once

#include <QObject>
#include <QString>

namespace hg {
class Files;
class SocketFactory;
}  // namespace hg

namespace hg::serverlink {

class ServerConnection;
struct ServerSettings;

inline constexpr const char* kLogFetched = "Successfully transfered the log files.";
inline constexpr const char* kLogsCleared = "Log files cleared.";
inline constexpr const char* kCannotClear = "Cannot clear logs.";

class RemoteLog : public QObject {
    Q_OBJECT
public:
    RemoteLog(SocketFactory& sockets, Files& files, const ServerSettings& settings,
              QObject* parent = nullptr);

    void fetch();
    void clear();

signals:
    void statusChanged(const QString& text);
    void failed(const QString& description);

private:
    Files& files_;
    const ServerSettings& settings_;
    ServerConnection* fetch_;
    ServerConnection* clear_;
};

}  // namespace hg::serverlink
