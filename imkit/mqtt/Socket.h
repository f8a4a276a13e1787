#pragma once

#include <cstdint>
#include <string>

// The system calls of the client's connection.
namespace mqtt::net {

// Once per process: writing to a closed socket then yields an error code
// instead of ending the process.
void ignoreBrokenPipe();

// Resolves `host` for stream sockets of the address families the machine has
// (any family when it has none but loopback), tries each address in order
// with a blocking connect and keeps the first that answers, switched to
// non-blocking. Success, LookupFailed or SystemError.
int connectTcp(const std::string& host, uint16_t port, int& fd);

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

// Closes `fd` once the peer has read all that was written: ends the sending
// side, then reads and drops what still comes until the peer closes too or
// `timeoutMs` passes. A socket closed with unread bytes resets the
// connection, and a reset can drop what the peer has not read yet.
void closeAfterPeer(int& fd, int timeoutMs);

} // namespace mqtt::net
