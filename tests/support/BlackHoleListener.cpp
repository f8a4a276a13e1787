#include "tests/support/BlackHoleListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kMostFillers = 16;
// A loopback handshake the system does not drop ends long before this, on
// however busy a machine.
constexpr int kHandshakeMs = 30000;

// The listener's queue of connections made and not accepted, and its
// length, as the kernel tells them for a listening socket (TCP_INFO). Once
// the queue holds more than its length it is full, and the system drops
// every SYN to it, whatever the load, until someone accepts.
struct Queue {
    bool known = false;
    unsigned held = 0;
    unsigned length = 0;
    bool full() const { return known && held > length; }
};

Queue queueOf(int listenFd)
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(listenFd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return {};
    return {true, info.tcpi_unacked, info.tcpi_sacked};
}

// Waits until the listener holds `count` connections: the handshake a filler
// saw completed reaches the listener's side a moment later.
void waitUntilHeld(int listenFd, unsigned count)
{
    for (int waited = 0; waited < kHandshakeMs; ++waited) {
        const Queue queue = queueOf(listenFd);
        if (!queue.known || queue.held >= count)
            return;
        const timespec millisecond{0, 1000000};
        nanosleep(&millisecond, nullptr);
    }
}

} // namespace

BlackHoleListener::BlackHoleListener() : BlackHoleListener("127.0.0.1", 0) {}

BlackHoleListener::BlackHoleListener(const char* host, quint16 port)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, host, &in4->sin_addr) == 1) {
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, host, &in6->sin6_addr) == 1) {
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        return;
    }
    listenFd_ = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0
        || listen(listenFd_, 0) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close();
        return;
    }
    // Connections of its own fill the queue; each is waited for, never
    // judged by a short time, so a slow handshake on a busy machine cannot
    // leave room for the connect of the test (which would then be answered).
    unsigned made = 0;
    for (int i = 0; i < kMostFillers && !queueOf(listenFd_).full(); ++i) {
        const int filler = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (filler < 0)
            break;
        fillers_.push_back(filler);
        if (::connect(filler, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            pollfd out{filler, POLLOUT, 0};
            int error = 0;
            socklen_t size = sizeof error;
            if (poll(&out, 1, kHandshakeMs) <= 0 || getsockopt(filler, SOL_SOCKET, SO_ERROR, &error, &size) != 0
                || error != 0)
                break; // dropped: the queue is full, or the system refuses
        }
        waitUntilHeld(listenFd_, ++made);
    }
    if (queueOf(listenFd_).full()) {
        port_ = ntohs(address.ss_family == AF_INET ? in4->sin_port : in6->sin6_port);
        return;
    }
    close();
}

BlackHoleListener::~BlackHoleListener()
{
    close();
}

void BlackHoleListener::close()
{
    port_ = 0;
    for (const int filler : fillers_)
        ::close(filler);
    fillers_.clear();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

} // namespace testsupport
