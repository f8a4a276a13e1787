// MQTT packet framing: the remaining-length encoding and the resumable reader.
#include "imkit/mqtt/Packet.h"
#include "imkit/mqtt/PacketReader.h"
#include "imkit/mqtt/Protocol.h"
#include "tests/support/MqttTestBroker.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of a local stream, the reading end non-blocking like the client's socket.
struct SocketPair {
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0); }
    ~SocketPair()
    {
        close(fds[0]);
        if (fds[1] >= 0)
            close(fds[1]);
    }
    void write(const QByteArray& bytes)
    {
        ASSERT_EQ(::write(fds[1], bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    void endStream()
    {
        close(fds[1]);
        fds[1] = -1;
    }
    int reader() const { return fds[0]; }
    int fds[2] = {-1, -1};
};

} // namespace

TEST(MqttPacketTest, RemainingLengthEncodingAtEveryByteBoundary)
{
    // The examples of the MQTT 3.1 protocol's remaining-length table.
    const struct {
        uint32_t length;
        const char* hex;
    } cases[] = {
        {0, "00"},         {127, "7f"},         {128, "8001"},         {16383, "ff7f"},
        {16384, "808001"}, {2097151, "ffff7f"}, {2097152, "80808001"}, {268435455, "ffffff7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        uint8_t bytes[4];
        const int count = mqtt::encodeRemainingLength(c.length, bytes);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes), count).toHex(), c.hex);
    }
    uint8_t bytes[4];
    EXPECT_EQ(mqtt::encodeRemainingLength(268435456, bytes), 0);
    mqtt::Packet packet;
    EXPECT_EQ(mqtt::Packet::makeOutgoing(0x30, 268435456, packet), mqtt::PayloadTooLarge);
}

TEST(MqttPacketTest, ReaderResumesAPacketArrivingOneByteAtATime)
{
    SocketPair pair;
    const QByteArray body(300, 'x');
    const QByteArray frame = testsupport::MqttTestBroker::frame(0x32, body); // two length bytes
    mqtt::PacketReader reader;

    for (qsizetype i = 0; i < frame.size(); ++i) {
        pair.write(frame.mid(i, 1));
        const auto status = reader.readFrom(pair.reader());
        ASSERT_EQ(status.rc, 0) << i;
        ASSERT_EQ(status.complete, i == frame.size() - 1) << i;
    }
    mqtt::Packet packet = reader.take();
    EXPECT_EQ(packet.command(), 0x32);
    EXPECT_EQ(packet.remainingLength(), 300u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(packet.data()), packet.size()), body);

    // Dry between packets: nothing to report, nothing broken.
    const auto idle = reader.readFrom(pair.reader());
    EXPECT_EQ(idle.rc, 0);
    EXPECT_FALSE(idle.complete);
}

// Every byte read counts (the link is alive while bytes come), a packet
// still arriving included.
TEST(MqttPacketTest, ReaderCountsTheBytesOfAPacketStillArriving)
{
    const QByteArray frame = testsupport::MqttTestBroker::frame(0x30, QByteArray(5000, 'y'));
    ASSERT_EQ(frame.size(), 5003);
    const struct {
        qsizetype sent;
        bool complete;
    } cases[] = {{1, false}, {2, false}, {3, false}, {103, false}, {5002, false}, {5003, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        SocketPair pair;
        mqtt::PacketReader reader;
        pair.write(frame.left(c.sent));
        const auto status = reader.readFrom(pair.reader());
        EXPECT_EQ(status.rc, 0);
        EXPECT_EQ(status.complete, c.complete);
        EXPECT_EQ(status.bytes, size_t(c.sent));
        EXPECT_EQ(reader.readFrom(pair.reader()).bytes, 0u) << "dry";
    }
}

TEST(MqttPacketTest, ReaderFailuresByWhereTheStreamBreaks)
{
    const struct {
        const char* name;
        const char* hex;
        bool endStream;
        int rc;
    } cases[] = {
        {"end of stream before a packet", "", true, mqtt::ConnectionLost},
        {"end of stream inside the length", "3080", true, mqtt::ConnectionLost},
        {"end of stream inside the body", "300a0001", true, mqtt::SystemError},
        {"fifth length byte", "30ffffffff01", false, mqtt::ProtocolError},
        // A length in more bytes than it needs (a zero group at the end).
        {"over-long length 80 00", "308000", false, mqtt::ProtocolError},
        {"over-long length ff 80 00", "30ff8000", false, mqtt::ProtocolError},
        {"over-long length 80 80 80 00", "3080808000", false, mqtt::ProtocolError},
        // Refused before anything is allocated for the body.
        {"body of 256 MB", "30ffffff7f", false, mqtt::PayloadTooLarge},
        {"body one byte over the limit", "3081808002", false, mqtt::PayloadTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        pair.write(QByteArray::fromHex(c.hex));
        if (c.endStream)
            pair.endStream();
        mqtt::PacketReader reader;
        EXPECT_EQ(reader.readFrom(pair.reader()).rc, c.rc);
    }
}

TEST(MqttPacketTest, ReaderTakesABodyAtTheLimit)
{
    static_assert(mqtt::kMaxIncomingPacket == 4 * 1024 * 1024);
    SocketPair pair;
    pair.write(QByteArray::fromHex("3080808002")); // 4 MiB
    mqtt::PacketReader reader;
    const auto status = reader.readFrom(pair.reader());
    EXPECT_EQ(status.rc, 0);
    EXPECT_FALSE(status.complete);
    EXPECT_EQ(status.bytes, 5u);
}

// A system error is reported with its errno wherever in the packet it
// happens, not only before the first byte.
TEST(MqttPacketTest, ReaderReportsTheErrnoOfAFailedReadAtEveryStage)
{
    const struct {
        const char* name;
        const char* before; // read from a working socket first
    } cases[] = {{"before the packet", ""}, {"inside the length", "3080"}, {"inside the body", "300a0001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        mqtt::PacketReader reader;
        if (*c.before) {
            pair.write(QByteArray::fromHex(c.before));
            ASSERT_EQ(reader.readFrom(pair.reader()).rc, 0);
        }
        const auto status = reader.readFrom(-1);
        EXPECT_EQ(status.rc, mqtt::SystemError);
        EXPECT_EQ(status.unexpectedErrno, EBADF);
    }
}
