#pragma once

// Name lookups of hosts under ".slow-lookup.test" hang in getaddrinfo, as
// on a poor network, until the test lets them go, however long that takes
// (so a test may tell a caller that waited for the lookup from one that did
// not by whether the lookup still hangs, whatever the machine's load), and
// then find nothing; those under ".loopback.slow-lookup.test" find 127.0.0.1
// once let go (a resolver that answers late). Names a test gives addresses
// of its own (tests/support/NamedAddresses.h) find those. Every other name
// is looked up as usual. The test executable defines getaddrinfo itself, so
// libcurl's resolver thread calls it.
namespace slowlookup {

// Lookups of such hosts that have begun and not ended.
int inProgress();
// Lookups of such hosts that have begun since the start.
int started();
// Lets every hanging lookup end, now and from now on until hold().
void release();
// Makes new lookups hang again.
void hold();

} // namespace slowlookup
