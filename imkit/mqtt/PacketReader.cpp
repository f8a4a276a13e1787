#include "imkit/mqtt/PacketReader.h"

#include "imkit/mqtt/Protocol.h"

#include <cerrno>

#include <sys/socket.h>

namespace mqtt {

// Reads up to `length` bytes. True with `count` set when bytes came; false
// otherwise, with `status` telling why: nothing yet (rc 0), the stream ended
// (`endOfStream`), the connection reset (ConnectionLost), or any other
// failure (SystemError with its errno). The one place that turns a read's
// outcome into a status, at every stage.
bool PacketReader::receive(int fd, uint8_t* into, size_t length, size_t& count, Status& status, int endOfStream)
{
    for (;;) {
        const ssize_t n = recv(fd, into, length, 0);
        if (n > 0) {
            count = static_cast<size_t>(n);
            return true;
        }
        if (n == 0) {
            status.rc = endOfStream;
            return false;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return false;
        if (error == ECONNRESET || error == ETIMEDOUT) { // reset, or given up by the system
            status.rc = ConnectionLost;
            return false;
        }
        status.rc = SystemError;
        status.unexpectedErrno = error;
        return false;
    }
}

PacketReader::Status PacketReader::readFrom(int fd)
{
    Status status;
    size_t count = 0;

    if (stage_ == Stage::Command) {
        if (!receive(fd, &command_, 1, count, status, ConnectionLost))
            return status;
        ++status.bytes;
        stage_ = Stage::Length;
        lengthBytes_ = 0;
        multiplier_ = 1;
        length_ = 0;
    }

    while (stage_ == Stage::Length) {
        uint8_t byte = 0;
        if (!receive(fd, &byte, 1, count, status, ConnectionLost))
            return status;
        ++status.bytes;
        ++lengthBytes_;
        length_ += (byte & 0x7F) * multiplier_;
        multiplier_ *= 128;
        if (byte & 0x80) {
            // Four length bytes are all MQTT allows; a fifth is a broken packet.
            if (lengthBytes_ == 4) {
                status.rc = ProtocolError;
                return status;
            }
            continue;
        }
        // A length is written in as few bytes as it needs: a last group of
        // zero after others ("80 00") is a broken packet.
        if (byte == 0 && lengthBytes_ > 1) {
            status.rc = ProtocolError;
            return status;
        }
        // Refused before the body buffer is allocated.
        if (length_ > kMaxIncomingPacket) {
            status.rc = PayloadTooLarge;
            return status;
        }
        if (const int rc = Packet::makeIncoming(command_, length_, packet_)) {
            status.rc = rc;
            return status;
        }
        stage_ = length_ == 0 ? Stage::Complete : Stage::Body;
    }

    while (stage_ == Stage::Body) {
        const uint32_t missing = packet_.unread();
        // A stream that ends inside a body broke a packet the broker began:
        // not a plain loss of the connection.
        if (!receive(fd, packet_.data() + packet_.position(), missing, count, status, SystemError))
            return status;
        status.bytes += count;
        packet_.setPosition(packet_.position() + static_cast<uint32_t>(count));
        if (packet_.unread() == 0) {
            packet_.setPosition(0);
            stage_ = Stage::Complete;
        }
    }

    status.complete = true;
    return status;
}

Packet PacketReader::take()
{
    Packet packet = std::move(packet_);
    reset();
    return packet;
}

void PacketReader::reset()
{
    stage_ = Stage::Command;
    command_ = 0;
    lengthBytes_ = 0;
    multiplier_ = 1;
    length_ = 0;
    packet_ = Packet();
}

} // namespace mqtt
