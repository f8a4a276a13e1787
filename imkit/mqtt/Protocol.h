#pragma once

// The kit's MQTT 3.1 client library: result codes, packet types and limits.
// The library is plain C++ on POSIX sockets and threads (no Qt), so that the
// packet reader can also be built alone for fuzzing.

#include <cstdint>

namespace mqtt {

// Result codes of the library's operations. When a network step fails with
// one of them, the connection is closed and the same code goes to the
// disconnect callback (0 instead while disconnecting).
enum Result : int {
    Success = 0,
    NoMemory = 1,
    ProtocolError = 2, // malformed or unexpected packet from the broker
    InvalidArguments = 3,
    NoConnection = 4,      // no socket
    ConnectionRefused = 5, // CONNACK codes 1 to 5
    NotFound = 6,          // PUBREC for a message id that is not listed
    ConnectionLost = 7,    // end of stream before a body, reset, given up by the system; also a dead link
    PayloadTooLarge = 9,
    SystemError = 14,  // any other socket error, end of stream inside a body included
    LookupFailed = 15, // host name resolution
};

// First bytes of the packets (upper four bits: the type).
namespace packet {
constexpr uint8_t Connect = 0x10;
constexpr uint8_t Connack = 0x20;
constexpr uint8_t Publish = 0x30;
constexpr uint8_t Puback = 0x40;
constexpr uint8_t Pubrec = 0x50;
constexpr uint8_t Pubrel = 0x60;
constexpr uint8_t Pubcomp = 0x70;
constexpr uint8_t Subscribe = 0x80;
constexpr uint8_t Suback = 0x90;
constexpr uint8_t Unsubscribe = 0xA0;
constexpr uint8_t Unsuback = 0xB0;
constexpr uint8_t Pingreq = 0xC0;
constexpr uint8_t Pingresp = 0xD0;
constexpr uint8_t Disconnect = 0xE0;

constexpr uint8_t DupFlag = 0x08;
constexpr uint8_t RetainFlag = 0x01;
constexpr uint8_t QosOneFlag = 0x02; // PUBREL, SUBSCRIBE, UNSUBSCRIBE carry it
} // namespace packet

// Flags byte of the CONNECT.
namespace connectflag {
constexpr uint8_t UserName = 0x80;
constexpr uint8_t Password = 0x40;
constexpr uint8_t CleanSession = 0x02;
} // namespace connectflag

enum class LogLevel : int {
    Warning = 4,
    Error = 8,
    Debug = 16,
};

constexpr uint32_t kMaxRemainingLength = 268435455; // four length bytes
// The longest packet the reader takes from the broker. The largest real
// payload (a voice message of a minute, a picture's thumbnail) is well under
// 1 MB; a longer announced length is refused before anything is allocated.
constexpr uint32_t kMaxIncomingPacket = 4 * 1024 * 1024;
constexpr int kMaxInflight = 20;          // QoS 1 and 2 messages awaiting acknowledgement
constexpr int64_t kRetryCheckSeconds = 2; // between two re-send checks
// A dead link is told by what the socket knows, never by a guess at the
// link's speed. Bytes the socket holds that stop draining (the peer takes
// none of them) for kStalledSendSeconds mean a dead link, whatever is
// queued; a slow link keeps draining, however slowly, and stays. The system itself gives up on a
// peer that acknowledges nothing for kUserTimeoutMs (TCP_USER_TIMEOUT).
// A QoS 1 or 2 message unacknowledged for kAckWaitBeforeProbeSeconds has the
// link checked with a PINGREQ; any byte read answers it. Once the peer's
// system has acknowledged the PINGREQ (and all written before it), the
// answer is due within kProbeAnswerSeconds of the moment the broker can have
// read it were the link kSlowestLinkBytesPerSecond: whatever took the bytes
// may be a relay or a proxy that passes them on slowly, and the socket,
// drained, cannot tell such a link from a dead one. A link that died with
// little queued (its last bytes taken by a relay that passes nothing on) is
// closed so, and the owner connects anew; one that died behind a long voice
// is given the time the voice needs at that rate.
constexpr int64_t kStalledSendSeconds = 30;
constexpr int kUserTimeoutMs = 30000;
constexpr int64_t kAckWaitBeforeProbeSeconds = 20;
constexpr int64_t kProbeAnswerSeconds = 15;
constexpr int64_t kSlowestLinkBytesPerSecond = 1000; // 8 kbit/s
// A connect never blocks: a connection the broker's machine has not
// accepted within kConnectTimeoutSeconds (the system would go on sending its
// SYN for two minutes) is closed, and the owner tries again.
constexpr int64_t kConnectTimeoutSeconds = 10;
constexpr int kMaxPacketsPerRead = 1000; // packets one network step reads at most
// After its DISCONNECT the client waits this long at most for the broker to
// close the connection, taking the acknowledgements that come meanwhile,
// before it closes it itself.
constexpr int kDisconnectLingerMs = 1000;
constexpr uint8_t kProtocolLevel = 3;
constexpr const char* kKitProtocolName = "ZUZ"; // what the kit's broker expects in the CONNECT

} // namespace mqtt
