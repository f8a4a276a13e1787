/*
 * Translates between the client's values and MQTT packet bodies. Each builder checks its strings,
 * adds up the remaining length, has Packet allocate exactly that and then writes the fields in
 * wire order; the sum and the writes must change together, or the packet is overrun or left partly
 * unset. The parsers read from the cursor onward, so they expect a fresh packet, and may have
 * filled part of their output when they fail.
 */
#include "imkit/mqtt/PacketCodec.h"

#include "imkit/mqtt/Protocol.h"

namespace mqtt::codec {

namespace {
// The largest length the 16-bit prefix of writeString can hold; the builders test against it
// because a longer text would get a truncated prefix.
constexpr size_t kMaxString = 0xFFFF;
}

int buildConnect(const ConnectFields& fields, Packet& out)
{
    // A null pointer and an empty optional both mean no user name, while a present but empty
    // string is still sent.
    const bool hasUser = fields.username && fields.username->has_value();
    const bool hasPassword = hasUser && fields.password && fields.password->has_value();
    if (fields.protocolName.size() > kMaxString || fields.clientId.size() > kMaxString
        || (hasUser && (*fields.username)->size() > kMaxString)
        || (hasPassword && (*fields.password)->size() > kMaxString))
        return InvalidArguments;

    // Each string costs two length bytes plus its text. A 3-byte client id and a 2-byte user name
    // make 5 + 4 = 9; with a 4-byte protocol name the header is 10, so the remaining length is 19.
    size_t payload = 2 + fields.clientId.size();
    if (hasUser)
        payload += 2 + (*fields.username)->size();
    if (hasPassword)
        payload += 2 + (*fields.password)->size();
    // Protocol name string, level, flags and keep-alive come before the payload.
    const size_t header = 2 + fields.protocolName.size() + 1 + 1 + 2;

    // The flags tell the broker which strings follow, so they must be set under the same
    // conditions as the writes below.
    uint8_t flags = 0;
    if (fields.cleanSession)
        flags |= connectflag::CleanSession;
    if (hasUser)
        flags |= connectflag::UserName;
    if (hasPassword)
        flags |= connectflag::Password;

    if (const int rc = Packet::makeOutgoing(packet::Connect, static_cast<uint32_t>(header + payload), out))
        return rc;
    out.writeString(fields.protocolName);
    out.writeByte(kProtocolLevel);
    out.writeByte(flags);
    out.writeUint16(fields.keepAlive);
    out.writeString(fields.clientId);
    if (hasUser)
        out.writeString(**fields.username);
    if (hasPassword)
        out.writeString(**fields.password);
    return Success;
}

std::optional<uint32_t> publishRemainingLength(size_t topicLength, size_t payloadLength, int qos)
{
    // Added in 64 bits so that huge lengths cannot wrap round and pass the check. A 5-byte topic
    // and 10-byte payload give 17 at QoS 0, and 19 at QoS 1 with the message id.
    const uint64_t length = 2 + uint64_t(topicLength) + (qos > 0 ? 2 : 0) + uint64_t(payloadLength);
    if (length > kMaxRemainingLength)
        return std::nullopt;
    return static_cast<uint32_t>(length);
}

int buildPublish(uint16_t mid, std::string_view topic, const uint8_t* payload, uint32_t payloadLength, int qos,
                 bool retain, bool dup, Packet& out)
{
    if (topic.size() > kMaxString)
        return InvalidArguments;
    const auto length = publishRemainingLength(topic.size(), payloadLength, qos);
    if (!length)
        return PayloadTooLarge;
    // QoS sits in bits 1 and 2 of the first byte: a retained QoS 1 message that is no repeat gives
    // 0x30 | 0x02 | 0x01 = 0x33.
    uint8_t command = packet::Publish | static_cast<uint8_t>((qos & 0x03) << 1);
    if (dup)
        command |= packet::DupFlag;
    if (retain)
        command |= packet::RetainFlag;
    if (const int rc = Packet::makeOutgoing(command, *length, out))
        return rc;
    out.writeString(topic);
    if (qos > 0)
        out.writeUint16(mid);
    out.writeBytes(payload, payloadLength);
    // Kept at QoS 0 too, where the id is not on the wire.
    out.mid = mid;
    return Success;
}

// `command` is written as given, so it must already carry the flag bits its type requires, as
// PUBREL does.
int buildWithMessageId(uint8_t command, uint16_t mid, Packet& out)
{
    if (const int rc = Packet::makeOutgoing(command, 2, out))
        return rc;
    out.writeUint16(mid);
    out.mid = mid;
    return Success;
}

int buildEmpty(uint8_t command, Packet& out)
{
    return Packet::makeOutgoing(command, 0, out);
}

int buildSubscribe(uint16_t mid, std::string_view topic, uint8_t qos, Packet& out)
{
    if (topic.size() > kMaxString)
        return InvalidArguments;
    // Message id, topic length, topic and QoS byte: "a/b" gives 2 + 2 + 3 + 1 = 8. MQTT demands
    // the QoS 1 bit in the first byte of this packet.
    if (const int rc = Packet::makeOutgoing(packet::Subscribe | packet::QosOneFlag,
                                            static_cast<uint32_t>(2 + 2 + topic.size() + 1), out))
        return rc;
    out.writeUint16(mid);
    out.writeString(topic);
    out.writeByte(qos);
    out.mid = mid;
    return Success;
}

int buildUnsubscribe(uint16_t mid, std::string_view topic, Packet& out)
{
    if (topic.size() > kMaxString)
        return InvalidArguments;
    // The same layout without the QoS byte, so "a/b" gives 7.
    if (const int rc = Packet::makeOutgoing(packet::Unsubscribe | packet::QosOneFlag,
                                            static_cast<uint32_t>(2 + 2 + topic.size()), out))
        return rc;
    out.writeUint16(mid);
    out.writeString(topic);
    out.mid = mid;
    return Success;
}

int parsePublish(Packet& packet, ReceivedPublish& out)
{
    out.dup = packet.command() & packet::DupFlag;
    out.qos = (packet.command() >> 1) & 0x03;
    out.retain = packet.command() & packet::RetainFlag;
    if (out.qos == 3)
        return ProtocolError;
    if (const int rc = packet.readString(out.topic))
        return rc;
    if (out.topic.empty())
        return ProtocolError;
    out.mid = 0;
    if (out.qos > 0) {
        if (const int rc = packet.readUint16(out.mid))
            return rc;
        // Id 0 is reserved: an acknowledgement could never name the message.
        if (out.mid == 0)
            return ProtocolError;
    }
    // The payload is not copied: the offset points into the packet's buffer, which has to be kept
    // as long as the payload is used.
    out.payloadOffset = packet.position();
    out.payloadLength = packet.unread();
    return Success;
}

// Success means only that the packet is well formed; whether the broker accepted the connection is
// in `code`.
int parseConnack(Packet& packet, uint8_t& code)
{
    if (packet.remainingLength() != 2)
        return ProtocolError;
    uint8_t reserved = 0;
    if (const int rc = packet.readByte(reserved))
        return rc;
    return packet.readByte(code);
}

int parseMessageId(Packet& packet, uint16_t& mid)
{
    if (packet.remainingLength() != 2)
        return ProtocolError;
    return packet.readUint16(mid);
}

int parseSuback(Packet& packet, uint16_t& mid, std::vector<int>& grantedQos)
{
    if (const int rc = packet.readUint16(mid))
        return rc;
    grantedQos.clear();
    uint8_t qos = 0;
    while (packet.unread() > 0) {
        // Cannot fail, as the loop condition has just seen an unread byte. The value is passed on
        // as it came, so a refused topic appears as 128 (0x80), not as a QoS.
        packet.readByte(qos);
        grantedQos.push_back(qos);
    }
    return Success;
}

int parseEmpty(const Packet& packet)
{
    return packet.remainingLength() == 0 ? Success : ProtocolError;
}

} // namespace mqtt::codec
