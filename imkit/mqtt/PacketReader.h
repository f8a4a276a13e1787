#pragma once

#include "imkit/mqtt/Packet.h"

#include <cstdint>

namespace mqtt {

// Reads one packet at a time from a non-blocking socket, resuming where it
// stopped when the socket runs dry: first byte, remaining length a byte at a
// time (four at most, as few as the length needs), then the body into one
// buffer allocated at once, never longer than kMaxIncomingPacket.
class PacketReader {
public:
    struct Status {
        int rc = 0;              // a result code; non-zero: the connection is broken
        bool complete = false;   // a whole packet is ready for take()
        size_t bytes = 0;        // read by this call, whole packet or not
        int unexpectedErrno = 0; // a system error worth a log line
    };

    Status readFrom(int fd);
    // The first byte and the length bytes read of the packet under way.
    uint8_t command() const { return command_; }
    int lengthBytes() const { return lengthBytes_; }
    Packet take();
    void reset();

private:
    enum class Stage { Command, Length, Body, Complete };

    static bool receive(int fd, uint8_t* into, size_t length, size_t& count, Status& status, int endOfStream);

    Stage stage_ = Stage::Command;
    uint8_t command_ = 0;
    int lengthBytes_ = 0;
    uint32_t multiplier_ = 1;
    uint32_t length_ = 0;
    Packet packet_;
};

} // namespace mqtt
