/*
 * Wraps the POSIX and Linux socket calls behind the client's connection, passing connect errors on
 * as errno values with 0 for none. A connection starts in startConnect, which returns while the
 * handshake may still run; connectError, asked later on the same descriptor, tells whether it has
 * failed. The wake pair is separate from the connection: wake puts a byte in at one end and
 * drainWake empties the other, which relies on both ends being non-blocking.
 */
#include "imkit/mqtt/Socket.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mqtt::net {

namespace {

bool setNonBlocking(int fd)
{
    // The present flags are read first, since F_SETFL replaces the whole set.
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

} // namespace

void ignoreBrokenPipe()
{
    [[maybe_unused]] static const bool ignored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
}

int startConnect(const plat::HostLookup::Address& address, int userTimeoutMs, int& fd)
{
    fd = socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
    if (fd == -1)
        return errno;
    // Packets are small and written whole: sent at once, a PUBLISH right
    // after our own PUBACK no longer waits for the broker's delayed TCP
    // acknowledgement.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const unsigned timeout = static_cast<unsigned>(userTimeoutMs);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length);
    } while (rc == -1 && errno == EINTR);
    int error = rc == 0 ? 0 : errno;
    if (error == EINPROGRESS)
        error = connectError(fd); // an answer already there (a refusal on loopback)
    if (error != 0)
        closeSocket(fd);
    return error;
}

int connectError(int fd)
{
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, 0) <= 0 || !(out.revents & (POLLERR | POLLHUP)))
        return 0;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    // Reading SO_ERROR clears it, so a second call on the same failed socket can find 0 there.
    // ECONNREFUSED then stands in, or a dead connection would be reported as sound.
    return error != 0 ? error : ECONNREFUSED;
}

SendState sendState(int fd)
{
    SendState state;
    int queued = 0;
    tcp_info info{};
    socklen_t length = sizeof info;
    // All or nothing: one failed call returns the untouched defaults, so known is never true
    // beside half-filled numbers.
    if (fd < 0 || ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0
        || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return state;
    state.known = true;
    state.queued = static_cast<uint32_t>(queued);
    state.lastAckMs = info.tcpi_last_ack_recv;
    state.unackedSegments = info.tcpi_unacked;
    state.probes = info.tcpi_probes;
    state.retransmits = info.tcpi_retransmits;
    return state;
}

bool openWakePair(int& readEnd, int& writeEnd)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    if (!setNonBlocking(pair[0]) || !setNonBlocking(pair[1])) {
        ::close(pair[0]);
        ::close(pair[1]);
        return false;
    }
    readEnd = pair[0];
    writeEnd = pair[1];
    return true;
}

void wake(int writeEnd)
{
    if (writeEnd < 0)
        return;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = send(writeEnd, &byte, 1, MSG_NOSIGNAL);
}

void drainWake(int readEnd)
{
    char buffer[256];
    // Ends when recv fails with EAGAIN on the emptied pair; a blocking end would hang here.
    while (recv(readEnd, buffer, sizeof buffer, 0) > 0) {
    }
}

void closeSocket(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace mqtt::net
