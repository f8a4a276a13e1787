/*
 * Relays TCP connections on loopback between a client and an upstream port, holding each direction
 * to a byte rate. The acceptor thread pairs an accepted client with a fresh upstream socket in a
 * Link and starts two pump threads on it, one per direction, using one of two reading styles. The
 * pumps share the Link's atomics with each other and with the callers that count bytes or kill
 * links, while mutex_ guards the list of links. Pumps never take mutex_, so killOpenLinks() and
 * the destructor can hold it while they wait for them.
 */
#include "tests/support/ThrottledRelay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr int kSmallBuffer = 4096;
constexpr int kTickMs = 20;

void shrinkBuffers(int fd)
{
    const int size = kSmallBuffer;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    // Without this, small paced chunks could be held back until earlier ones are acknowledged,
    // which would distort the rate.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// True only when the whole length went out. False covers a failed send as well as a stop or a
// death part way, so a caller that must tell them apart looks at the flags itself.
bool writeAll(int fd, const char* bytes, size_t length, const std::atomic<bool>& stopping,
              const std::atomic<bool>& dead)
{
    while (length > 0 && !stopping.load() && !dead.load()) {
        // The wait is bounded so that both flags are looked at again even while the receiver takes
        // nothing.
        pollfd out{fd, POLLOUT, 0};
        if (poll(&out, 1, kTickMs) <= 0)
            continue;
        const ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return length == 0;
}

} // namespace

struct ThrottledRelay::Link {
    int client = -1;
    int server = -1;
    std::atomic<bool> dead{false};
    // Starts at 2, one for each direction. Each pump takes itself off exactly once, on seeing the
    // link dead or on ending; a second decrement would let killOpenLinks() return too early.
    std::atomic<int> stillPumps{2}; // its pumps that may still pass bytes on
    std::atomic<bool> answered{false};
    std::atomic<qint64> fromClient{0};
    // Stops growing once the server has answered: a client that sends 300 bytes, gets an answer
    // and sends 200 more leaves 300 here and 500 in fromClient.
    std::atomic<qint64> beforeAnswer{0};
    std::thread up;
    std::thread down;
};

ThrottledRelay::ThrottledRelay(quint16 upstreamPort, int bytesPerSecond, Reading reading)
    : upstreamPort_(upstreamPort)
    , bytesPerSecond_(bytesPerSecond)
    , reading_(reading)
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return;
    // Accepted sockets take their receive buffer from the listening one.
    if (reading_ == Reading::AtTheRate)
        shrinkBuffers(listenFd_);
    // Port 0 lets the kernel pick a free port, which getsockname() then reads back. If a step
    // fails, port_ stays 0 and no acceptor runs.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listenFd_, 8) != 0
        || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

ThrottledRelay::~ThrottledRelay()
{
    stopping_.store(true);
    // The acceptor goes first, so no link can be added while the list is taken down.
    if (acceptor_.joinable())
        acceptor_.join();
    std::lock_guard lock(mutex_);
    for (const auto& link : links_) {
        // Wakes a pump blocked on either socket. The descriptors are closed only after both joins,
        // since a closed number could be reused while a pump still held it.
        shutdown(link->client, SHUT_RDWR);
        shutdown(link->server, SHUT_RDWR);
        link->up.join();
        link->down.join();
        close(link->client);
        close(link->server);
    }
    if (listenFd_ >= 0)
        close(listenFd_);
}

void ThrottledRelay::acceptLoop()
{
    while (!stopping_.load()) {
        pollfd in{listenFd_, POLLIN, 0};
        if (poll(&in, 1, kTickMs) <= 0)
            continue;
        const int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Must come before connect(), because the receive window is settled as the connection is
        // made.
        if (reading_ == Reading::AtTheRate)
            shrinkBuffers(server);
        const sockaddr_in address = loopback(upstreamPort_);
        if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // A client whose upstream cannot be reached is dropped uncounted, so it takes no index
            // in links_.
            close(client);
            if (server >= 0)
                close(server);
            continue;
        }
        if (reading_ == Reading::AtTheRate)
            shrinkBuffers(client);
        ++accepted_;
        auto link = std::make_unique<Link>();
        link->client = client;
        link->server = server;
        // The pumps keep this reference; it stays good when links_ grows, because the vector moves
        // only the pointers.
        Link& made = *link;
        // Held from before the threads start until the link is listed, so killOpenLinks() finds a
        // link with both pumps or not at all.
        std::lock_guard lock(mutex_);
        if (reading_ == Reading::AtOnce) {
            made.up = std::thread([this, &made] { pumpReadingAtOnce(made, true); });
            made.down = std::thread([this, &made] { pumpReadingAtOnce(made, false); });
        } else {
            made.up = std::thread([this, &made] { pump(made, true); });
            made.down = std::thread([this, &made] { pump(made, false); });
        }
        links_.push_back(std::move(link));
    }
}

