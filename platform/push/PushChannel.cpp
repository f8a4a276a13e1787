#include "platform/push/PushChannel.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/WholeFile.h"
#include "platform/net/Reachability.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr quint8 kConnect = 0x10;
constexpr quint8 kConnack = 0x20;
constexpr quint8 kPublish = 0x30;
constexpr quint8 kPuback = 0x40;
constexpr quint8 kSubscribe = 0x82;
constexpr quint8 kSuback = 0x90;
constexpr quint8 kUnsuback = 0xB0;
constexpr quint8 kPingreq = 0xC0;
constexpr quint8 kPingresp = 0xD0;
constexpr quint8 kDisconnect = 0xE0;
constexpr int kFirstRetryMs = 500;
constexpr int kMaxRetryMs = 30000;
// A wait this long means the server has been out of reach a while.
constexpr int kWatchNetworkAfterMs = 4000;
constexpr int kMaxPacket = 1024 * 1024;
// What is kept of an oversized packet to learn its topic and number.
constexpr qsizetype kOversizedHead = 4096;
// A connection that held this long was a good one: the next loss waits the
// shortest time again.
constexpr qint64 kSteadyMs = 10000;
// Message numbers are whole numbers a double holds exactly, and a number far
// past the last one taken is forged or broken.
constexpr qint64 kLargestNumber = qint64(1) << 53;
constexpr qint64 kFarthestAhead = 1000000000;

// A wait of the channel's clock as a timer's interval.
int timerMs(int ms)
{
    return std::max(1, DelayClock::wallMs(ms));
}

// A notifier that has done its work, perhaps from inside its own signal:
// quiet at once, deleted once back in the event loop.
void dropNotifier(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

// Whether a server may send a packet of this type and length: a publish of
// any length, each acknowledgement of its fixed one. Anything else cannot be
// framed: the bytes after it would be read as packets they are not.
bool framable(quint8 header, qsizetype length)
{
    switch (header & 0xF0) {
    case kPublish:
        return true;
    case kConnack:
    case kPuback:
    case kUnsuback:
        return length == 2;
    case kSuback:
        return length >= 3 && length <= 2 + 255;
    case kPingresp:
        return length == 0;
    default:
        return false;
    }
}

QByteArray mqttString(const QByteArray& text)
{
    QByteArray out;
    out.append(char((text.size() >> 8) & 0xFF));
    out.append(char(text.size() & 0xFF));
    return out + text;
}

QByteArray twoBytes(int value)
{
    QByteArray out;
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
    return out;
}

int readTwo(const QByteArray& bytes, qsizetype at)
{
    return (quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1));
}

// A JSON number that is a whole number from 0 to 2^53; nothing otherwise.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number > double(kLargestNumber) || number != std::floor(number))
        return std::nullopt;
    return qint64(number);
}

// The value of the key "seq" of the JSON object that `text` starts with,
// read without the rest of the object (it may be cut anywhere after it);
// undefined when it is not found there.
QJsonValue leadingSeq(const QByteArray& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipSpace = [&] {
        while (i < n && text.at(i) != 0 && std::strchr(" \t\r\n", text.at(i)))
            ++i;
    };
    const auto readString = [&](QByteArray* out) {
        if (i >= n || text.at(i) != '"')
            return false;
        const qsizetype from = ++i;
        while (i < n && text.at(i) != '"')
            i += text.at(i) == '\\' ? 2 : 1;
        if (i >= n)
            return false;
        if (out)
            *out = text.mid(from, i - from);
        ++i;
        return true;
    };
    skipSpace();
    if (i >= n || text.at(i) != '{')
        return {};
    ++i;
    for (;;) {
        skipSpace();
        QByteArray key;
        if (!readString(&key))
            return {};
        skipSpace();
        if (i >= n || text.at(i) != ':')
            return {};
        ++i;
        skipSpace();
        if (key == "seq") {
            const qsizetype from = i;
            while (i < n && text.at(i) != 0 && std::strchr("+-0123456789.eE", text.at(i)))
                ++i;
            if (i >= n)
                return {}; // cut inside the number
            bool ok = false;
            const double number = text.mid(from, i - from).toDouble(&ok);
            return ok ? QJsonValue(number) : QJsonValue(QJsonValue::Undefined);
        }
        // Past the value: strings read whole, brackets counted.
        int depth = 0;
        while (i < n) {
            const char c = text.at(i);
            if (c == '"') {
                if (!readString(nullptr))
                    return {};
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return {}; // the object ended without "seq"
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
            ++i;
        }
        if (i >= n)
            return {};
        ++i;
    }
}

} // namespace

