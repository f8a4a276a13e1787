#pragma once

#include <QByteArray>
#include <QVariant>

// Packs plain values as MessagePack in the older format generation that the
// kit's peers read: every text and byte string is a raw (0xa0-0xbf, 0xda,
// 0xdb), never str8 or bin. Integers take their shortest form; doubles are
// float64. QString is packed as its UTF-8 bytes.
class MessagePackWriter {
public:
    static QByteArray pack(const QVariant& value);
};
