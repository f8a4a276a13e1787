#pragma once

#include "platform/net/HostLookup.h"

#include <cstdint>
#include <string>
#include <vector>

// The system calls of the client's connection.
namespace mqtt::net {

// Once per process: writing to a closed socket then yields an error code
// instead of ending the process.
void ignoreBrokenPipe();

// Opens a non-blocking socket to `address` and starts its connect without
// waiting for it. TCP_USER_TIMEOUT is set: the system gives the connection up
// once what it sent stays unacknowledged for `userTimeoutMs`. 0 with `fd` set
// when the connect is under way or made; otherwise the errno value that
// refused it at once (a refusal on this machine, no route), `fd` closed.
int startConnect(const plat::HostLookup::Address& address, int userTimeoutMs, int& fd);

// The error that ended a connect under way on `fd` (an errno value), or 0
// while it goes on or once it succeeded. Does not wait.
int connectError(int fd);

// What the system knows of the sending side of a connection.
struct SendState {
    bool known = false;     // the system answered; nothing below holds otherwise
    uint32_t queued = 0;    // bytes written and not yet acknowledged by the peer
    uint32_t lastAckMs = 0; // since the last acknowledgement the peer sent
    uint32_t unackedSegments = 0;
    uint32_t probes = 0; // unanswered window probes or keep-alives
    uint32_t retransmits = 0;
};
SendState sendState(int fd);

// A local socket pair, both ends non-blocking, through which another thread
// wakes a network step that waits on the connection. False when the system
// refuses one.
bool openWakePair(int& readEnd, int& writeEnd);

// One byte into the pair; a full pair already has a wake-up waiting.
void wake(int writeEnd);
// Empties the pair.
void drainWake(int readEnd);

// Closes `fd` when open and marks it closed (-1).
void closeSocket(int& fd);

} // namespace mqtt::net
