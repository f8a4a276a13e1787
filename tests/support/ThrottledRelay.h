#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// A TCP relay on 127.0.0.1 (a free port) in front of a server on another
// loopback port, carrying at most `bytesPerSecond` each way on every
// connection: a slow but live link, as a weak phone network is. Its own
// socket buffers are small, so what it has not passed on stays with the
// sender, as on a real slow link. Each connection runs on threads of its
// own until either side ends it or the relay goes.
class ThrottledRelay {
public:
    ThrottledRelay(quint16 upstreamPort, int bytesPerSecond);
    ~ThrottledRelay();
    ThrottledRelay(const ThrottledRelay&) = delete;
    ThrottledRelay& operator=(const ThrottledRelay&) = delete;

    quint16 port() const { return port_; }
    // Connections accepted so far.
    int connections() const { return accepted_.load(); }

private:
    struct Link;

    void acceptLoop();
    void pump(int from, int to);

    const quint16 upstreamPort_;
    const int bytesPerSecond_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Link>> links_;
};

} // namespace testsupport
