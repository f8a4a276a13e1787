/*
 * Wraps an mqtt::Client in Qt types and drives its network loop on a thread. Calls go down to
 * mosq_ with text turned into bytes; events come back through the callbacks set in the
 * constructor, which forward them to delegate_. A successful connect() or reconnect() starts the
 * thread, and disconnect() or destruction stops it. The thread shares ownership of mosq_ and of
 * its stop flag, because a stop made from one of its own callbacks cannot join it and lets it
 * finish alone.
 */
#include "imkit/MosquittoClient.h"

#include <future>

#include "imkit/ImkitLog.h"
#include "imkit/mqtt/Client.h"

#include <chrono>
#include <optional>
#include <pthread.h>

namespace {

// Null and empty differ: a null QString becomes nullopt, so the credential counts as not set,
// while "" becomes a present, empty string.
std::optional<std::string> optionalText(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    return text.toStdString();
}

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

} // namespace

MosquittoClient::MosquittoClient(const QString& clientId)
    : mosq_(std::make_shared<mqtt::Client>(clientId.toStdString(), true))
{
    auto callbacks = std::make_shared<mqtt::Callbacks>();
    // Each callback loads the delegate once into a local, so the null check and the call see the
    // same pointer even if setDelegate() swaps it in between.
    callbacks->connect = [this](int code) {
        if (auto* d = delegate_.load())
            d->didConnect(code);
    };
    callbacks->disconnect = [this](int code) {
        if (auto* d = delegate_.load())
            d->didDisconnect(code);
    };
    callbacks->publish = [this](int mid) {
        if (auto* d = delegate_.load())
            d->didPublish(static_cast<uint64_t>(mid));
    };
    callbacks->messages = [this](const std::vector<std::shared_ptr<const mqtt::Message>>& messages) {
        auto* d = delegate_.load();
        if (!d)
            return;
        QList<MosquittoClientDelegate::Received> received;
        received.reserve(static_cast<qsizetype>(messages.size()));
        for (const auto& message : messages) {
            MosquittoClientDelegate::Received one;
            one.payload = QByteArray(reinterpret_cast<const char*>(message->payload),
                                     static_cast<qsizetype>(message->payloadLength));
            one.topic = QString::fromUtf8(message->topic);
            one.qos = message->qos;
            one.mid = message->mid;
            one.connection = message->connection;
            received.append(std::move(one));
        }
        d->didReceiveMessages(received);
    };
    callbacks->subscribe = [this](int mid, const std::vector<int>& granted) {
        if (auto* d = delegate_.load())
            d->didSubscribe(static_cast<uint64_t>(mid), QList<int>(granted.begin(), granted.end()));
    };
    callbacks->unsubscribe = [this](int mid) {
        if (auto* d = delegate_.load())
            d->didUnsubscribe(static_cast<uint64_t>(mid));
    };
    callbacks->log = [this](mqtt::LogLevel level, const char* line) {
        const QString text = QString::fromUtf8(line);
        if (level != mqtt::LogLevel::Debug)
            qCWarning(lcImkit, "%s", qUtf8Printable(text.trimmed()));
        if (auto* d = delegate_.load())
            d->didSeeLog(text);
    };
    mosq_->setCallbacks(std::move(callbacks));
}

MosquittoClient::~MosquittoClient()
{
    // The callbacks capture this, so they are taken off first: the thread's closing loop(0) could
    // otherwise still report into a client being destroyed.
    mosq_->setCallbacks(nullptr);
    stopThread();
}

void MosquittoClient::setDelegate(MosquittoClientDelegate* delegate)
{
    // The null goes in before the wait: callbacks starting later find no delegate, and one that
    // had already loaded the old pointer finishes before this returns.
    delegate_.store(delegate);
    if (!delegate)
        mosq_->waitForCallbacks();
}

void MosquittoClient::setCleanSession(bool cleanSession)
{
    cleanSession_ = cleanSession;
    mosq_->setCleanSession(cleanSession);
}

void MosquittoClient::setProtocolName(const QByteArray& name)
{
    mosq_->setProtocolName(name.toStdString());
}

int32_t MosquittoClient::connectToHost(const QString& host)
{
    host_ = host;
    return connect();
}

int32_t MosquittoClient::connect()
{
    // A host with a character above 0x7F is refused here, before the library is asked to connect,
    // and no thread starts.
    if (!isAscii(host_))
        return mqtt::InvalidArguments;
    mosq_->setCredentials(optionalText(username_), optionalText(password_));
    const int rc = mosq_->connect(host_.toStdString(), port_, keepAlive_);
    if (rc != mqtt::Success)
        return rc;
    startThread();
    return mqtt::Success;
}

int32_t MosquittoClient::reconnect()
{
    mosq_->setCredentials(optionalText(username_), optionalText(password_));
    const int rc = mosq_->reconnect();
    if (rc != mqtt::Success)
        return rc;
    startThread();
    return mqtt::Success;
}

void MosquittoClient::disconnect()
{
    // The DISCONNECT is issued before the stop, as the thread's last step still sends what is
    // queued.
    mosq_->disconnect();
    stopThread();
}

