#pragma once

#include <QtGlobal>

#include <vector>

namespace testsupport {

// A loopback port whose connects never complete, as a host on a dead network
// behaves: a listener that accepts nothing, its queue filled by connections
// of its own, so the system drops every further SYN and the connecting side
// waits out its retries. The queue is seen full in the kernel's own count
// before the port is given out, never judged by a time a handshake took, so
// no load on the machine lets a test's connect in. close() lets a waiting
// connect end (refused).
class BlackHoleListener {
public:
    BlackHoleListener();
    // On `address` (a literal IPv4 or IPv6 one of this machine) and `port`
    // (0: a free one), so that one host name can list it beside a broker's
    // address on the same port.
    BlackHoleListener(const char* address, quint16 port);
    ~BlackHoleListener();
    BlackHoleListener(const BlackHoleListener&) = delete;
    BlackHoleListener& operator=(const BlackHoleListener&) = delete;

    // 0 when the system would not make one (a SYN it did not drop).
    quint16 port() const { return port_; }
    void close();

private:
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
};

} // namespace testsupport
