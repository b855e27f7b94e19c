#include "platform/qt/QtSockets.h"

#include <QHostInfo>
#include <QMetaObject>
#include <QSocketNotifier>

#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace hg {
namespace {

QString errorText(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// The socket address of `address` and `port`; its length, 0 when the address has no usable form.
socklen_t socketAddress(const QHostAddress& address, quint16 port, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto& in4 = reinterpret_cast<sockaddr_in&>(out);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(port);
        in4.sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof in4;
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, bytes.c, sizeof bytes.c);
        const QString scope = address.scopeId();
        if (!scope.isEmpty()) {
            bool numeric = false;
            const uint index = scope.toUInt(&numeric);
            in6.sin6_scope_id = numeric ? index : ::if_nametoindex(scope.toLocal8Bit().constData());
        }
        return sizeof in6;
    }
    return 0;
}

}  // namespace

QtTcpConnection::QtTcpConnection(QObject* parent) : TcpConnection(parent) {}

QtTcpConnection::~QtTcpConnection() {
    close();
}

template <class Work>
void QtTcpConnection::later(Work work) {
    QMetaObject::invokeMethod(
        this,
        [this, attempt = attempt_, work = std::move(work)]() mutable {
            if (attempt == attempt_)
                work();
        },
        Qt::QueuedConnection);
}

void QtTcpConnection::connectTo(const QString& host, quint16 port) {
    close();
    port_ = port;
    lastError_.clear();
    state_ = State::LookingUp;
    QHostAddress literal;
    if (literal.setAddress(host)) {
        addresses_ = {literal};
        tryNextAddress();
        return;
    }
    lookupId_ =
        QHostInfo::lookupHost(host, this, [this, attempt = attempt_](const QHostInfo& info) {
            if (attempt == attempt_)
                onLookedUp(info);
        });
}

void QtTcpConnection::onLookedUp(const QHostInfo& info) {
    lookupId_ = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        fail(info.error() != QHostInfo::NoError ? info.errorString()
                                                : QStringLiteral("Host not found"));
        return;
    }
    addresses_ = info.addresses();
    tryNextAddress();
}

void QtTcpConnection::tryNextAddress() {
    while (!addresses_.isEmpty()) {
        const QHostAddress address = addresses_.takeFirst();
        sockaddr_storage target;
        const socklen_t length = socketAddress(address, port_, target);
        if (length == 0)
            continue;
        UniqueFd fd(::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd.valid()) {
            lastError_ = errorText(errno);
            continue;
        }
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), length) != 0 &&
            errno != EINPROGRESS) {
            lastError_ = errorText(errno);
            continue;
        }
        // Made or under way: writable once it is made or has failed.
        fd_ = std::move(fd);
        state_ = State::Connecting;
        writing_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Write, this);
        connect(writing_, &QSocketNotifier::activated, this, &QtTcpConnection::onWritable);
        return;
    }
    // This may run inside connectTo: the failure is an event of its own.
    state_ = State::Closed;
    const QString description =
        lastError_.isEmpty() ? QStringLiteral("Host not found") : lastError_;
    later([this, description] { emit failed(description); });
}

void QtTcpConnection::onWritable() {
    if (state_ == State::Connecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            lastError_ = errorText(error);
            dropSocket();
            state_ = State::Connecting;
            tryNextAddress();
            return;
        }
        state_ = State::Connected;
        writing_->setEnabled(!queued_.isEmpty());
        reading_ = new QSocketNotifier(fd_.get(), QSocketNotifier::Read, this);
        connect(reading_, &QSocketNotifier::activated, this, &QtTcpConnection::onReadable);
        emit connected();
        return;
    }
    writeQueued();
}

void QtTcpConnection::send(const QByteArray& bytes) {
    if (state_ != State::Connected) {
        // Reported as an event of its own, after the handler that sent has run to its end.
        later([this] { emit failed(QStringLiteral("The connection is not open.")); });
        return;
    }
    queued_ += bytes;
    // Written when the loop comes back, so a handler's writes all count in one progress report.
    writing_->setEnabled(true);
}

void QtTcpConnection::writeQueued() {
    qint64 written = 0;
    while (queuedSent_ < queued_.size()) {
        const ssize_t n = ::send(fd_.get(), queued_.constData() + queuedSent_,
                                 static_cast<std::size_t>(queued_.size() - queuedSent_),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            fail(errorText(errno));
            return;
        }
        queuedSent_ += n;
        written += n;
    }
    if (written == 0)
        return;
    sent_ += written;
    const qint64 remaining = queued_.size() - queuedSent_;
    if (remaining == 0) {
        queued_.clear();
        queuedSent_ = 0;
        writing_->setEnabled(false);
    }
    const unsigned attempt = attempt_;
    emit sendProgress(sent_, remaining);
    if (attempt == attempt_ && remaining == 0)
        emit sendComplete();
}

void QtTcpConnection::onReadable() {
    bool ended = false;
    int error = 0;
    const qsizetype before = received_.size();
    while (received_.size() < kReadChunk) {
        const qsizetype at = received_.size();
        const qsizetype room = kReadChunk - at;
        received_.resize(kReadChunk);
        const ssize_t n =
            ::recv(fd_.get(), received_.data() + at, static_cast<std::size_t>(room), MSG_DONTWAIT);
        received_.resize(at + (n > 0 ? n : 0));
        if (n > 0)
            continue;
        if (n == 0)
            ended = true;
        else if (errno == EINTR)
            continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK)
            error = errno;
        break;
    }
    // Full: the system keeps the rest (and the peer waits) until the owner has taken this.
    if (received_.size() >= kReadChunk)
        reading_->setEnabled(false);
    const unsigned attempt = attempt_;
    if (received_.size() > before)
        emit dataArrived(received_.size());
    if (attempt != attempt_)
        return;
    if (error != 0) {
        fail(errorText(error));
    } else if (ended) {
        dropSocket();
        emit closedByPeer();
    }
}

QByteArray QtTcpConnection::takeReceived() {
    QByteArray taken;
    taken.swap(received_);
    if (reading_ != nullptr)
        reading_->setEnabled(true);
    return taken;
}

void QtTcpConnection::fail(const QString& description) {
    dropSocket();
    emit failed(description);
}

void QtTcpConnection::dropSocket() {
    ++attempt_;
    state_ = State::Closed;
    for (QSocketNotifier** notifier : {&reading_, &writing_}) {
        if (*notifier != nullptr) {
            // It may be the one whose event is being handled: it goes later.
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    fd_.close();
}

void QtTcpConnection::close() {
    if (lookupId_ != -1) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    if (state_ == State::Connected && queuedSent_ < queued_.size()) {
        const ssize_t n = ::send(fd_.get(), queued_.constData() + queuedSent_,
                                 static_cast<std::size_t>(queued_.size() - queuedSent_),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)n;  // what the system does not take now is dropped with the connection
    }
    dropSocket();
    addresses_.clear();
    received_.clear();
    queued_.clear();
    queuedSent_ = 0;
    sent_ = 0;
}

std::unique_ptr<TcpConnection> QtSocketFactory::createConnection() {
    return std::make_unique<QtTcpConnection>();
}

}  // namespace hg
