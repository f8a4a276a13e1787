#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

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
// is logged and dropped. A lost connection is made again, waiting longer
// after each failure (half a second, doubling, up to half a minute).
//
// Main thread.
class PushChannel : public QObject {
    Q_OBJECT
public:
    PushChannel(const QUrl& server, const QString& channelId, const QString& seenFile, QObject* parent = nullptr);
    ~PushChannel() override;

    void start();
    void stop();

    bool isSubscribed() const { return subscribed_; }
    QString channelId() const { return channelId_; }
    qint64 lastSeen() const { return lastSeen_; }

signals:
    void payloadReceived(const QVariantMap& payload);
    // The server has sent everything it kept when the channel said hello.
    void backlogEnded();
    void subscribedChanged(bool subscribed);

private:
    void connectNow();
    void lost(const QString& why);
    void readPackets();
    void handle(quint8 header, const QByteArray& body);
    void handleMessage(const QByteArray& topic, const QByteArray& message);
    void send(quint8 header, const QByteArray& body);
    void keepSeen();
    void sayHello();

    QUrl server_;
    QString channelId_;
    QString seenFile_;
    QTcpSocket* socket_ = nullptr;
    QByteArray buffer_;
    QTimer retry_;
    QTimer ping_;
    QTimer hello_;
    int retryMs_ = 500;
    int helloMs_ = 2000;
    bool running_ = false;
    bool subscribed_ = false;
    qint64 lastSeen_ = 0;
};

} // namespace plat
