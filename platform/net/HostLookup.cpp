/*
 * Turns a host name, port and socket type into socket addresses without holding up the caller.
 * start() settles empty, localhost and literal names before it returns. For other names it
 * searches, under one process-wide mutex, the recent answers first and then the running lookups,
 * and begins a detached thread if neither has the key. That thread calls the resolver with no lock
 * held, files a non-empty answer in the shared state and publishes the result through finish().
 * Each lookup guards its result with its own mutex and signals its end through an eventfd.
 */
#include "platform/net/HostLookup.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plat {

namespace {

using Key = std::tuple<std::string, uint16_t, int>;

struct Answered {
    // A strong reference: the lookup and its descriptor outlive their callers for as long as the
    // answer is kept.
    std::shared_ptr<HostLookup> lookup;
    std::chrono::steady_clock::time_point at;
};

struct UnderWay {
    std::mutex mutex;
    // Weak, so this map keeps no lookup alive; the running thread's own reference does that.
    std::map<Key, std::weak_ptr<HostLookup>> lookups; // under mutex
    std::map<Key, Answered> answered;                 // under mutex: answers that found addresses
    std::atomic<int> count = 0;
    std::atomic<int64_t> clockOffsetSeconds = 0; // tests only
};

// Never destroyed: a lookup thread still running at exit may reach it.
UnderWay& underWayLookups()
{
    static UnderWay* const all = new UnderWay;
    return *all;
}

// Only the age of kept answers is measured by this clock; waitUntil() reads the unshifted one.
std::chrono::steady_clock::time_point answerClock()
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(underWayLookups().clockOffsetSeconds.load());
}

std::vector<HostLookup::Address> addressesOf(const addrinfo* list)
{
    std::vector<HostLookup::Address> found;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        // The length check keeps the copy below within sockaddr_storage.
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        HostLookup::Address address;
        address.family = a->ai_family;
        address.socketType = a->ai_socktype;
        address.protocol = a->ai_protocol;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        found.push_back(address);
    }
    return found;
}

// The system's lookup, which may take long.
std::vector<HostLookup::Address> resolve(const std::string& host, uint16_t port, int socketType)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    hints.ai_flags = AI_ADDRCONFIG;
    // Passed as the service, the port comes back already set in each address found.
    const std::string service = std::to_string(port);
    addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0) {
        // A machine with nothing but loopback configured answers no family
        // at all under AI_ADDRCONFIG, even for "127.0.0.1".
        hints.ai_flags = 0;
        // Any failure leads here, so a name that does not exist is asked for twice before the
        // result is empty.
        rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    }
    if (rc != 0 || !list)
        return {};
    std::vector<HostLookup::Address> found = addressesOf(list);
    freeaddrinfo(list);
    return found;
}

HostLookup::Address inet4(in_addr host, uint16_t port, int socketType)
{
    HostLookup::Address address;
    address.family = AF_INET;
    address.socketType = socketType;
    auto* in4 = reinterpret_cast<sockaddr_in*>(&address.address);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    in4->sin_addr = host;
    address.length = sizeof(sockaddr_in);
    return address;
}

HostLookup::Address inet6(in6_addr host, uint16_t port, int socketType)
{
    HostLookup::Address address;
    address.family = AF_INET6;
    address.socketType = socketType;
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address.address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = host;
    address.length = sizeof(sockaddr_in6);
    return address;
}

// A literal address ("192.0.2.1", "2001:db8::1", "[::1]"); none otherwise.
std::vector<HostLookup::Address> literal(std::string host, uint16_t port, int socketType)
{
    // "[]" has just two characters, so it stays as it is and parses as neither family.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return {inet4(v4, port, socketType)};
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return {inet6(v6, port, socketType)};
    return {};
}

// This machine, by its name: loopback, whatever the resolver says.
std::vector<HostLookup::Address> loopback(uint16_t port, int socketType)
{
    return {inet4(in_addr{htonl(INADDR_LOOPBACK)}, port, socketType), inet6(in6addr_loopback, port, socketType)};
}

// Ignores case and trailing dots, so "LocalHost." matches. ".localhost" alone is 10 characters
// long and does not; "a.localhost", with 11, does.
bool isLocalhost(std::string host)
{
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    return host == "localhost" || (host.size() > 10 && host.ends_with(".localhost"));
}

} // namespace

HostLookup::HostLookup() : ready_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HostLookup::~HostLookup()
{
    if (ready_ >= 0)
        ::close(ready_);
}

