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
bool connects(int fd, const sockaddr_in& address)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    pollfd out{fd, POLLOUT, 0};
    return poll(&out, 1, kHandshakeMs) > 0;
}

} // namespace

BlackHoleListener::BlackHoleListener()
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listenFd_, 0) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close();
        return;
    }
    // Filled until a connect stays unanswered: the queue is full from then on.
    for (int i = 0; i < kMostFillers; ++i) {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (filler < 0)
            break;
        fillers_.push_back(filler);
        if (!connects(filler, address)) {
            port_ = ntohs(address.sin_port);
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
