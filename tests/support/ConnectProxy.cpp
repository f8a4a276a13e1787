/*
 * Scripts a proxy's side of CONNECT on threads of its own. One thread accepts clients and gives
 * each a thread that reads the request head, records its first line, then relays to the target
 * port or streams an answer meant to outlast the client's patience. The constructor sets the
 * target, mode and time limit before the first thread starts, so the threads read them without a
 * lock; the request lines are shared under the mutex, the counters and the stop flag as atomics.
 * Polls are cut into 50 ms slices so that they notice the stop flag, which the destructor sets
 * before it joins.
 */
#include "tests/support/ConnectProxy.h"

#include <QMutex>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or `stop` is set; false on stop or
// on an error of the socket.
bool readyFor(int fd, short events, const std::atomic<bool>& stop)
{
    while (!stop) {
        pollfd one{fd, events, 0};
        const int n = ::poll(&one, 1, 50);
        // A hang-up alone counts as readable, so the caller's recv gets to see the end; for a
        // writer it means failure.
        if (n > 0)
            return (one.revents & events) != 0 || (one.revents & POLLHUP && events == POLLIN);
        if (n < 0 && errno != EINTR)
            return false;
    }
    return false;
}

// Sends the whole buffer, however many sends that takes. An empty one succeeds at once, without a
// poll.
bool writeAll(int fd, const char* data, size_t size, const std::atomic<bool>& stop)
{
    while (size > 0) {
        if (!readyFor(fd, POLLOUT, stop))
            return false;
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE and end the whole test
        // process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

int connectToLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

struct ConnectProxy::Impl {
    quint16 target = 0;
    Mode mode = Mode::Tunnel;
    int endlessForMs = 0;
    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> stop = false;
    std::thread acceptor;
    std::vector<std::thread> connections; // acceptor's thread only, then the destructor's
    mutable QMutex mutex;
    QList<QByteArray> requestLines; // under mutex
    std::atomic<int> ended = 0;
    std::atomic<qint64> refused = 0;

    void accept()
    {
        while (readyFor(listener, POLLIN, stop)) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                connections.emplace_back([this, fd] {
                    // serve() returns from many places and never closes the socket: that is done
                    // here, before the count goes up.
                    serve(fd);
                    ::close(fd);
                    ++ended;
                });
        }
    }

    void serve(int fd)
    {
        QByteArray head;
        char buffer[16384];
        // The head may come in several reads. The search covers all of it so far, so a blank line
        // split between two reads is still found.
        while (!head.contains("\r\n\r\n")) {
            if (!readyFor(fd, POLLIN, stop))
                return;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            head.append(buffer, qsizetype(n));
        }
        {
            QMutexLocker lock(&mutex);
            // Recorded before any answer is written, so a client that has its answer also finds
            // its line in the list.
            requestLines.append(head.left(head.indexOf("\r\n")));
        }
        // Bytes sent right behind the head belong to the tunnel: in "CONNECT a:443 HTTP/1.1", a
        // blank line and "XY", the head's end is found at 22 and mid(26) passes on "XY".
        if (mode == Mode::Tunnel)
            tunnel(fd, head.mid(head.indexOf("\r\n\r\n") + 4));
        else
            refuse(fd);
    }

    void tunnel(int fd, const QByteArray& early)
    {
        const int server = connectToLoopback(target);
        if (server < 0) {
            const QByteArray bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
            writeAll(fd, bad.constData(), size_t(bad.size()), stop);
            return;
        }
        const QByteArray established = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (writeAll(fd, established.constData(), size_t(established.size()), stop)
            && writeAll(server, early.constData(), size_t(early.size()), stop)) {
            char buffer[65536];
            while (!stop) {
                pollfd both[2] = {{fd, POLLIN, 0}, {server, POLLIN, 0}};
                const int n = ::poll(both, 2, 50);
                if (n < 0 && errno != EINTR)
                    break;
                bool open = true;
                for (int i = 0; i < 2 && open; ++i) {
                    // After an interrupted poll both revents are still 0, so the round reads
                    // nothing.
                    if (!both[i].revents)
                        continue;
                    const ssize_t got = ::recv(both[i].fd, buffer, sizeof buffer, 0);
                    // An end or error on either side closes the tunnel in both directions.
                    open = got > 0 && writeAll(both[1 - i].fd, buffer, size_t(got), stop);
                }
                if (!open)
                    break;
            }
        }
        ::close(server);
    }

    void refuse(int fd)
    {
        if (mode == Mode::EndlessHead)
            return endlessHead(fd);
        const bool chunked = mode == Mode::RefuseWithEndlessChunks;
        const QByteArray head =
            "HTTP/1.1 407 Proxy Authentication Required\r\n"
            "Proxy-Authenticate: Basic realm=\"school\"\r\n"
            + QByteArray(chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: 1000000000000\r\n") + "\r\n";
        if (!writeAll(fd, head.constData(), size_t(head.size()), stop))
            return;
        // A chunk is 0x4000 bytes of data, with its size in hex before it: 16392 bytes with the
        // framing, which the count includes.
        const QByteArray piece = chunked ? "4000\r\n" + QByteArray(0x4000, 'x') + "\r\n" : QByteArray(0x4000, 'x');
        const auto until = Clock::now() + std::chrono::milliseconds(endlessForMs);
        while (Clock::now() < until && writeAll(fd, piece.constData(), size_t(piece.size()), stop))
            refused += piece.size();
    }

    // The tunnel's head, then header lines without end.
    void endlessHead(int fd)
    {
        // One line end only: the blank line that would finish the head never follows.
        const QByteArray first = "HTTP/1.1 200 Connection established\r\n";
        if (!writeAll(fd, first.constData(), size_t(first.size()), stop))
            return;
        QByteArray lines;
        // Whole lines of 11 bytes, so 1490 of them, 16390 bytes.
        while (lines.size() < 0x4000)
            lines += "X-Wait: 1\r\n";
        const auto until = Clock::now() + std::chrono::milliseconds(endlessForMs);
        while (Clock::now() < until && writeAll(fd, lines.constData(), size_t(lines.size()), stop))
            refused += lines.size();
    }
};

ConnectProxy::ConnectProxy(quint16 targetPort, Mode mode, int endlessForMs) : d(std::make_unique<Impl>())
{
    d->target = targetPort;
    d->mode = mode;
    d->endlessForMs = endlessForMs;
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(d->listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(d->listener, 64);
    ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Bound with port 0, the socket got a free port from the system, read back by getsockname.
    d->port = ntohs(address.sin_port);
    d->acceptor = std::thread([this] { d->accept(); });
}

ConnectProxy::~ConnectProxy()
{
    d->stop = true;
    // The acceptor goes first: it alone adds to the connections, so the list is final once it has
    // ended.
    d->acceptor.join();
    for (std::thread& connection : d->connections)
        connection.join();
    ::close(d->listener);
}

QByteArray ConnectProxy::address() const
{
    return "http://127.0.0.1:" + QByteArray::number(d->port);
}

QList<QByteArray> ConnectProxy::requestLines() const
{
    QMutexLocker lock(&d->mutex);
    return QList<QByteArray>(d->requestLines.cbegin(), d->requestLines.cend());
}

int ConnectProxy::connectionsEnded() const
{
    return d->ended;
}

qint64 ConnectProxy::refusalBytes() const
{
    return d->refused;
}

} // namespace testsupport
