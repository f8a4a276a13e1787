#include "platform/push/PushChannel.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/WholeFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace plat {

namespace {

constexpr quint8 kConnect = 0x10;
constexpr quint8 kConnack = 0x20;
constexpr quint8 kPublish = 0x30;
constexpr quint8 kPuback = 0x40;
constexpr quint8 kSubscribe = 0x82;
constexpr quint8 kSuback = 0x90;
constexpr quint8 kPingreq = 0xC0;
constexpr quint8 kDisconnect = 0xE0;
constexpr int kKeepAliveSeconds = 30;
constexpr int kMaxRetryMs = 30000;
constexpr int kMaxPacket = 1024 * 1024;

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

} // namespace

PushChannel::PushChannel(const QUrl& server, const QString& channelId, const QString& seenFile, QObject* parent)
    : QObject(parent)
    , server_(server)
    , channelId_(channelId)
    , seenFile_(seenFile)
{
    QFile seen(seenFile_);
    if (seen.open(QIODevice::ReadOnly))
        lastSeen_ = qMax<qint64>(0, seen.read(32).trimmed().toLongLong());
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { connectNow(); });
    hello_.setSingleShot(true);
    connect(&hello_, &QTimer::timeout, this, [this] {
        if (subscribed_)
            sayHello();
    });
    ping_.setInterval(kKeepAliveSeconds * 1000 / 2);
    connect(&ping_, &QTimer::timeout, this, [this] { send(kPingreq, {}); });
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
    retry_.stop();
    ping_.stop();
    hello_.stop();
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
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    buffer_.clear();
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        // MQTT 3.1, which every broker takes; its client ids are at most 23
        // characters.
        QByteArray body = mqttString("MQIsdp");
        body.append(char(3));
        body.append(char(0x02)); // clean session: what is missed comes through the hello
        body.append(twoBytes(kKeepAliveSeconds));
        body.append(mqttString(("vzp" + channelId_.toUtf8()).right(23)));
        send(kConnect, body);
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { readPackets(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { lost(QStringLiteral("closed by the server")); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] { lost(socket_->errorString()); });
    socket_->connectToHost(server_.host(), quint16(server_.port(1883)));
}

void PushChannel::lost(const QString& why)
{
    if (!running_ || retry_.isActive())
        return;
    ping_.stop();
    hello_.stop();
    if (subscribed_) {
        subscribed_ = false;
        emit subscribedChanged(false);
    }
    qCInfo(lcPlatform).noquote() << "push: connection to" << server_.toString() << "lost (" << why << "), again in"
                                 << retryMs_ << "ms";
    retry_.start(retryMs_);
    retryMs_ = qMin(retryMs_ * 2, kMaxRetryMs);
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
            if (at > 4) {
                lost(QStringLiteral("a malformed packet"));
                socket_->abort();
            }
            return;
        }
        if (length > kMaxPacket) {
            qCWarning(lcPlatform) << "push: a packet of" << length << "bytes; connection dropped";
            socket_->abort();
            return;
        }
        if (buffer_.size() < at + length)
            return;
        const quint8 header = quint8(buffer_.at(0));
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
        if (body.size() != 2 || body.at(1) != 0) {
            lost(QStringLiteral("the server refused the connection"));
            socket_->abort();
            return;
        }
        retryMs_ = 500;
        ping_.start();
        send(kSubscribe, twoBytes(1) + mqttString("push/" + channelId_.toUtf8()) + QByteArray(1, char(1)));
        return;
    case kSuback: {
        if (body.size() < 3 || quint8(body.at(2)) > 1) {
            qCWarning(lcPlatform) << "push: subscription refused";
            socket_->abort();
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
    default:
        return; // PINGRESP and the rest: nothing to do
    }
}

// The server may not be listening yet (it reconnects too after a broker
// restart): the hello is said again until the backlog's end mark answers it.
void PushChannel::sayHello()
{
    const QJsonObject hello{{QStringLiteral("after"), lastSeen_}};
    send(kPublish,
         mqttString("push/hello/" + channelId_.toUtf8()) + QJsonDocument(hello).toJson(QJsonDocument::Compact));
    hello_.start(helloMs_);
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
        const QJsonValue last = object.value(QStringLiteral("last"));
        if (last.isDouble() && qint64(last.toDouble()) < lastSeen_) {
            lastSeen_ = qMax<qint64>(0, qint64(last.toDouble()));
            keepSeen();
        }
        hello_.stop();
        emit backlogEnded();
        return;
    }
    const QJsonValue seq = object.value(QStringLiteral("seq"));
    const QJsonValue payload = object.value(QStringLiteral("payload"));
    if (!seq.isDouble() || seq.toDouble() < 1 || !payload.isObject()
        || !payload.toObject().value(QStringLiteral("aps")).isObject()) {
        qCWarning(lcPlatform) << "push: a malformed payload was dropped";
        // A numbered message is not asked for again.
        if (seq.isDouble() && qint64(seq.toDouble()) > lastSeen_) {
            lastSeen_ = qint64(seq.toDouble());
            keepSeen();
        }
        return;
    }
    const qint64 number = qint64(seq.toDouble());
    if (number <= lastSeen_)
        return; // sent again after a reconnection: handed on already
    lastSeen_ = number;
    keepSeen();
    emit payloadReceived(payload.toObject().toVariantMap());
}

void PushChannel::keepSeen()
{
    if (!writeWholeFile(seenFile_, QByteArray::number(lastSeen_)))
        qCWarning(lcPlatform) << "push: cannot keep the last payload's number in" << seenFile_;
}

} // namespace plat
