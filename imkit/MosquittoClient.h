#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace mqtt {
class Client;
}

// What a MosquittoClient reports. Calls come on the client's network thread,
// or on the thread whose own call caused them (a publish or a DISCONNECT
// written at once), one at a time.
class MosquittoClientDelegate {
public:
    virtual ~MosquittoClientDelegate() = default;

    // The CONNACK's return code (0 accepted); a refusal is followed by
    // didDisconnect with 5 (codes 1 to 5) or 2 (anything above).
    virtual void didConnect(int32_t code) = 0;
    // 0 after the client's own DISCONNECT, 1 when the keep-alive expired,
    // otherwise the library's error code.
    virtual void didDisconnect(int32_t code) = 0;
    // A QoS 1 or 2 message was acknowledged, or a QoS 0 one written.
    virtual void didPublish(uint64_t messageId) = 0;
    // `payload` wraps the client's own buffer and is valid only until the
    // call returns; a receiver that keeps it copies it.
    virtual void didReceiveMessage(const QByteArray& payload, const QString& topic) = 0;

    // One received message as a batch hands it on: its own copy of the
    // payload, and what acknowledge() needs for a QoS 1 one.
    struct Received {
        QByteArray payload;
        QString topic;
        int qos = 0;
        uint16_t mid = 0;
        uint64_t connection = 0;
    };
    // The messages read in one network step, in order. By default each goes
    // to didReceiveMessage.
    virtual void didReceiveMessages(const QList<Received>& messages)
    {
        for (const Received& message : messages)
            didReceiveMessage(message.payload, message.topic);
    }

    virtual void didSubscribe(uint64_t messageId, const QList<int>& grantedQos) {}
    virtual void didUnsubscribe(uint64_t messageId) {}
    // One line of the library's log; must not call back into the client.
    virtual void didSeeLog(const QString& text) {}
};

// The kit's MQTT client: one connection to the broker with the "ZUZ"
// CONNECT, its network loop on a thread of its own, QoS 1 publishing with
// re-sending after a reconnection. The connection manager decides every
// connect and reconnect; the client never reconnects by itself.
class MosquittoClient {
public:
    // initWithClientId: host none, port 1883, keep-alive 600, clean session.
    explicit MosquittoClient(const QString& clientId);
    // Clears the delegate, stops the network thread and closes the connection.
    ~MosquittoClient();
    MosquittoClient(const MosquittoClient&) = delete;
    MosquittoClient& operator=(const MosquittoClient&) = delete;

    // Stores the host, then connect().
    int32_t connectToHost(const QString& host);
    // Connects with the host, port, keep-alive and credentials; on success
    // starts the network thread and answers 0, otherwise the library's code.
    int32_t connect();
    // The same connection again, replacing (and closing) the earlier socket;
    // the CONNECT carries the user name and password set now.
    int32_t reconnect();
    // Sends DISCONNECT, then stops the network thread.
    void disconnect();
    // The message id, or 0 when the library refused or could not send.
    int32_t publishData(const QByteArray& payload, const QString& topic, int32_t qos, bool retain);
    // The same, except that a QoS 1 or 2 message that could not be written
    // because the connection is down (or dropped under the write) also
    // answers its message id: the client keeps it and sends it after the
    // next reconnection. `code` gets the library's result (4 for such a kept
    // message).
    int32_t publishData(const QByteArray& payload, const QString& topic, int32_t qos, bool retain, int32_t* code);
    // What became of a QoS 1 message that publishData answered with its id,
    // once disconnected: acknowledged by the broker, written whole to a
    // connection at least once (the broker may have it), or never written.
    enum class Fate { Acknowledged, MayHaveArrived, NeverSent };
    Fate fateOf(uint64_t messageId) const;
    // One network step: waits at most keepAlive() milliseconds.
    int32_t loop();
    void startThread();
    // Stops the network thread cooperatively: it is woken through its socket
    // pair and joined, so it ends between two steps with no lock held.
    void stopThread();

    // See mqtt::Client: with deferred acknowledgement a QoS 1 message is
    // acknowledged only by acknowledge(), once its receiver has kept it.
    void setDeferredAcknowledgement(bool deferred);
    void acknowledge(uint16_t mid, uint64_t connection);
    // The QoS 1 ones among messages handed by didReceiveMessages, their
    // PUBACKs written together.
    void acknowledge(const QList<MosquittoClientDelegate::Received>& messages);

    void subscribe(const QString& topic);
    void subscribeWithQos(const QString& topic, int32_t qos);
    void unsubscribe(const QString& topic);
    // Kept for callers of the library's interface: messages are re-sent only
    // after a reconnection, so the interval is stored and never read.
    void setMessageRetry(unsigned seconds);
    void setLogPriorities(int32_t priorities, int32_t destinations);
    static QString version();
    static void destroy();

    QString host() const { return host_; }
    void setHost(const QString& host) { host_ = host; }
    uint16_t port() const { return port_; }
    void setPort(uint16_t port) { port_ = port; }
    // A null text means "not set": nothing goes into the CONNECT.
    QString username() const { return username_; }
    void setUsername(const QString& username) { username_ = username; }
    QString password() const { return password_; }
    void setPassword(const QString& password) { password_ = password; }
    uint16_t keepAlive() const { return keepAlive_; }
    void setKeepAlive(uint16_t seconds) { keepAlive_ = seconds; }
    bool cleanSession() const { return cleanSession_; }
    void setCleanSession(bool cleanSession);
    MosquittoClientDelegate* delegate() const { return delegate_.load(); }
    // Not owned. Clearing it waits until a running callback has returned.
    void setDelegate(MosquittoClientDelegate* delegate);

    // The CONNECT's protocol name, "ZUZ" for the kit's broker; a standard
    // MQTT 3.1 broker expects "MQIsdp".
    void setProtocolName(const QByteArray& name);

private:
    std::shared_ptr<mqtt::Client> mosq_;
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> stopping_;

    QString host_;
    uint16_t port_ = 1883;
    uint16_t keepAlive_ = 600;
    bool cleanSession_ = true;
    QString username_;
    QString password_;
    unsigned messageRetry_ = 20;
    std::atomic<MosquittoClientDelegate*> delegate_{nullptr};
};
