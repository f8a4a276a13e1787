#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QWebSocket;

namespace plat {

// One web-socket connection that carries text frames, on QtWebSockets.
// Opening is asynchronous; a frame sent while the socket is not open goes
// nowhere (a log line, and send() answers false). Lives on the main thread;
// its handlers run there.
class WebSocket : public QObject {
    Q_OBJECT
public:
    explicit WebSocket(QObject* parent = nullptr);
    ~WebSocket() override;

    void open(const QUrl& url);
    void close();
    bool isOpen() const;

    // Answers whether the frame went out on an open socket.
    bool send(const QString& text);

    void setOpenedHandler(std::function<void()> handler) { opened_ = std::move(handler); }
    void setClosedHandler(std::function<void()> handler) { closed_ = std::move(handler); }
    void setTextReceivedHandler(std::function<void(const QString&)> handler) { received_ = std::move(handler); }

private:
    QWebSocket* socket_;
    std::function<void()> opened_;
    std::function<void()> closed_;
    std::function<void(const QString&)> received_;
};

} // namespace plat
