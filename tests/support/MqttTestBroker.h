#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testsupport {

// A small MQTT 3.1 broker on 127.0.0.1 with a free port, on a thread of its
// own, for tests of the kit's client. It accepts a CONNECT with the protocol
// name "ZUZ" (or "MQIsdp") and answers like a broker (CONNACK, PUBACK,
// PUBREC, PUBCOMP, PINGRESP, SUBACK, UNSUBACK, and a DISCONNECT with the
// end of the connection) unless told otherwise; it
// records every packet it reads and can send any bytes a test crafts. It
// routes nothing unless asked (setRouting()): delivering to the client is
// otherwise the test's job (send()).
class MqttTestBroker {
public:
    struct Packet {
        int connection = 0; // 0 for the first accepted connection, then 1, ...
        quint8 header = 0;  // the first byte, flags included
        QByteArray body;    // everything after the remaining length

        quint8 type() const { return header & 0xF0; }
        int qos() const { return (header >> 1) & 0x03; }
        bool dup() const { return header & 0x08; }
        // The message id of an acknowledgement, or of a PUBLISH with QoS > 0.
        quint16 messageId() const;
        QByteArray topic() const;   // PUBLISH
        QByteArray payload() const; // PUBLISH
    };

    MqttTestBroker();
    ~MqttTestBroker();
    MqttTestBroker(const MqttTestBroker&) = delete;
    MqttTestBroker& operator=(const MqttTestBroker&) = delete;

    quint16 port() const { return port_; }

    // Return code of the CONNACK (0 accepts).
    void setConnackCode(int code);
    // Leaves a CONNECT unanswered while false.
    void setAnswerConnect(bool answer);
    // Leaves QoS 1 PUBLISH packets unacknowledged while true.
    void setHoldPubacks(bool hold);
    // Answers nothing at all while true.
    void setSilent(bool silent);
    // While true, a person-to-person PUBLISH ("u/m/<to>/<from>") that the
    // broker accepts (acknowledges, or QoS 0) is passed on with QoS 1 to the
    // newest open connection whose CONNECT carried the client id <to>, as a
    // broker does for the kit's peers. Held PUBLISH packets count as lost in
    // flight and are not passed on; group topics are not routed.
    void setRouting(bool routing);

    // Writes `bytes` as they are to the newest connection.
    void send(const QByteArray& bytes);
    // Ends the newest connection from the broker's side.
    void closeConnection();
    // Ends the newest connection of that client id.
    void closeConnection(const QByteArray& clientId);

    QList<Packet> packets() const;
    QList<Packet> packets(quint8 type) const;
    QList<Packet> packets(quint8 type, int connection) const;
    // Every byte read on one connection, as it came.
    QByteArray rawBytes(int connection) const;
    int connectionCount() const;
    // True once the connection has ended (end of stream from the client, or closeConnection()).
    bool isClosed(int connection) const;

    // A packet on the wire: first byte, remaining length, body.
    static QByteArray frame(quint8 header, const QByteArray& body);
    static QByteArray publish(const QByteArray& topic, const QByteArray& payload, int qos, quint16 mid = 0,
                              bool dup = false);
    static QByteArray withMessageId(quint8 header, quint16 mid);

private:
    struct Connection;

    void run();
    void acceptOne();
    void readFrom(Connection& connection);
    void handle(Connection& connection, quint8 header, const QByteArray& body);
    void reply(Connection& connection, const QByteArray& bytes);
    void route(const Packet& packet);
    Connection* newest() const;

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> connections_;
    QList<Packet> packets_;
    int connackCode_ = 0;
    bool answerConnect_ = true;
    bool holdPubacks_ = false;
    bool silent_ = false;
    bool routing_ = false;
    quint16 routedMid_ = 0;
};

// The Debian mosquitto broker, started on a free loopback port with its own
// configuration and ended with the object.
class MosquittoProcess {
public:
    // The broker's path, or an empty text when it is not installed.
    static QString executable();

    MosquittoProcess();
    ~MosquittoProcess();

    // Lines added to its configuration (before start()).
    void setExtraConfiguration(const QString& lines) { extraConfiguration_ = lines; }
    // Starts it and waits until it accepts connections.
    bool start(QString* error);
    quint16 port() const { return port_; }

private:
    bool launch(const QString& program, const QString& config);
    bool running();
    bool ended(int ms);
    void stop();

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    quint16 port_ = 0;
    QString extraConfiguration_;
};

} // namespace testsupport
