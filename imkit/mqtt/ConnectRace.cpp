/*
 * Connects to one of several addresses by running up to two non-blocking connects side by side,
 * one per address family, and keeps the first that is made. The constructor sorts the addresses
 * into the two families, and nothing is opened until step is called. Each step collects finished
 * connects, checks the deadline, then starts what is due. Between steps the owner can wait on
 * descriptors for at most msToNextDue. Times are passed in by the caller, so all of them must come
 * from one clock.
 */
#include "imkit/mqtt/ConnectRace.h"

#include "imkit/mqtt/Socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace mqtt::net {

namespace {

// The same host, whatever the port.
bool sameHost(const plat::HostLookup::Address& a, const plat::HostLookup::Address& b)
{
    if (a.family != b.family)
        return false;
    if (a.family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a.address);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b.address);
        return x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a.address);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b.address);
        // The scope id counts too: the same link-local address on two interfaces means two
        // different hosts.
        return std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0 && x.sin6_scope_id == y.sin6_scope_id;
    }
    return false;
}

// What a connect under way has come to: 0 while it goes on, -1 once made,
// otherwise the errno value that ended it.
int progressOf(int fd)
{
    pollfd out{fd, POLLOUT, 0};
    // A poll that fails, for instance when interrupted by a signal, counts as still under way, so
    // the next step asks again.
    if (poll(&out, 1, 0) <= 0 || out.revents == 0)
        return 0;
    int error = 0;
    socklen_t length = sizeof error;
    // A non-blocking connect turns writable on failure as well as on success; only SO_ERROR tells
    // the two apart.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    if (error != 0)
        return error;
    return (out.revents & (POLLERR | POLLHUP)) ? ECONNREFUSED : -1;
}

} // namespace

// The first address decides which family leads: with IPv6, IPv4, IPv6 the two IPv6 addresses form
// families_[0] in their given order, and the IPv4 one waits for the delay in families_[1].
ConnectRace::ConnectRace(std::vector<plat::HostLookup::Address> addresses, int userTimeoutMs, int64_t startMs,
                         int64_t deadlineMs)
    : userTimeoutMs_(userTimeoutMs)
    , deadlineMs_(deadlineMs)
{
    const int first = addresses.empty() ? 0 : addresses.front().family;
    for (plat::HostLookup::Address& a : addresses)
        families_[a.family == first ? 0 : 1].addresses.push_back(a);
    families_[0].startAt = startMs;
    families_[1].startAt = startMs + kOtherFamilyDelayMs;
}

// Closes only connects still under way; a socket that step handed out is no longer held here.
ConnectRace::~ConnectRace()
{
    for (Family& family : families_)
        closeSocket(family.fd);
}

void ConnectRace::endAttempt(Family& family, int error)
{
    closeSocket(family.fd);
    lastError_ = error;
}

// Starts the family's next address; one refused at once hands over to the
// one after it at once.
void ConnectRace::startNext(Family& family, int64_t nowMs)
{
    while (family.fd < 0 && family.next < family.addresses.size()) {
        const size_t index = family.next++;
        ++attempts_;
        const int error = startConnect(family.addresses[index], userTimeoutMs_, family.fd);
        if (error != 0) {
            lastError_ = error;
            continue;
        }
        const int64_t left = std::max<int64_t>(deadlineMs_ - nowMs, 0);
        // Shares the remaining time evenly among this address and those after it. With 9000 ms
        // left and three addresses the first gets 3000; if it fails after 1000, the second gets
        // 8000 / 2 = 4000. The last one may run until the deadline.
        const int64_t addressesLeft = static_cast<int64_t>(family.addresses.size() - index);
        family.tried = index;
        family.endsAt = nowMs + left / addressesLeft;
    }
}

// Finished connects are looked at before the deadline, so one made just in time still wins. On
// Connected the caller owns `fd`; otherwise it is -1.
ConnectRace::Outcome ConnectRace::step(int64_t nowMs, int& fd)
{
    fd = -1;
    for (;;) {
        for (Family& family : families_) {
            if (family.fd < 0)
                continue;
            const int progress = progressOf(family.fd);
            if (progress == -1) {
                winner_ = family.addresses[family.tried];
                // Taken out of the family first, so that the loop below closes the loser and not
                // the winner.
                fd = std::exchange(family.fd, -1);
                for (Family& other : families_)
                    closeSocket(other.fd);
                return Outcome::Connected;
            }
            if (progress != 0)
                endAttempt(family, progress);
            else if (nowMs >= family.endsAt && nowMs < deadlineMs_)
                endAttempt(family, ETIMEDOUT); // its share is used up: the next address has its turn
        }
        if (nowMs >= deadlineMs_ || (families_[0].done() && families_[1].done())) {
            for (Family& family : families_) {
                if (family.fd >= 0)
                    lastError_ = ETIMEDOUT; // given up under way: the time is the cause
                closeSocket(family.fd);
            }
            // The deadline can pass before any connect has failed; a failed race still reports an
            // error other than 0.
            if (lastError_ == 0)
                lastError_ = ETIMEDOUT;
            return Outcome::Failed;
        }
        bool started = false;
        for (Family& family : families_) {
            // The second family need not sit out its delay once the first has nothing left to try.
            const bool due = nowMs >= family.startAt || (&family == &families_[1] && families_[0].done());
            if (family.fd < 0 && family.next < family.addresses.size() && due) {
                startNext(family, nowMs);
                started = started || family.fd >= 0;
            }
        }
        // A connect made at once (loopback) is taken in this step; with
        // every address refused at once, the race has failed.
        if (!started && !(families_[0].done() && families_[1].done()))
            return Outcome::Pending;
    }
}

std::vector<int> ConnectRace::descriptors() const
{
    std::vector<int> fds;
    for (const Family& family : families_) {
        if (family.fd >= 0)
            fds.push_back(family.fd);
    }
    return fds;
}

// With a deadline at 10000, a connect whose share ends at 3000 and the other family due at 400,
// the answer at 100 is 300. Something overdue gives 0, never a negative wait.
int64_t ConnectRace::msToNextDue(int64_t nowMs) const
{
    int64_t due = deadlineMs_;
    for (const Family& family : families_) {
        if (family.fd >= 0)
            due = std::min(due, family.endsAt);
        else if (family.next < family.addresses.size())
            due = std::min(due, &family == &families_[1] && families_[0].done() ? nowMs : family.startAt);
    }
    return std::max<int64_t>(due - nowMs, 0);
}

// Moves the match to the front and keeps the rest in order: A, B, C with C preferred becomes C, A,
// B. The list's own entry is used, so its port holds, not the remembered one.
std::vector<plat::HostLookup::Address> preferringLastAnswered(std::vector<plat::HostLookup::Address> addresses,
                                                              const std::optional<plat::HostLookup::Address>& preferred)
{
    if (!preferred)
        return addresses;
    const auto found = std::find_if(addresses.begin(), addresses.end(),
                                    [&](const plat::HostLookup::Address& a) { return sameHost(a, *preferred); });
    if (found != addresses.end())
        std::rotate(addresses.begin(), found, found + 1);
    return addresses;
}

} // namespace mqtt::net
