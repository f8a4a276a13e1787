#include "tests/support/BlackHoleListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kMostFillers = 16;
constexpr int kHandshakeMs = 200; // a loopback handshake that is not dropped takes far less

// True when a non-blocking connect to `address` from `fd` completed.
bool connects(int fd, const sockaddr_storage& address, socklen_t length)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return true;
    pollfd out{fd, POLLOUT, 0};
    return poll(&out, 1, kHandshakeMs) > 0;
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
    // Filled until a connect stays unanswered: the queue is full from then on.
    for (int i = 0; i < kMostFillers; ++i) {
        const int filler = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (filler < 0)
            break;
        fillers_.push_back(filler);
        if (!connects(filler, address, length)) {
            port_ = ntohs(address.ss_family == AF_INET ? in4->sin_port : in6->sin6_port);
            return;
        }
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
