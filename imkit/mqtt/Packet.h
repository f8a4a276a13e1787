#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mqtt {

// Writes `length` as an MQTT remaining length (7 bits a byte, least
// significant group first, 0x80 on every byte but the last) into `out`.
// Returns the number of bytes (1 to 4), or 0 when it would need a fifth.
int encodeRemainingLength(uint32_t length, uint8_t out[4]);

// One MQTT packet. An outgoing packet holds its whole wire form (first byte,
// remaining length, rest), allocated once in its full length; an incoming
// packet holds only the bytes after the remaining length. A cursor walks the
// buffer: writers fill an outgoing packet, readers take fields from an
// incoming one and fail with ProtocolError beyond its end.
class Packet {
public:
    Packet() = default;
    Packet(Packet&&) noexcept = default;
    Packet& operator=(Packet&&) noexcept = default;

    // Allocates an outgoing packet with its fixed header written; the cursor
    // stands after it. PayloadTooLarge past four length bytes, NoMemory when
    // the buffer cannot be had.
    static int makeOutgoing(uint8_t command, uint32_t remainingLength, Packet& out);
    // Allocates the body buffer of an incoming packet (cursor at 0).
    static int makeIncoming(uint8_t command, uint32_t remainingLength, Packet& out);

    uint8_t command() const { return command_; }
    uint8_t type() const { return command_ & 0xF0; }
    uint32_t remainingLength() const { return remainingLength_; }

    uint8_t* data() { return buffer_.get(); }
    const uint8_t* data() const { return buffer_.get(); }
    uint32_t size() const { return size_; }
    uint32_t position() const { return pos_; }
    void setPosition(uint32_t pos) { pos_ = pos; }
    uint32_t unread() const { return size_ - pos_; }
    // The buffer, shared, so a received payload can be handed on uncopied.
    std::shared_ptr<const uint8_t[]> sharedBuffer() const { return buffer_; }

    void writeByte(uint8_t byte);
    void writeUint16(uint16_t value);        // big-endian
    void writeString(std::string_view text); // 16-bit length, then the bytes
    void writeBytes(const void* bytes, size_t length);

    int readByte(uint8_t& byte);
    int readUint16(uint16_t& value);
    int readString(std::string& text);

    // Message id of an outgoing packet that carries one (0 for the others):
    // the QoS 0 publish callback, and the broker's answer naming it.
    int mid = 0;

private:
    static int allocate(uint32_t size, std::shared_ptr<uint8_t[]>& buffer);

    uint8_t command_ = 0;
    uint32_t remainingLength_ = 0;
    std::shared_ptr<uint8_t[]> buffer_;
    uint32_t size_ = 0;
    uint32_t pos_ = 0;
};

} // namespace mqtt