PushChannel::PushChannel(const QUrl& server, const QString& channelId, const QString& seenFile, QObject* parent)
    : QObject(parent)
    , server_(server)
    , channelId_(channelId)
    , seenFile_(seenFile)
    , retryWaits_(kFirstRetryMs, kMaxRetryMs, false)
{
    QFile seen(seenFile_);
    if (seen.open(QIODevice::ReadOnly))
        lastSeen_ = qBound<qint64>(0, seen.read(32).trimmed().toLongLong(), kLargestNumber);
    share_.setSingleShot(true);
    connect(&share_, &QTimer::timeout, this, [this] { connectChecked(true); });
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { connectNow(); });
    hello_.setSingleShot(true);
    connect(&hello_, &QTimer::timeout, this, [this] {
        if (subscribed_)
            sayHello();
    });
    connect(&ping_, &QTimer::timeout, this, [this] {
        send(kPingreq, {});
        expectAnswer();
    });
    answer_.setSingleShot(true);
    connect(&answer_, &QTimer::timeout, this, [this] { drop(QStringLiteral("the server stopped answering")); });
}

// Changes of network are followed once the server has been out of reach a
// while: the platform's network information loads a backend of its own,
// which a start-up that reaches the server at once need not pay for.
void PushChannel::watchNetwork()
{
    if (watchingNetwork_)
        return;
    watchingNetwork_ = true;
    connect(&Reachability::shared(), &Reachability::statusChanged, this, [this] { networkChanged(); });
}

// The server may be reachable on the new network, or again: the waits start
// over, and a channel waiting to connect tries now. A connection that
// lives is kept; the keep-alive finds one the change broke.
void PushChannel::networkChanged()
{
    retryWaits_.reset();
    if (running_ && retry_.isActive()) {
        retry_.stop();
        connectNow();
    }
}

void PushChannel::setKeepAlive(int seconds)
{
    keepAliveSeconds_ = qBound(1, seconds, 0xFFFF);
}

PushChannel::~PushChannel()
{
    stop();
}

void PushChannel::start()
{
    if (running_)
        return;
    running_ = true;
    connectNow();
}

