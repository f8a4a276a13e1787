/*
 * Allocates packet buffers and moves typed fields in and out of them through one shared cursor.
 * Writers rely on the remaining length given to makeOutgoing being exactly what is written
 * afterwards, and check it only by assert. Readers check against the end of the buffer on each
 * call, since their lengths come from the network.
 */
#include "imkit/mqtt/Packet.h"

#include "imkit/mqtt/Protocol.h"

#include <cassert>
#include <cstring>
#include <new>

namespace mqtt {

int encodeRemainingLength(uint32_t length, uint8_t out[4])
{
    if (length > kMaxRemainingLength)
        return 0;
    int count = 0;
    // The body runs at least once, so length 0 still gives one byte and a result of 0 can only
    // mean too long. For 300: 300 % 128 is 44 (0x2C) with 2 left over, giving 0xAC, then 0x02.
    do {
        uint8_t digit = length % 128;
        length /= 128;
        if (length > 0)
            digit |= 0x80;
        out[count++] = digit;
    } while (length > 0);
    return count;
}

// Turns both ways of running out of memory, the array and the shared_ptr's control block, into
// NoMemory. Size 0 succeeds with a null buffer.
int Packet::allocate(uint32_t size, std::shared_ptr<uint8_t[]>& buffer)
{
    if (size == 0) {
        buffer.reset();
        return Success;
    }
    // Left uninitialised: every byte is written or read before use, and a
    // broker announcing a huge body costs address space, not memory.
    uint8_t* raw = new (std::nothrow) uint8_t[size];
    if (!raw)
        return NoMemory;
    try {
        buffer = std::shared_ptr<uint8_t[]>(raw);
    } catch (const std::bad_alloc&) {
        return NoMemory; // the failed constructor has freed `raw` already
    }
    return Success;
}

int Packet::makeOutgoing(uint8_t command, uint32_t remainingLength, Packet& out)
{
    uint8_t lengthBytes[4];
    const int count = encodeRemainingLength(remainingLength, lengthBytes);
    if (count == 0)
        return PayloadTooLarge;
    // Built aside and moved at the end, so `out` keeps its old content on failure.
    Packet packet;
    packet.command_ = command;
    packet.remainingLength_ = remainingLength;
    // A remaining length of 300 takes two length bytes, so the buffer is 1 + 2 + 300 = 303 bytes.
    packet.size_ = 1 + static_cast<uint32_t>(count) + remainingLength;
    if (const int rc = allocate(packet.size_, packet.buffer_))
        return rc;
    packet.writeByte(command);
    packet.writeBytes(lengthBytes, static_cast<size_t>(count));
    out = std::move(packet);
    return Success;
}

int Packet::makeIncoming(uint8_t command, uint32_t remainingLength, Packet& out)
{
    Packet packet;
    packet.command_ = command;
    packet.remainingLength_ = remainingLength;
    // The fixed header has been consumed by the reader, so only the body counts, and unread()
    // starts as the number of bytes still to receive.
    packet.size_ = remainingLength;
    if (const int rc = allocate(packet.size_, packet.buffer_))
        return rc;
    out = std::move(packet);
    return Success;
}

void Packet::writeByte(uint8_t byte)
{
    assert(pos_ + 1 <= size_);
    buffer_[pos_++] = byte;
}

void Packet::writeUint16(uint16_t value)
{
    writeByte(static_cast<uint8_t>(value >> 8));
    writeByte(static_cast<uint8_t>(value & 0xFF));
}

void Packet::writeString(std::string_view text)
{
    assert(text.size() <= 0xFFFF);
    writeUint16(static_cast<uint16_t>(text.size()));
    writeBytes(text.data(), text.size());
}

void Packet::writeBytes(const void* bytes, size_t length)
{
    // Keeps a null pointer with length 0, such as an empty payload, away from memcpy.
    if (length == 0)
        return;
    assert(pos_ + length <= size_);
    std::memcpy(buffer_.get() + pos_, bytes, length);
    pos_ += static_cast<uint32_t>(length);
}

int Packet::readByte(uint8_t& byte)
{
    if (unread() < 1)
        return ProtocolError;
    byte = buffer_[pos_++];
    return Success;
}

int Packet::readUint16(uint16_t& value)
{
    // Both bytes are checked before either is taken, so a failure leaves the cursor in place.
    if (unread() < 2)
        return ProtocolError;
    value = static_cast<uint16_t>((buffer_[pos_] << 8) | buffer_[pos_ + 1]);
    pos_ += 2;
    return Success;
}

int Packet::readString(std::string& text)
{
    uint16_t length = 0;
    if (const int rc = readUint16(length))
        return rc;
    // On this failure the cursor already stands behind the two length bytes, while `text` is
    // unchanged.
    if (unread() < length)
        return ProtocolError;
    text.assign(reinterpret_cast<const char*>(buffer_.get() + pos_), length);
    pos_ += length;
    return Success;
}

} // namespace mqtt
