#pragma once

#include <QByteArray>
#include <QVariant>

struct msgpack_object;

// Turns received MessagePack bytes into plain values:
//   nil → the null object (a QVariant holding std::nullptr_t), boolean → bool,
//   positive integer → quint64, negative integer → qint64, float → double,
//   raw / str / bin → QByteArray (readers decode UTF-8 themselves),
//   array → QVariantList, map → QVariantMap (keys as text), anything else →
//   the null object.
// Old-format raws and new-format str8/bin both read, so payloads from newer
// MessagePack implementations are understood too.
class MessagePackParser {
public:
    // Decodes the first complete object of `data`; bytes after it are
    // ignored. Empty, incomplete or malformed bytes give an invalid QVariant.
    static QVariant parseData(const QByteArray& data);

    // Decodes objects one after another until no complete object is left.
    static QVariantList parseMultiData(const QByteArray& data);

    // Converts one decoded msgpack-c object.
    static QVariant createUnpackedObject(const msgpack_object& object);

    // Length in bytes of the first complete object at `offset`, or -1 when
    // the bytes there hold no complete, well-formed object. Every container
    // must declare no more elements than bytes remain, so a tiny payload can
    // never make the decoder reserve memory for millions of elements.
    static qsizetype completeObjectLength(const QByteArray& data, qsizetype offset = 0);
};