void PushChannel::stop()
{
    running_ = false;
    abandonConnect();
    retry_.stop();
    ping_.stop();
    hello_.stop();
    answer_.stop();
    if (socket_) {
        socket_->disconnect(this);
        if (socket_->state() == QAbstractSocket::ConnectedState) {
            send(kDisconnect, {});
            socket_->flush();
        }
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    if (subscribed_) {
        subscribed_ = false;
        emit subscribedChanged(false);
    }
}

void PushChannel::connectNow()
{
    if (!running_)
        return;
    abandonConnect();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    buffer_.clear();
    skipping_ = 0;
    connectedFor_.invalidate();
    ++attempts_;
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { readPackets(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { lost(QStringLiteral("closed by the server")); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { lost(socket_->errorString()); });
    // A server that never takes the connection is given as long as one that
    // never answers it.
    answer_.setInterval(timerMs(keepAliveSeconds_ * 1000));
    ping_.setInterval(timerMs(keepAliveSeconds_ * 1000 / 2));
    answer_.start();
    // The name is looked up as the chat connection looks its broker up
    // (platform/net/HostLookup: off this thread, an answer kept a minute),
    // and the connect is the channel's own, one socket an address: Qt's
    // makes two sockets and four connect calls of each refused attempt.
    HostLookup::Source source = HostLookup::Source::Asked;
    lookup_ = HostLookup::start(server_.host().toStdString(), quint16(server_.port(1883)), SOCK_STREAM, &source);
    answerWasKept_ = source == HostLookup::Source::Kept;
    if (source != HostLookup::Source::Asked) {
        connectFound();
        return;
    }
    lookupReady_ = new QSocketNotifier(lookup_->readyDescriptor(), QSocketNotifier::Read, this);
    connect(lookupReady_, &QSocketNotifier::activated, this, [this] { connectFound(); });
}

void PushChannel::connectFound()
{
    dropNotifier(lookupReady_);
    if (!lookup_)
        return;
    addresses_ = std::exchange(lookup_, nullptr)->addresses();
    nextAddress_ = 0;
    connectError_ = 0;
    if (addresses_.empty()) {
        lost(QStringLiteral("no address for ") + server_.host());
        return;
    }
    connectNext();
}

// The next address in turn; one refused at once hands over to the one
// after it at once.
void PushChannel::connectNext()
{
    while (nextAddress_ < addresses_.size()) {
        const HostLookup::Address& address = addresses_[nextAddress_++];
        const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            connectError_ = errno;
            continue;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) {
            connectMade(fd);
            return;
        }
        if (errno == EINPROGRESS) {
            // A silent address has its share of the time, not all of it:
            // the addresses after it are tried within the same wait.
            const auto left = qint64(addresses_.size() - nextAddress_ + 1);
            share_.start(timerMs(int(keepAliveSeconds_ * 1000 / left)));
            connecting_ = fd;
            connectReady_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(connectReady_, &QSocketNotifier::activated, this, [this] { connectChecked(false); });
            return;
        }
        connectError_ = errno;
        ::close(fd);
    }
    // No address took the connection. An answer kept from an earlier
    // attempt is asked for again at the next one: the name may have moved.
    if (answerWasKept_)
        HostLookup::forgetAnswer(server_.host().toStdString(), quint16(server_.port(1883)), SOCK_STREAM);
    lost(QString::fromLocal8Bit(std::strerror(connectError_ ? connectError_ : ECONNREFUSED)));
}

void PushChannel::connectChecked(bool shareUsedUp)
{
    share_.stop();
    dropNotifier(connectReady_);
    const int fd = std::exchange(connecting_, -1);
    if (fd < 0)
        return;
    int error = shareUsedUp ? ETIMEDOUT : 0;
    socklen_t length = sizeof error;
    if (!shareUsedUp && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0) {
        connectMade(fd);
        return;
    }
    connectError_ = error;
    ::close(fd);
    connectNext();
}

void PushChannel::connectMade(int fd)
{
    addresses_.clear();
    if (!socket_->setSocketDescriptor(fd)) {
        ::close(fd);
        lost(socket_->errorString());
        return;
    }
    // MQTT 3.1, which every broker takes; its client ids are at most 23
    // characters.
    QByteArray body = mqttString("MQIsdp");
    body.append(char(3));
    body.append(char(0x02)); // clean session: what is missed comes through the hello
    body.append(twoBytes(keepAliveSeconds_));
    body.append(mqttString(("vzp" + channelId_.toUtf8()).right(23)));
    send(kConnect, body);
    answer_.start();
}

// A lookup or connect under way is let go of.
void PushChannel::abandonConnect()
{
    dropNotifier(lookupReady_);
    lookup_.reset();
    dropNotifier(connectReady_);
    share_.stop();
    if (connecting_ >= 0)
        ::close(std::exchange(connecting_, -1));
    addresses_.clear();
}

void PushChannel::expectAnswer()
{
    if (!answer_.isActive())
        answer_.start();
}

void PushChannel::drop(const QString& why)
{
    lost(why);
    if (socket_)
        socket_->abort();
}

void PushChannel::lost(const QString& why)
{
    if (!running_ || retry_.isActive())
        return;
    abandonConnect();
    ping_.stop();
    hello_.stop();
    answer_.stop();
    if (subscribed_) {
        subscribed_ = false;
        emit subscribedChanged(false);
    }
    // A server that takes the connection and drops it at once is not tried
    // again at once for ever.
    if (connectedFor_.isValid() && DelayClock::clockMs(connectedFor_.elapsed()) >= kSteadyMs)
        retryWaits_.reset();
    connectedFor_.invalidate();
    const int waitMs = retryWaits_.next();
    if (waitMs >= kWatchNetworkAfterMs)
        watchNetwork();
    qCInfo(lcPlatform).noquote() << "push: connection to" << server_.toString() << "lost (" << why << "), again in"
                                 << waitMs << "ms";
    retry_.start(timerMs(waitMs));
}

void PushChannel::send(quint8 header, const QByteArray& body)
{
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray packet;
    packet.append(char(header));
    qsizetype length = body.size();
    do {
        quint8 byte = length % 128;
        length /= 128;
        if (length > 0)
            byte |= 0x80;
        packet.append(char(byte));
    } while (length > 0);
    socket_->write(packet + body);
}

void PushChannel::readPackets()
{
    buffer_.append(socket_->readAll());
    while (!buffer_.isEmpty()) {
        if (skipping_ > 0) {
            const qsizetype dropped = qsizetype(qMin<qint64>(skipping_, buffer_.size()));
            buffer_.remove(0, dropped);
            skipping_ -= dropped;
            continue;
        }
        qsizetype length = 0;
        int shift = 0;
        qsizetype at = 1;
        bool complete = false;
        while (at < buffer_.size() && at <= 4) {
            const quint8 byte = quint8(buffer_.at(at++));
            length |= qsizetype(byte & 0x7F) << shift;
            shift += 7;
            if (!(byte & 0x80)) {
                complete = true;
                break;
            }
        }
        if (!complete) {
            if (at > 4)
                drop(QStringLiteral("a packet whose length takes more than four bytes"));
            return;
        }
        const quint8 header = quint8(buffer_.at(0));
        if (!framable(header, length)) {
            drop(
                QStringLiteral("a packet of type %1 and %2 bytes, which no server sends").arg(header >> 4).arg(length));
            return;
        }
        if (length > kMaxPacket) {
            // Only its start is looked at; the rest is read past as it comes.
            const qsizetype head = qMin<qsizetype>(length, kOversizedHead);
            if (buffer_.size() < at + head)
                return;
            const QByteArray start = buffer_.mid(at, head);
            skipping_ = at + length;
            skipOversized(header, start, length);
            if (!socket_)
                return;
            continue;
        }
        if (buffer_.size() < at + length)
            return;
        const QByteArray body = buffer_.mid(at, length);
        buffer_.remove(0, at + length);
        handle(header, body);
        if (!socket_)
            return;
    }
}

void PushChannel::handle(quint8 header, const QByteArray& body)
{
    switch (header & 0xF0) {
    case kConnack:
        answer_.stop();
        if (body.at(1) != 0) {
            drop(QStringLiteral("the server refused the connection"));
            return;
        }
        connectedFor_.start();
        ping_.start();
        send(kSubscribe, twoBytes(1) + mqttString("push/" + channelId_.toUtf8()) + QByteArray(1, char(1)));
        return;
    case kSuback: {
        if (quint8(body.at(2)) > 1) {
            drop(QStringLiteral("the server refused the subscription"));
            return;
        }
        subscribed_ = true;
        emit subscribedChanged(true);
        const QJsonObject hello{{QStringLiteral("after"), lastSeen_}};
        send(kPublish,
             mqttString("push/hello/" + channelId_.toUtf8()) + QJsonDocument(hello).toJson(QJsonDocument::Compact));
        return;
    }
    case kPublish & 0xF0: {
        const int qos = (header >> 1) & 0x03;
        if (body.size() < 2)
            return;
        const int topicLength = readTwo(body, 0);
        qsizetype at = 2 + topicLength;
        if (body.size() < at + (qos > 0 ? 2 : 0))
            return;
        const QByteArray topic = body.mid(2, topicLength);
        if (qos > 0) {
            send(kPuback, body.mid(at, 2));
            at += 2;
        }
        handleMessage(topic, body.mid(at));
        return;
    }
    case kPingresp:
        answer_.stop();
        return;
    default:
        return; // acknowledgements: nothing to do
    }
}

// The server may not be listening yet (it reconnects too after a broker
// restart): the hello is said again until the backlog's end mark answers it.
void PushChannel::sayHello()
{
    const QJsonObject hello{{QStringLiteral("after"), lastSeen_}};
    send(kPublish,
         mqttString("push/hello/" + channelId_.toUtf8()) + QJsonDocument(hello).toJson(QJsonDocument::Compact));
    hello_.start(timerMs(helloMs_));
    helloMs_ = qMin(helloMs_ * 2, kMaxRetryMs);
}

void PushChannel::handleMessage(const QByteArray& topic, const QByteArray& message)
{
    if (topic != "push/" + channelId_.toUtf8())
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    const QJsonObject object = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcPlatform) << "push: a message that is no JSON object was dropped";
        return;
    }
    if (object.value(QStringLiteral("backlog")).toString() == u"end") {
        // A server that started over numbers from 1 again: what it has not
        // sent yet must not count as repeats.
        const std::optional<qint64> last = wholeNumber(object.value(QStringLiteral("last")));
        if (last && *last < lastSeen_) {
            lastSeen_ = *last;
            keepSeen();
        }
        hello_.stop();
        emit backlogEnded();
        return;
    }
    const std::optional<qint64> number = messageNumber(object.value(QStringLiteral("seq")));
    if (!number) {
        qCWarning(lcPlatform) << "push: a message without a believable number was dropped";
        return;
    }
    const QJsonValue payload = object.value(QStringLiteral("payload"));
    if (!payload.isObject() || !payload.toObject().value(QStringLiteral("aps")).isObject()) {
        qCWarning(lcPlatform) << "push: a malformed payload was dropped";
        take(*number); // a numbered message is not asked for again
        return;
    }
    if (*number <= lastSeen_)
        return; // sent again after a reconnection: handed on already
    take(*number);
    emit payloadReceived(payload.toObject().toVariantMap());
}

