#pragma once

#include <string>
#include <vector>

struct addrinfo;

// Host names a test gives addresses of its own, in its order (literal IPv4
// and IPv6 addresses), as a name with several addresses in the DNS has: the
// test executable's getaddrinfo (tests/support/SlowLookup.cpp) answers them
// without asking the system. A name is the test's until the scope ends; the
// kit's lookups keep an answer a minute (plat::HostLookup), so a test that
// changes a name's addresses gives the new list a new name.
namespace namedaddresses {

class Scope {
public:
    Scope(std::string name, std::vector<std::string> addresses);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    std::string name_;
};

// Lookups of `name` answered so far.
int lookups(const std::string& name);

// For getaddrinfo: true when `node` is such a name, with the answer (or
// EAI_NONAME when none of its addresses has the family asked) in `rc`.
bool answer(const char* node, const char* service, const addrinfo* hints, addrinfo** res, int& rc);

} // namespace namedaddresses