void ThrottledRelay::killOpenLinks()
{
    std::lock_guard lock(mutex_);
    for (const auto& link : links_)
        link->dead.store(true);
    // Returns once nothing passes any more: a pump sees it within a tick.
    for (const auto& link : links_) {
        while (link->stillPumps.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

qint64 ThrottledRelay::bytesFromClient(int index) const
{
    // Links stay listed until the relay goes, so an index keeps its meaning and its counts after
    // the connection has ended.
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= int(links_.size()))
        return -1;
    return links_[size_t(index)]->fromClient.load();
}

qint64 ThrottledRelay::bytesBeforeFirstAnswer(int index) const
{
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= int(links_.size()))
        return -1;
    return links_[size_t(index)]->beforeAnswer.load();
}

// Reads only what the rate allows each tick, so whatever is not yet passed
// on waits in the sender's socket, and writes it on; an end on either side
// ends the other. A dead link reads nothing more and ends nothing.
void ThrottledRelay::pump(Link& link, bool up)
{
    const int from = up ? link.client : link.server;
    const int to = up ? link.server : link.client;
    using Clock = std::chrono::steady_clock;
    // At 50000 bytes a second a 20 ms tick carries 1000 bytes, and the buffer holds two ticks,
    // 2000.
    const double perTick = bytesPerSecond_ * kTickMs / 1000.0;
    std::vector<char> buffer(static_cast<size_t>(std::max(1.0, perTick * 2)));
    double allowance = 0;
    auto last = Clock::now();
    bool quiet = false; // counted among those that pass nothing on
    auto quieten = [&] {
        if (!quiet)
            --link.stillPumps;
        quiet = true;
    };
    while (!stopping_.load()) {
        // The thread idles here with the sockets left open, so neither peer is told of an end.
        if (link.dead.load()) {
            quieten();
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
            continue;
        }
        const auto now = Clock::now();
        // Credit grows with the time really passed, so late wakeups do not lower the rate. The cap
        // of two ticks stops a burst after a quiet spell: at 50000 bytes a second, one idle second
        // earns 2000 bytes, not 50000.
        allowance =
            std::min(allowance + std::chrono::duration<double>(now - last).count() * bytesPerSecond_, perTick * 2);
        last = now;
        if (allowance < 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
            continue;
        }
        pollfd in{from, POLLIN, 0};
        // The link may have died during the poll, so it is checked again before reading.
        if (poll(&in, 1, kTickMs) <= 0 || link.dead.load())
            continue;
        const ssize_t n = recv(from, buffer.data(), static_cast<size_t>(allowance), 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n > 0 && up) {
            link.fromClient += n;
            if (!link.answered.load())
                link.beforeAnswer += n;
        }
        if (n > 0 && !up)
            link.answered.store(true);
        if (n <= 0 || !writeAll(to, buffer.data(), static_cast<size_t>(n), stopping_, link.dead))
            break;
        allowance -= static_cast<double>(n);
    }
    // A pump that ends by itself must also be counted off, or killOpenLinks() would wait for it
    // forever.
    quieten();
    if (link.dead.load())
        return;
    // Only this direction is closed: a client that has finished sending can still receive its
    // answer through the other pump.
    shutdown(to, SHUT_WR);
    shutdown(from, SHUT_RD);
}

// Reads whatever has come, at once, and passes on what the rate allows
// each tick; what waits is kept here, never in the sender's socket. A dead
// link goes on reading and drops what it reads.
void ThrottledRelay::pumpReadingAtOnce(Link& link, bool up)
{
    const int from = up ? link.client : link.server;
    const int to = up ? link.server : link.client;
    using Clock = std::chrono::steady_clock;
    const double perTick = bytesPerSecond_ * kTickMs / 1000.0;
    std::vector<char> buffer(64 * 1024);
    std::vector<char> waiting;
    size_t sent = 0; // of `waiting`
    double allowance = 0;
    auto last = Clock::now();
    bool ended = false; // the sender ended its side
    bool quiet = false;
    while (!stopping_.load()) {
        if (link.dead.load() && !quiet) {
            --link.stillPumps;
            quiet = true;
        }
        const bool passing = sent < waiting.size();
        pollfd in{from, POLLIN, 0};
        // With bytes waiting to go out the poll returns at once, leaving the pacing to the
        // allowance; otherwise it waits a tick, which keeps the loop from spinning.
        if (!ended && poll(&in, 1, passing ? 0 : kTickMs) > 0) {
            const ssize_t n = recv(from, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                // Not a reason to leave yet: what was read before the end still has to be passed
                // on at the rate.
                ended = true;
            } else if (n > 0 && !quiet) {
                if (up) {
                    link.fromClient += n;
                    if (!link.answered.load())
                        link.beforeAnswer += n;
                } else {
                    link.answered.store(true);
                }
                waiting.insert(waiting.end(), buffer.data(), buffer.data() + n);
            }
        }
        if (quiet) {
            waiting.clear();
            sent = 0;
            // Once the sender has ended, the poll above is skipped, so this sleep is what keeps
            // the loop from spinning.
            if (ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
            continue;
        }
        if (sent == waiting.size()) {
            if (ended)
                break;
            continue;
        }
        const auto now = Clock::now();
        allowance =
            std::min(allowance + std::chrono::duration<double>(now - last).count() * bytesPerSecond_, perTick * 2);
        last = now;
        // With 5000 bytes waiting and an allowance of 2000.6, 2000 go now and the 0.6 stays as
        // credit. An allowance below 1 gives an empty chunk and a tick's sleep.
        const size_t chunk = std::min(waiting.size() - sent, static_cast<size_t>(allowance));
        if (chunk == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
            continue;
        }
        if (!writeAll(to, waiting.data() + sent, chunk, stopping_, link.dead))
            break;
        sent += chunk;
        allowance -= static_cast<double>(chunk);
        // The sent part is dropped only when all has gone, so the rest need not be shifted after
        // each chunk.
        if (sent == waiting.size()) {
            waiting.clear();
            sent = 0;
        }
    }
    if (!quiet)
        --link.stillPumps;
    if (link.dead.load())
        return;
    shutdown(to, SHUT_WR);
    shutdown(from, SHUT_RD);
}

} // namespace testsupport