std::optional<qint64> PushChannel::messageNumber(const QJsonValue& seq) const
{
    const std::optional<qint64> number = wholeNumber(seq);
    if (!number || *number < 1 || *number > lastSeen_ + kFarthestAhead)
        return std::nullopt;
    return number;
}

// An oversized publish is acknowledged and its number taken, so that it is
// neither sent again on this connection nor after the next hello.
void PushChannel::skipOversized(quint8 header, const QByteArray& start, qsizetype length)
{
    const int qos = (header >> 1) & 0x03;
    if (start.size() < 2)
        return;
    const int topicLength = readTwo(start, 0);
    qsizetype at = 2 + topicLength;
    if (start.size() < at + (qos > 0 ? 2 : 0)) {
        qCWarning(lcPlatform) << "push: a message of" << length << "bytes was read past";
        return;
    }
    if (qos > 0) {
        send(kPuback, start.mid(at, 2));
        at += 2;
    }
    if (start.mid(2, topicLength) != "push/" + channelId_.toUtf8())
        return;
    const std::optional<qint64> number = messageNumber(leadingSeq(start.mid(at)));
    if (!number) {
        qCWarning(lcPlatform) << "push: a message of" << length << "bytes without a believable number was read past";
        return;
    }
    qCWarning(lcPlatform) << "push: a message of" << length << "bytes was read past, number" << *number;
    take(*number);
}

void PushChannel::take(qint64 number)
{
    if (number <= lastSeen_)
        return;
    lastSeen_ = number;
    keepSeen();
}

void PushChannel::keepSeen()
{
    if (!writeWholeFile(seenFile_, QByteArray::number(lastSeen_)))
        qCWarning(lcPlatform) << "push: cannot keep the last payload's number in" << seenFile_;
}

} // namespace plat
