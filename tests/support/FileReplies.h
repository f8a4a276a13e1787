#pragma once

#include "tests/support/HttpStandIn.h"

namespace testsupport {

// Answers of a file server for downloads that are cut, resumed or taken
// again, written as they are so nothing between reframes them. `validator`
// is a whole header line ("ETag: \"v1\"\r\n"), or empty for none.

// A file's bytes: a pattern that shows where a part was joined wrongly.
inline QByteArray fileBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// The whole file promised, `sent` bytes of it written, then the close.
inline StandInReply cutAfter(const QByteArray& whole, int sent, const QByteArray& validator)
{
    return StandInReply::rawBytes("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + validator
                                  + "Content-Length: " + QByteArray::number(whole.size())
                                  + "\r\nConnection: close\r\n\r\n" + whole.left(sent));
}

// All of the file with a 200.
inline StandInReply whole200(const QByteArray& whole, const QByteArray& validator)
{
    return cutAfter(whole, int(whole.size()), validator);
}

// The rest of the file from `from` on, as a server that honours ranges sends
// it; `withLength` false: no total and no length, framed by the close alone.
inline StandInReply restFrom(const QByteArray& whole, int from, const QByteArray& validator, bool withLength = true)
{
    const QByteArray tail = whole.mid(from);
    return StandInReply::rawBytes(
        "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n" + validator
        + "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(whole.size() - 1) + "/"
        + (withLength ? QByteArray::number(whole.size()) : QByteArray("*"))
        + (withLength ? "\r\nContent-Length: " + QByteArray::number(tail.size()) : QByteArray())
        + "\r\nConnection: close\r\n\r\n" + tail);
}

} // namespace testsupport
