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
//
// It can also let the connections open at a moment die silently, as when a
// phone leaves its network: they pass nothing on and read nothing more, so
// what their sender writes stays queued in its own socket, undrained.
// Connections made later go through.
//
// Reading::AtOnce makes it a relay that acknowledges for the far side, as a
// TCP-terminating proxy or a carrier's accelerating proxy does: it reads
// whatever comes at once, with socket buffers of the usual size, keeps it
// and passes it on at the rate. Its sender's socket drains at once however
// slow the link beyond is. A dead link of this relay still reads everything
// and drops it.
class ThrottledRelay {
public:
    enum class Reading { AtTheRate, AtOnce };

    ThrottledRelay(quint16 upstreamPort, int bytesPerSecond, Reading reading = Reading::AtTheRate);
    ~ThrottledRelay();
    ThrottledRelay(const ThrottledRelay&) = delete;
    ThrottledRelay& operator=(const ThrottledRelay&) = delete;

    quint16 port() const { return port_; }
    // Connections accepted so far.
    int connections() const { return accepted_.load(); }
    // Every connection open now dies silently.
    void killOpenLinks();
    // Bytes the relay read from the client of connection `index` (0 the
    // first accepted): in all, and before it passed anything back. -1 when
    // there is no such connection.
    qint64 bytesFromClient(int index) const;
    qint64 bytesBeforeFirstAnswer(int index) const;

private:
    struct Link;

    void acceptLoop();
    void pump(Link& link, bool up);
    void pumpReadingAtOnce(Link& link, bool up);

    const quint16 upstreamPort_;
    const int bytesPerSecond_;
    const Reading reading_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Link>> links_;
};

} // namespace testsupport
