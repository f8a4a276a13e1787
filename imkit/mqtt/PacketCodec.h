#pragma once

#include "imkit/mqtt/Packet.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Building the packets the client writes and taking apart the ones it reads.
// Every function answers a result code of Protocol.h.
namespace mqtt::codec {

struct ConnectFields {
    std::string_view protocolName;
    std::string_view clientId;
    const std::optional<std::string>* username = nullptr;
    const std::optional<std::string>* password = nullptr; // sent only together with a user name
    uint16_t keepAlive = 0;
    bool cleanSession = true;
};

int buildConnect(const ConnectFields& fields, Packet& out);
int buildPublish(uint16_t mid, std::string_view topic, const uint8_t* payload, uint32_t payloadLength, int qos,
                 bool retain, bool dup, Packet& out);
// PUBACK, PUBREC, PUBREL, PUBCOMP: the first byte, then the message id.
int buildWithMessageId(uint8_t command, uint16_t mid, Packet& out);
// PINGREQ, PINGRESP, DISCONNECT.
int buildEmpty(uint8_t command, Packet& out);
int buildSubscribe(uint16_t mid, std::string_view topic, uint8_t qos, Packet& out);
int buildUnsubscribe(uint16_t mid, std::string_view topic, Packet& out);

// The remaining length of a PUBLISH, or nothing past four length bytes.
std::optional<uint32_t> publishRemainingLength(size_t topicLength, size_t payloadLength, int qos);

// A received PUBLISH; the payload is the rest of the packet.
struct ReceivedPublish {
    bool dup = false;
    int qos = 0;
    bool retain = false;
    uint16_t mid = 0;
    std::string topic;
    uint32_t payloadOffset = 0;
    uint32_t payloadLength = 0;
};

// ProtocolError on an empty topic, QoS 3 or a field beyond the end.
int parsePublish(Packet& packet, ReceivedPublish& out);
// A CONNACK is a reserved byte and the return code, nothing more.
int parseConnack(Packet& packet, uint8_t& code);
// PUBACK, PUBREC, PUBREL, PUBCOMP, UNSUBACK: exactly a message id.
int parseMessageId(Packet& packet, uint16_t& mid);
// SUBACK: the message id and one granted QoS a topic.
int parseSuback(Packet& packet, uint16_t& mid, std::vector<int>& grantedQos);
// PINGREQ, PINGRESP: nothing after the remaining length.
int parseEmpty(const Packet& packet);

} // namespace mqtt::codec
