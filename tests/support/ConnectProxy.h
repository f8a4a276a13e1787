#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <memory>

namespace testsupport {

// An HTTP proxy on loopback, on a free port and on threads of its own (so a
// client whose thread it holds up cannot hold it up in turn), that answers
// CONNECT as a test scripts it: it opens the tunnel to a loopback port
// whatever host the request names, or it refuses with a 407 whose body
// never ends, announced by a length or in chunks, or it opens the tunnel
// with a head that never ends. An endless body goes out
// as fast as the client takes it, for at most `endlessForMs`, then the
// connection closes: a client frozen in it is not frozen for ever.
class ConnectProxy {
public:
    enum class Mode { Tunnel, RefuseWithEndlessBody, RefuseWithEndlessChunks, EndlessHead };

    explicit ConnectProxy(quint16 targetPort, Mode mode = Mode::Tunnel, int endlessForMs = 20000);
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    QByteArray address() const; // "http://127.0.0.1:PORT"
    // The request lines it was sent ("CONNECT host:443 HTTP/1.1"), in order.
    QList<QByteArray> requestLines() const;
    // Connections that ended, whichever side closed them.
    int connectionsEnded() const;
    // Bytes of refusal bodies written so far.
    qint64 refusalBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
