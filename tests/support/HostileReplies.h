#pragma once

#include "tests/support/HttpStandIn.h"

#include "platform/net/BoundedReply.h"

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
