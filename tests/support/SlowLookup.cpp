#include "tests/support/SlowLookup.h"

#include "tests/support/NamedAddresses.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>

namespace {

// Never destroyed: a lookup still hanging when the process ends waits on
// them, and destroying a condition variable with a waiter blocks the exit
// until the wait ends (or worse).
struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false; // under mutex
    int hanging = 0;   // under mutex
    int begun = 0;     // under mutex
};
Hold& state = *new Hold;
std::mutex& mutex = state.mutex;
std::condition_variable& released = state.released;
bool& open = state.open;
int& hanging = state.hanging;
int& begun = state.begun;

template <size_t N>
bool endsWith(const char* node, const char (&suffix)[N])
{
    const size_t length = node ? std::strlen(node) : 0;
    return length >= N - 1 && std::strcmp(node + length - (N - 1), suffix) == 0;
}

bool isSlow(const char* node)
{
    return endsWith(node, ".slow-lookup.test");
}

} // namespace

namespace slowlookup {

int inProgress()
{
    std::lock_guard lock(mutex);
    return hanging;
}

int started()
{
    std::lock_guard lock(mutex);
    return begun;
}

void release()
{
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    released.notify_all();
}

void hold()
{
    std::lock_guard lock(mutex);
    open = false;
}

} // namespace slowlookup

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res)
{
    using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (int rc = 0; namedaddresses::answer(node, service, hints, res, rc))
        return rc;
    if (!isSlow(node))
        return real(node, service, hints, res);
    std::unique_lock lock(mutex);
    ++begun;
    ++hanging;
    released.wait(lock, [] { return open; });
    --hanging;
    if (endsWith(node, ".loopback.slow-lookup.test"))
        return real("127.0.0.1", service, hints, res);
    return EAI_NONAME;
}
