#include "imkit/mqtt/PacketReader.h"

#include "imkit/mqtt/Protocol.h"

#include <cerrno>

#include <sys/socket.h>

namespace mqtt {

namespace {

enum class Outcome { Data, EndOfStream, Dry, Reset, Failed };

Outcome receive(int fd, uint8_t* into, size_t length, ssize_t& count)
{
    for (;;) {
        count = recv(fd, into, length, 0);
        if (count > 0)
            return Outcome::Data;
        if (count == 0)
            return Outcome::EndOfStream;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Outcome::Dry;
        if (errno == ECONNRESET)
            return Outcome::Reset;
        return Outcome::Failed;
    }
}

constexpr uint32_t kLongBodyMissing = 1000;

} // namespace

PacketReader::Status PacketReader::readFrom(int fd)
{
    Status status;
    ssize_t count = 0;

    if (stage_ == Stage::Command) {
        switch (receive(fd, &command_, 1, count)) {
        case Outcome::Data:
            stage_ = Stage::Length;
            lengthBytes_ = 0;
            multiplier_ = 1;
            length_ = 0;
            break;
        case Outcome::Dry:
            return status;
        case Outcome::EndOfStream:
        case Outcome::Reset:
            status.rc = ConnectionLost;
            return status;
        case Outcome::Failed:
            status.unexpectedErrno = errno;
            status.rc = SystemError;
            return status;
        }
    }

    while (stage_ == Stage::Length) {
        uint8_t byte = 0;
        switch (receive(fd, &byte, 1, count)) {
        case Outcome::Data:
            break;
        case Outcome::Dry:
            return status;
        case Outcome::EndOfStream:
        case Outcome::Reset:
            status.rc = ConnectionLost;
            return status;
        case Outcome::Failed:
            status.rc = SystemError;
            return status;
        }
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
        if (const int rc = Packet::makeIncoming(command_, length_, packet_)) {
            status.rc = rc;
            return status;
        }
        stage_ = length_ == 0 ? Stage::Complete : Stage::Body;
    }

    while (stage_ == Stage::Body) {
        const uint32_t missing = packet_.unread();
        switch (receive(fd, packet_.data() + packet_.position(), missing, count)) {
        case Outcome::Data:
            packet_.setPosition(packet_.position() + static_cast<uint32_t>(count));
            if (packet_.unread() == 0) {
                packet_.setPosition(0);
                stage_ = Stage::Complete;
            }
            break;
        case Outcome::Dry:
            status.longBodyPending = missing > kLongBodyMissing;
            return status;
        case Outcome::Reset:
            status.rc = ConnectionLost;
            return status;
        case Outcome::EndOfStream:
        case Outcome::Failed:
            status.rc = SystemError;
            return status;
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
