#pragma once

#include "platform/net/HostLookup.h"
#include "platform/net/RetryWaits.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTcpSocket;

namespace plat {

// The connection of one push channel to its push server: an MQTT 3.1
// client (mqtt://host:port) subscribed to "push/<channel id>". After each
// subscription it says "hello" on "push/hello/<channel id>" with the number
// of the last payload it took, and the server sends everything it kept for
// the channel after that, then a mark that the backlog has ended (with the
// server's last number: a server that started over is followed). Until that
// mark comes, the hello is said again, less and less often.
//
// Every message is {"seq": n, "payload": {...}}; a payload is handed on once
// (numbers up to the last one taken are dropped as repeats, and that number
// is kept in `seenFile` across starts). A message that is not of that form
// is logged and dropped, and so is a number that is no whole number from 1
// to 2^53 or that lies more than a billion past the last one taken (a forged
// number would make every honest one after it a repeat).
//
// A message larger than a megabyte is read past, not kept: its number (from
// the first kilobytes, where the server writes it) counts as taken, so the
// server does not send it again after the next hello.
//
// The server's name is looked up as the chat connection's broker is
// (HostLookup: off the main thread, an answer kept a minute and asked again
// once none of its addresses took a connection), and its addresses are
// tried in turn, one socket each, each with its share of the keep-alive, so
// a silent first one does not keep the channel from the next.
//
// A server that stops answering is noticed: the connection, its CONNACK and
// each ping's answer are due within the keep-alive interval, and a silence
// that long drops the connection. So does a packet that cannot be framed (a
// length in more than four bytes, a control packet of the wrong length, a
// packet no server sends): whatever follows it is unreadable. A lying length
// that only swallows what comes after it is caught by the same silence, as
// the answers to the pings vanish into it. A lost connection is made again,
// waiting longer after each failure as the chat connection does (half a
// second, doubling, up to half a minute: with the server gone, one attempt
// each 30 s); a connection that held for a while and a change of network
// start the waits over, and a change of network tries at once.
//
// Main thread.
class PushChannel : public QObject {
    Q_OBJECT
public:
    PushChannel(const QUrl& server, const QString& channelId, const QString& seenFile, QObject* parent = nullptr);
    ~PushChannel() override;

    // The keep-alive interval told to the server (30 s unless set before
    // start()): pings go out twice in it, and an answer that takes longer
    // drops the connection.
    void setKeepAlive(int seconds);
    void start();
    void stop();

    bool isSubscribed() const { return subscribed_; }
    // Connects begun, for tests.
    int attempts() const { return attempts_; }

    QString channelId() const { return channelId_; }
    qint64 lastSeen() const { return lastSeen_; }

signals:
    void payloadReceived(const QVariantMap& payload);
    // The server has sent everything it kept when the channel said hello.
    void backlogEnded();
    void subscribedChanged(bool subscribed);

private:
    void connectNow();
    void connectFound();
    void connectNext();
    // The connect under way ended, or its share of the time did.
    void connectChecked(bool shareUsedUp);
    void connectMade(int fd);
    void abandonConnect();
    void lost(const QString& why);
    // Drops the connection at once; it is made again after the usual wait.
    void drop(const QString& why);
    void expectAnswer();
    void readPackets();
    void handle(quint8 header, const QByteArray& body);
    void handleMessage(const QByteArray& topic, const QByteArray& message);
    void skipOversized(quint8 header, const QByteArray& start, qsizetype length);
    // The message's number when it is one to believe.
    std::optional<qint64> messageNumber(const QJsonValue& seq) const;
    void take(qint64 number);
    void send(quint8 header, const QByteArray& body);
    void keepSeen();
    void sayHello();
    void watchNetwork();
    void networkChanged();

    QUrl server_;
    QString channelId_;
    QString seenFile_;
    QTcpSocket* socket_ = nullptr;
    // The connect under way before the socket has its connection: the
    // server's name being looked up, then the connect to each address.
    std::shared_ptr<HostLookup> lookup_;
    bool answerWasKept_ = false;
    QSocketNotifier* lookupReady_ = nullptr;
    std::vector<HostLookup::Address> addresses_;
    size_t nextAddress_ = 0;
    int connecting_ = -1;
    QSocketNotifier* connectReady_ = nullptr;
    QTimer share_;
    int connectError_ = 0;
    QByteArray buffer_;
    // Bytes of an oversized packet still to be read past.
    qint64 skipping_ = 0;
    QElapsedTimer connectedFor_;
    QTimer retry_;
    QTimer ping_;
    QTimer hello_;
    // Runs while an answer of the server is due: the connection, its
    // CONNACK, a ping's answer.
    QTimer answer_;
    int keepAliveSeconds_ = 30;
    RetryWaits retryWaits_;
    int attempts_ = 0;
    bool watchingNetwork_ = false;
    int helloMs_ = 2000;
    bool running_ = false;
    bool subscribed_ = false;
    qint64 lastSeen_ = 0;
};

} // namespace plat
