#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace plat {

// A host name's addresses, looked up on a thread of its own, so that no
// caller waits on the system's resolver: with a dead DNS server a lookup
// takes 5 s for each attempt and server. A caller takes the answer when it
// is there, or gives up at its own time-out; a lookup nobody waits for any
// more runs to its end alone and is then let go. Lookups of one name (port
// and kind of socket) at a time share one thread, and an answer that found
// addresses serves the same name again for kAnswerKept (the system's lookup
// tells no time to live; curl keeps its answers as long), so a caller that
// retries every second starts no thread each time, unless none of its
// addresses could be reached (forgetAnswer). A literal address and
// "localhost" are answered at once, without a lookup. Any thread.
//
// A lookup still hanging when the process ends is left to the system: a
// lookup thread cannot be stopped inside the resolver, and it touches
// nothing the process tears down (the lookup it shares with its callers and
// the process-wide list of lookups, which is never destroyed).
class HostLookup {
public:
    struct Address {
        int family = 0;
        int socketType = 0;
        int protocol = 0;
        sockaddr_storage address{};
        socklen_t length = 0;
    };

    // Where start() took its answer from.
    enum class Source {
        Given, // a literal address, "localhost" or no name: done at once
        Kept,  // an earlier lookup's answer: done at once
        Asked, // a lookup under way, begun now or by another caller
    };

    // Begins the lookup of `host` for sockets of `socketType` (SOCK_STREAM,
    // SOCK_DGRAM) to `port`, or joins the one under way; `source` tells
    // where the answer comes from. A lookup asked may already have ended
    // when the caller looks (done() races with its thread): a caller that
    // treats a kept answer apart (forgetAnswer once its addresses all
    // refused) or an asked one apart goes by `source`, never by done().
    static std::shared_ptr<HostLookup> start(const std::string& host, uint16_t port, int socketType,
                                             Source* source = nullptr);

    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    bool done() const;
    // Once done: the addresses in the resolver's order (none: not found).
    std::vector<Address> addresses() const;
    // A descriptor that turns readable once it is done (and stays so), to
    // wait on beside others; valid while this object lives.
    int readyDescriptor() const { return ready_; }
    // Waits until it is done or `until` passes: whether it is done.
    bool waitUntil(std::chrono::steady_clock::time_point until) const;

    static constexpr std::chrono::seconds kAnswerKept{60};

    // Drops every kept answer: after a change of network the names are
    // asked again, as the old answers may name addresses of the old one.
    static void forgetAnswers();
    // Drops the kept answer of one name (port and kind of socket): every
    // address it gave refused or failed, so the name may have moved, and
    // the next attempt asks again (as curl drops an entry whose connect
    // failed).
    static void forgetAnswer(const std::string& host, uint16_t port, int socketType);

    // Lookups that have begun and not ended, in the process.
    static int underWay();
    // The time answers are kept by, moved on by `seconds` for the whole
    // process, so a test can outlast kAnswerKept without waiting for it.
    static void advanceClockForTesting(std::chrono::seconds seconds);

private:
    HostLookup();
    void finish(std::vector<Address> found);

    mutable std::mutex mutex_;
    bool done_ = false; // under mutex_
    std::vector<Address> addresses_;
    int ready_ = -1; // an eventfd
};

} // namespace plat
