/*
 * Wraps a QWebSocket and passes its signals on to handlers the owner sets. open() returns before
 * the connection stands, so its outcome is learned from the handlers or isOpen().
 */
#include "platform/net/WebSocket.h"

#include "platform/foundation/FoundationLog.h"

#include <QWebSocket>

namespace plat {

WebSocket::WebSocket(QObject* parent)
    : QObject(parent)
    , socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    // The handler is looked up when the signal fires, so one set after construction still counts
    // and an unset one is skipped.
    connect(socket_, &QWebSocket::connected, this, [this] {
        if (opened_)
            opened_();
    });
    connect(socket_, &QWebSocket::disconnected, this, [this] {
        if (closed_)
            closed_();
    });
    connect(socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        if (received_)
            received_(text);
    });
}

WebSocket::~WebSocket() = default;

void WebSocket::open(const QUrl& url)
{
    socket_->open(url);
}

void WebSocket::close()
{
    socket_->close();
}

bool WebSocket::isOpen() const
{
    return socket_->state() == QAbstractSocket::ConnectedState;
}

bool WebSocket::send(const QString& text)
{
    if (!isOpen()) {
        qCInfo(lcPlatform) << "web socket not open: a frame of" << text.size() << "characters goes nowhere";
        return false;
    }
    // sendTextMessage() answers with a byte count, which is 0 for an empty text; that frame still
    // counts as sent.
    return socket_->sendTextMessage(text) > 0 || text.isEmpty();
}

} // namespace plat
