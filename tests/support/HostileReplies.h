#pragma once

#include "tests/support/HttpStandIn.h"

#include "platform/net/ReplyLimits.h"

#include <QtEndian>

#include <array>
#include <chrono>
#include <thread>

namespace testsupport {

// Answers of a server that means the app harm, for HttpStandIn.

// What an endless body below writes before it falls silent: far past any
// bound the app keeps and what the buffers on the way hold.
constexpr qint64 kEndlessBodyBytes = 64LL * 1024 * 1024;

// A body that goes on and on (kEndlessBodyBytes, then the connection stays
// open and silent: a client that waits for the end never sees one).
inline StandInReply endlessBody(const QByteArray& contentType)
{
    return StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nConnection: close\r\n\r\n",
                                QByteArray(64 * 1024, ' '), kEndlessBodyBytes);
}

// A head that announces a body of 5 GB, and then nothing.
inline StandInReply claimsFiveGigabytes(const QByteArray& contentType)
{
    return StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: " + contentType
                                    + "\r\nContent-Length: 5368709120\r\n\r\n",
                                QByteArray(64 * 1024, ' '), 0);
}

// A body of 1 MB announced, one byte of it every `everyMs`: never idle long
// enough for an idle time-out.
inline StandInReply trickle(const QByteArray& contentType, int everyMs)
{
    return StandInReply::stream(
        "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: 1048576\r\n\r\n", " ", -1, everyMs);
}

// An endless body in chunks of 64 kB, as fast as the link takes them
// (`bytes` of it, then silence).
inline StandInReply endlessChunks(const QByteArray& contentType, qint64 bytes = kEndlessBodyBytes)
{
    return StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: " + contentType
                                    + "\r\nTransfer-Encoding: chunked\r\n\r\n",
                                "10000\r\n" + QByteArray(64 * 1024, ' ') + "\r\n", bytes);
}

// One chunk declared of 2^48 - 1 bytes, whose bytes then come without end.
inline StandInReply oneHugeChunk(const QByteArray& contentType, qint64 bytes = kEndlessBodyBytes)
{
    return StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: " + contentType
                                    + "\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffff\r\n",
                                QByteArray(64 * 1024, ' '), bytes);
}

// A redirect to `location` (a path of the same server or a full address).
inline StandInReply redirectTo(const QByteArray& location, int status = 302)
{
    StandInReply reply = StandInReply::text({}, {}, status);
    reply.headers.append({"Location", location});
    return reply;
}

// The zlib stream of `data` (what "Content-Encoding: deflate" names).
inline QByteArray deflateOf(const QByteArray& data)
{
    return qCompress(data, 9).mid(4);
}

// Raw deflate data of `data`: its zlib stream without the two-byte head and
// the check sum.
inline QByteArray rawDeflateOf(const QByteArray& data)
{
    const QByteArray zlib = deflateOf(data);
    return zlib.mid(2, zlib.size() - 6);
}

// `data` as one gzip member: the raw deflate data between gzip's head and
// its check sum and length.
inline QByteArray gzipOf(const QByteArray& data)
{
    if (data.isEmpty()) // what gzip(1) writes for an empty file (qCompress makes no stream of nothing)
        return QByteArray::fromHex("1f8b08000000000002ff03000000000000000000");
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    char tail[8];
    qToLittleEndian<quint32>(crc, tail);
    qToLittleEndian<quint32>(quint32(data.size()), tail + 4);
    return QByteArray::fromHex("1f8b0800000000000203") + rawDeflateOf(data) + QByteArray(tail, 8);
}

// Bytes that compress little, so their compressed form spans many reads.
inline QByteArray incompressible(int size, quint32 seed = 7)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char((seed >> 16) & 0xff);
    }
    return bytes;
}

// What a compression bomb decodes to: 100 MB of blanks, in about 100 kB.
constexpr qint64 kBombDecodedBytes = 100LL * 1024 * 1024;

// A small reply that decodes to kBombDecodedBytes ("gzip" or "deflate").
// Announced, its length is given; streamed, it has none and the connection
// stays open and silent after it, so only its decoded bytes can end it.
inline StandInReply compressionBomb(const QByteArray& contentType, const QByteArray& encoding, bool announced)
{
    static const QByteArray gzip = gzipOf(QByteArray(kBombDecodedBytes, ' '));
    static const QByteArray deflate = deflateOf(QByteArray(kBombDecodedBytes, ' '));
    const QByteArray& body = encoding == "gzip" ? gzip : deflate;
    const QByteArray length =
        announced ? "Content-Length: " + QByteArray::number(body.size()) : QByteArray("Connection: close");
    return StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Encoding: " + encoding
                                    + "\r\n" + length + "\r\n\r\n",
                                body, body.size());
}

// Bytes past a reply's bound that may sit in the loopback's socket buffers
// when the client stops reading (the receiver's grows up to 32 MB here, the
// sender's up to 4 MB): a server that sent more was read ahead of the bound.
constexpr qint64 kSocketBufferBytes = 40LL * 1024 * 1024;

// Keeps the calling (main) thread busy, as a long layout does, until the
// server's streams sent `bytes` more than `from` or `ms` passed. A client
// that reads its socket only from the main thread's loop reads nothing
// meanwhile; one that reads on a thread of its own reads on.
inline void busyWhileServerStreams(const HttpStandIn& server, qint64 from, qint64 bytes, int ms = 1000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (server.streamedBytes() - from < bytes && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

// The deadline of every request answered into memory, shortened for one
// test, so a trickling server is given up on without waiting minutes.
class ShortRequestDeadline {
public:
    explicit ShortRequestDeadline(int ms) { plat::ReplyLimits::setRequestDeadlineMs(ms); }
    ~ShortRequestDeadline() { plat::ReplyLimits::setRequestDeadlineMs(0); }
    ShortRequestDeadline(const ShortRequestDeadline&) = delete;
    ShortRequestDeadline& operator=(const ShortRequestDeadline&) = delete;
};

} // namespace testsupport
