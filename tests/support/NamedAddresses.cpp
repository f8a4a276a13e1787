/*
 * Keeps a process-wide table of test host names, their addresses and a count of lookups. A Scope
 * enters a name and takes it out again, while answer() builds the result for a listed name from
 * its literal addresses. One mutex covers both maps and is released before the real getaddrinfo is
 * called.
 */
#include "tests/support/NamedAddresses.h"

#include <map>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>

namespace namedaddresses {

namespace {

struct Names {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> addresses; // under mutex
    std::map<std::string, int> lookups;                        // under mutex
};

// Never destroyed: a lookup thread left running at exit may still ask.
Names& names()
{
    static Names* const all = new Names;
    return *all;
}

using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

Lookup realLookup()
{
    // RTLD_NEXT finds the definition after this one in the search order, so the call does not come
    // back to the test's own getaddrinfo.
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real;
}

} // namespace

Scope::Scope(std::string name, std::vector<std::string> addresses) : name_(std::move(name))
{
    std::lock_guard lock(names().mutex);
    names().addresses[name_] = std::move(addresses);
    // Each scope starts its name's count at zero; the count outlives the scope, so lookups() can
    // still be asked afterwards.
    names().lookups[name_] = 0;
}

Scope::~Scope()
{
    std::lock_guard lock(names().mutex);
    names().addresses.erase(name_);
}

int lookups(const std::string& name)
{
    std::lock_guard lock(names().mutex);
    const auto found = names().lookups.find(name);
    return found == names().lookups.end() ? 0 : found->second;
}

bool answer(const char* node, const char* service, const addrinfo* hints, addrinfo** res, int& rc)
{
    std::vector<std::string> given;
    {
        std::lock_guard lock(names().mutex);
        const auto found = node ? names().addresses.find(node) : names().addresses.end();
        if (found == names().addresses.end())
            return false;
        given = found->second;
        ++names().lookups[node];
    }
    // Each address as the system reads a literal one; the nodes are chained
    // in the test's order (freeaddrinfo frees node by node).
    addrinfo numeric{};
    if (hints)
        numeric = *hints;
    // AI_NUMERICHOST keeps the system from asking the DNS. AI_ADDRCONFIG is dropped so that an
    // IPv6 address is answered even where the machine has none configured.
    numeric.ai_flags = (numeric.ai_flags & ~AI_ADDRCONFIG) | AI_NUMERICHOST;
    addrinfo* head = nullptr;
    addrinfo** tail = &head;
    for (const std::string& address : given) {
        addrinfo* one = nullptr;
        // An address of another family than the one asked fails here and is left out, such as
        // "::1" when the hints say AF_INET.
        if (realLookup()(address.c_str(), service, &numeric, &one) != 0 || !one)
            continue;
        *tail = one;
        // One address can give several nodes, one per socket type, so the tail moves to the end of
        // what was added.
        while (*tail)
            tail = &(*tail)->ai_next;
    }
    *res = head;
    rc = head ? 0 : EAI_NONAME;
    return true;
}

} // namespace namedaddresses