int32_t MosquittoClient::publishData(const QByteArray& payload, const QString& topic, int32_t qos, bool retain)
{
    int32_t code = 0;
    const int32_t mid = publishData(payload, topic, qos, retain, &code);
    // Narrower than the overload below: a QoS 1 message kept while offline answers 0 here,
    // although the client still holds it for sending.
    return code == mqtt::Success ? mid : 0;
}

int32_t MosquittoClient::publishData(const QByteArray& payload, const QString& topic, int32_t qos, bool retain,
                                     int32_t* code)
{
    int mid = 0;
    const QByteArray topicBytes = topic.toUtf8();
    const int rc = mosq_->publish(std::string_view(topicBytes.constData(), static_cast<size_t>(topicBytes.size())),
                                  reinterpret_cast<const uint8_t*>(payload.constData()),
                                  static_cast<size_t>(payload.size()), qos, retain, &mid);
    if (code)
        *code = rc;
    // With the connection down, a QoS 1 message answers its id together with the NoConnection
    // code, while a QoS 0 one answers 0. A nonzero id alone therefore doesn't prove the message
    // was written; the code tells.
    const bool kept = rc == mqtt::Success || (rc == mqtt::NoConnection && qos > 0);
    return kept ? mid : 0;
}

MosquittoClient::Fate MosquittoClient::fateOf(uint64_t messageId) const
{
    // An id no longer listed by the message flow reads as acknowledged, so the answer means
    // something only for an id that publishData() returned.
    switch (mosq_->messages().progressOf(static_cast<uint16_t>(messageId))) {
    case mqtt::MessageFlow::Progress::NotListed:
        return Fate::Acknowledged;
    case mqtt::MessageFlow::Progress::Written:
        return Fate::MayHaveArrived;
    case mqtt::MessageFlow::Progress::NeverWritten:
        break;
    }
    return Fate::NeverSent;
}

int32_t MosquittoClient::loop()
{
    return mosq_->loop(keepAlive_);
}

void MosquittoClient::startThread()
{
    if (thread_.joinable())
        return;
    // Each thread gets a flag of its own: resetting a shared one would revive an earlier thread
    // that was detached and has not finished yet.
    stopping_ = std::make_shared<std::atomic<bool>>(false);
    // The thread waits until thread_ holds it: a callback of its first step
    // (a CONNACK answered by disconnect()) must find it there, or the stop
    // would miss the thread and leave it running.
    std::promise<void> assigned;
    std::shared_future<void> held = assigned.get_future().share();
    // The thread shares the library client, so it can finish its last step
    // even when it was told to stop from inside one of its own callbacks.
    thread_ = std::thread([client = mosq_, stopping = stopping_, held] {
        pthread_setname_np(pthread_self(), "kit.mqtt"); // seen by name in a profile or /proc
        held.wait();
        while (!stopping->load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            // Checked again after the sleep, so that a stop made during it does not lead into
            // another wait in loop().
            if (stopping->load())
                break;
            client->loop(client->keepAlive());
        }
        // A packet queued from a callback just before the stop (a DISCONNECT
        // among them) still goes out.
        client->loop(0);
    });
    assigned.set_value();
}

void MosquittoClient::stopThread()
{
    if (!thread_.joinable())
        return;
    // The flag is set before the wake-up; woken first, the thread could find it still false and go
    // back to waiting.
    stopping_->store(true);
    mosq_->interruptWait();
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

void MosquittoClient::setDeferredAcknowledgement(bool deferred)
{
    mosq_->setDeferredAcknowledgement(deferred);
}

void MosquittoClient::acknowledge(uint16_t mid, uint64_t connection)
{
    mosq_->acknowledge(mid, connection);
}

void MosquittoClient::acknowledge(const QList<MosquittoClientDelegate::Received>& messages)
{
    std::vector<uint16_t> mids;
    uint64_t connection = 0;
    for (const MosquittoClientDelegate::Received& message : messages) {
        if (message.qos != 1)
            continue;
        // A batch comes from one connection; should it not, each part goes
        // to its own.
        if (!mids.empty() && message.connection != connection) {
            mosq_->acknowledge(mids, connection);
            mids.clear();
        }
        // Messages 4 and 5 from connection 1 followed by 6 from connection 2 give two calls: {4,
        // 5} for connection 1, then {6} for connection 2 after the loop.
        connection = message.connection;
        mids.push_back(message.mid);
    }
    if (!mids.empty())
        mosq_->acknowledge(mids, connection);
}

void MosquittoClient::subscribe(const QString& topic)
{
    subscribeWithQos(topic, 1);
}

void MosquittoClient::subscribeWithQos(const QString& topic, int32_t qos)
{
    // bytes has to outlive the string_view, which only points into it. No message id is handed
    // back to the caller.
    const QByteArray bytes = topic.toUtf8();
    mosq_->subscribe(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), qos, nullptr);
}

void MosquittoClient::unsubscribe(const QString& topic)
{
    const QByteArray bytes = topic.toUtf8();
    mosq_->unsubscribe(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), nullptr);
}

void MosquittoClient::setMessageRetry(unsigned seconds)
{
    messageRetry_ = seconds;
}

void MosquittoClient::setLogPriorities(int32_t, int32_t) {}

QString MosquittoClient::version()
{
    // A fixed "1.3.1", not asked of the library.
    return QStringLiteral("%1.%2.%3").arg(1).arg(3).arg(1);
}

void MosquittoClient::destroy() {}
