/*
 * Fetches the server's locker log into the local log file and clears it on the server, each over
 * its own ServerConnection. fetch() and clear() only connect. The handlers set up in the
 * constructor send the request once connected, report progress as status texts, close the
 * connection on a reply or failure, and pass connection errors on through failed. The fetch
 * expects a data-file reply, the clear a plain answer.
 */
#include "serverlink/RemoteLog.h"

#include "accountstore/AccountStore.h"
#include "accountstore/Text.h"
#include "serverlink/ReceivedFile.h"
#include "serverlink/ServerConnection.h"
#include "serverlink/ServerSettings.h"

namespace hg::serverlink {

// Reply bounds are taken from settings here, while serverIP is read through settings_ at each
// fetch or clear.
RemoteLog::RemoteLog(SocketFactory& sockets, Files& files, const ServerSettings& settings,
                     QObject* parent)
    : QObject(parent),
      files_(files),
      settings_(settings),
      fetch_(new ServerConnection(
          sockets, "wskConnect", ReplyRule{wire::ReplyForm::DataFile, settings.replyBounds}, this)),
      clear_(new ServerConnection(sockets, "wskClearLog",
                                  ReplyRule{wire::ReplyForm::Answer, settings.replyBounds}, this)) {
    connect(fetch_, &ServerConnection::connected, this, [this] {
        emit statusChanged(QStringLiteral("Connected.  Waiting for data....(logs)"));
        fetch_->send("GET\xC6LOCKER.TXT");
    });
    connect(fetch_, &ServerConnection::dataArriving, this,
            [this] { emit statusChanged(QStringLiteral("Getting Data...")); });
    // Closed before writing so nothing more of this exchange is reported; the local file is
    // replaced only by a whole reply.
    connect(fetch_, &ServerConnection::replyReceived, this, [this](const std::string& file) {
        fetch_->close();
        const Status written = writeReceivedFile(files_, logFilePath(LogFile::Locker), file);
        if (!written) {
            // The local log stays as it was; say so rather than report a transfer.
            emit statusChanged(QStringLiteral("Cannot write the log file: ") +
                               QString::fromStdString(text::cp1252ToUtf8(written.error().message)));
            return;
        }
        emit statusChanged(QString::fromLatin1(kLogFetched));
    });
    connect(fetch_, &ServerConnection::failed, this, [this](const QString& description) {
        fetch_->close();
        emit failed(description);
    });

    connect(clear_, &ServerConnection::connected, this, [this] {
        emit statusChanged(QStringLiteral("Connected...."));
        clear_->send("KILL\xC6LOCKER.TXT");
    });
    connect(clear_, &ServerConnection::dataArriving, this,
            [this] { emit statusChanged(QStringLiteral("Getting Data....")); });
    connect(clear_, &ServerConnection::replyReceived, this, [this](const std::string& reply) {
        clear_->close();
        // An answer of exactly "1" means cleared; any other whole answer reports that the logs
        // cannot be cleared.
        emit statusChanged(QString::fromLatin1(reply == "1" ? kLogsCleared : kCannotClear));
    });
    connect(clear_, &ServerConnection::failed, this, [this](const QString& description) {
        clear_->close();
        emit failed(description);
    });
}

// Calling again while a fetch runs closes that connection and starts a new exchange.
void RemoteLog::fetch() {
    fetch_->connectTo(settings_.serverIP);
}

void RemoteLog::clear() {
    clear_->connectTo(settings_.serverIP);
}

}  // namespace hg::serverlink
