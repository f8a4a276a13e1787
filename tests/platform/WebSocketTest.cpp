/*
 * Runs a client socket against a QWebSocketServer in the same process and checks that it sends
 * text while open and refuses before opening and after closing. Opening, delivery and closing are
 * asynchronous, so the test waits for the result of one step before it starts the next.
 */
#include "platform/net/WebSocket.h"
#include "tests/support/AppTest.h"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

class WebSocketTest : public testsupport::AppTest {};

TEST_F(WebSocketTest, TextFramesGoOutOnlyWhileOpen)
{
    plat::WebSocket socket;
    EXPECT_FALSE(socket.send(QStringLiteral("too early")));

    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    // Port 0 lets the system pick a free port; the client's address reads it back through
    // serverPort().
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QStringList arrived;
    QWebSocket* peer = nullptr;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        peer->setParent(&server); // the accepted socket is ours to free
        QObject::connect(peer, &QWebSocket::textMessageReceived, [&](const QString& text) { arrived << text; });
    });
    QStringList received;
    socket.setTextReceivedHandler([&](const QString& text) { received << text; });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
    // Both conditions are needed: the two ends learn of the connection separately, and peer is
    // dereferenced below.
    ASSERT_TRUE(testsupport::waitUntil([&] { return socket.isOpen() && peer; }));

    EXPECT_TRUE(socket.send(QStringLiteral("你好 😀")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !arrived.isEmpty(); }));
    EXPECT_EQ(arrived, QStringList{QStringLiteral("你好 😀")});
    peer->sendTextMessage(QStringLiteral("{\"action\":\"send\"}"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received.front(), QStringLiteral("{\"action\":\"send\"}"));

    socket.close();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !socket.isOpen(); }));
    EXPECT_FALSE(socket.send(QStringLiteral("after close")));
}