std::shared_ptr<HostLookup> HostLookup::start(const std::string& host, uint16_t port, int socketType, Source* source)
{
    Source ignored = Source::Given;
    Source& from = source ? *source : ignored;
    from = Source::Given;
    std::shared_ptr<HostLookup> lookup(new HostLookup);
    if (host.empty()) {
        lookup->finish({});
        return lookup;
    }
    if (isLocalhost(host)) {
        lookup->finish(loopback(port, socketType));
        return lookup;
    }
    if (std::vector<Address> given = literal(host, port, socketType); !given.empty()) {
        lookup->finish(std::move(given));
        return lookup;
    }
    UnderWay& all = underWayLookups();
    const Key key{host, port, socketType};
    // Held from the search to the new entry in `lookups`, so two callers asking for one key at the
    // same moment cannot both start a thread.
    std::lock_guard lock(all.mutex);
    const auto now = answerClock();
    // Drops outdated answers of all names, not just this one, so the map does not keep names that
    // nobody asks for again. An answer exactly 60 s old is already dropped.
    std::erase_if(all.answered, [now](const auto& entry) { return now - entry.second.at >= kAnswerKept; });
    if (const auto answered = all.answered.find(key); answered != all.answered.end()) {
        from = Source::Kept;
        return answered->second.lookup;
    }
    from = Source::Asked;
    // For a new key, operator[] inserts an empty weak pointer, whose lock() yields null; the entry
    // is then filled just below.
    if (std::shared_ptr<HostLookup> running = all.lookups[key].lock())
        return running;
    all.lookups[key] = lookup;
    // Counted before the thread exists, so underWay() includes the lookup by the time start()
    // returns.
    ++all.count;
    // The thread holds the lookup, not its callers: they may go meanwhile.
    std::thread([lookup, key] {
        pthread_setname_np(pthread_self(), "host lookup");
        std::vector<Address> found = resolve(std::get<0>(key), std::get<1>(key), std::get<2>(key));
        UnderWay& shared = underWayLookups();
        {
            std::lock_guard ended(shared.mutex);
            if (auto it = shared.lookups.find(key); it != shared.lookups.end() && it->second.lock() == lookup)
                shared.lookups.erase(it);
            // An empty result is not kept: the next start() for that key asks the resolver again.
            if (!found.empty())
                shared.answered[key] = {lookup, answerClock()};
        }
        lookup->finish(std::move(found));
        // Lowered after finish(), so a caller woken by the result may still find this lookup
        // counted.
        --shared.count;
    }).detach();
    return lookup;
}

void HostLookup::forgetAnswers()
{
    // Only the map's references go: callers holding a lookup keep its addresses, and a lookup
    // still running files its answer when it ends.
    UnderWay& all = underWayLookups();
    std::lock_guard lock(all.mutex);
    all.answered.clear();
}

void HostLookup::forgetAnswer(const std::string& host, uint16_t port, int socketType)
{
    UnderWay& all = underWayLookups();
    std::lock_guard lock(all.mutex);
    // The host must be spelled as it was for start(): the key compares it byte by byte, so
    // "Example.com" and "example.com" are separate entries.
    all.answered.erase(Key{host, port, socketType});
}

void HostLookup::finish(std::vector<Address> found)
{
    {
        std::lock_guard lock(mutex_);
        addresses_ = std::move(found);
        done_ = true;
    }
    // Written after done_ is set, so whoever the descriptor wakes finds the result there. Nothing
    // here reads the eventfd back to zero, which is why it stays readable for every waiter.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(ready_, &one, sizeof one);
}

bool HostLookup::done() const
{
    std::lock_guard lock(mutex_);
    return done_;
}

// Returns a copy; before the end it is empty, just as for a name not found, so check done() first.
std::vector<HostLookup::Address> HostLookup::addresses() const
{
    std::lock_guard lock(mutex_);
    return addresses_;
}

bool HostLookup::waitUntil(std::chrono::steady_clock::time_point until) const
{
    for (;;) {
        // Checked before the time, so a finished lookup gives true even when `until` has already
        // passed.
        if (done())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // The remainder was cut to whole milliseconds, so one is added to avoid waking just short
        // of `until`. The cap keeps the value within int: with 90 s left, the first poll lasts at
        // most 60 s and the loop then waits for the rest. An early return from poll merely goes
        // round again.
        pollfd ready{ready_, POLLIN, 0};
        ::poll(&ready, 1, int(std::min<long long>(left.count() + 1, 60000)));
    }
}

int HostLookup::underWay()
{
    return underWayLookups().count.load();
}

void HostLookup::advanceClockForTesting(std::chrono::seconds seconds)
{
    // Calls add up: two of 30 s make present answers 60 s older, enough for the next search in
    // start() to drop them.
    underWayLookups().clockOffsetSeconds += seconds.count();
}

} // namespace plat
