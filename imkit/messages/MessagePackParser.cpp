/*
 * Decodes MessagePack bytes in two passes. A first walk over the raw bytes, completeObjectLength,
 * proves that a whole object is present and that its containers claim no more elements than bytes
 * remain. Then msgpack-c unpacks that stretch, and createUnpackedObject turns the result into
 * QVariants recursively. parseData runs this once; parseMultiData repeats it with an offset that
 * moves on after each success. The values own their bytes, so they outlive both the input and
 * msgpack-c's memory.
 */
#include "imkit/messages/MessagePackParser.h"

#include <msgpack.h>

#include <cstddef>

namespace {

// Big-endian unsigned value of `width` bytes at `p`.
quint64 readBigEndian(const uchar* p, int width)
{
    quint64 value = 0;
    // Each round shifts the earlier bytes up by eight bits, so 01 2c gives 1 * 256 + 44 = 300. The
    // caller must have checked that `width` bytes are there.
    for (int i = 0; i < width; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Unpacks one object at *offset with msgpack-c after checking that the bytes
// there hold a complete, bounded object. Advances *offset past it.
bool unpackOne(const QByteArray& data, qsizetype* offset, QVariant* out)
{
    // Failure here leaves *offset and *out untouched. The length also caps what msgpack-c may read
    // below.
    const qsizetype length = MessagePackParser::completeObjectLength(data, *offset);
    if (length <= 0)
        return false;
    msgpack_unpacked result;
    msgpack_unpacked_init(&result);
    size_t position = 0;
    const msgpack_unpack_return rc =
        msgpack_unpack_next(&result, data.constData() + *offset, static_cast<size_t>(length), &position);
    const bool ok = rc == MSGPACK_UNPACK_SUCCESS || rc == MSGPACK_UNPACK_EXTRA_BYTES;
    // The conversion must come before the destroy call below, which frees the memory that
    // result.data points into. `position` counts from the start of this object, so it is added to
    // *offset.
    if (ok) {
        *out = MessagePackParser::createUnpackedObject(result.data);
        *offset += static_cast<qsizetype>(position);
    }
    msgpack_unpacked_destroy(&result);
    return ok;
}

// QVariantMap needs text keys: a raw is decoded as UTF-8, a nil key becomes the empty string and a
// number its digits, so the number 1 and the text "1" end up as the same key.
QString mapKeyText(const QVariant& key)
{
    if (key.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(key.toByteArray());
    if (key.typeId() == QMetaType::Nullptr || !key.isValid())
        return QString();
    return key.toString();
}

} // namespace

QVariant MessagePackParser::parseData(const QByteArray& data)
{
    QVariant object;
    qsizetype offset = 0;
    if (!unpackOne(data, &offset, &object))
        return {};
    return object;
}

QVariantList MessagePackParser::parseMultiData(const QByteArray& data)
{
    QVariantList objects;
    qsizetype offset = 0;
    QVariant object;
    // A nil object is kept, since a QVariant holding nullptr is valid. A broken object ends the
    // loop, and the ones before it are still returned.
    while (offset < data.size() && unpackOne(data, &offset, &object)) {
        if (object.isValid())
            objects.append(object);
    }
    return objects;
}

QVariant MessagePackParser::createUnpackedObject(const msgpack_object& object)
{
    switch (object.type) {
    case MSGPACK_OBJECT_NIL:
        return QVariant::fromValue(nullptr);
    case MSGPACK_OBJECT_BOOLEAN:
        return QVariant(object.via.boolean);
    case MSGPACK_OBJECT_POSITIVE_INTEGER:
        return QVariant(static_cast<quint64>(object.via.u64));
    case MSGPACK_OBJECT_NEGATIVE_INTEGER:
        return QVariant(static_cast<qint64>(object.via.i64));
    case MSGPACK_OBJECT_FLOAT32:
    case MSGPACK_OBJECT_FLOAT64:
        return QVariant(object.via.f64);
    case MSGPACK_OBJECT_STR:
        // The explicit size keeps zero bytes inside the string, and the constructor copies, which
        // detaches the value from msgpack-c's memory.
        return QVariant(QByteArray(object.via.str.ptr, static_cast<qsizetype>(object.via.str.size)));
    case MSGPACK_OBJECT_BIN:
        return QVariant(QByteArray(object.via.bin.ptr, static_cast<qsizetype>(object.via.bin.size)));
    case MSGPACK_OBJECT_ARRAY: {
        QVariantList list;
        list.reserve(static_cast<qsizetype>(object.via.array.size));
        for (uint32_t i = 0; i < object.via.array.size; ++i)
            list.append(createUnpackedObject(object.via.array.ptr[i]));
        return list;
    }
    case MSGPACK_OBJECT_MAP: {
        QVariantMap map;
        for (uint32_t i = 0; i < object.via.map.size; ++i) {
            const msgpack_object_kv& pair = object.via.map.ptr[i];
            // When two keys are equal as text, the later pair replaces the earlier one.
            map.insert(mapKeyText(createUnpackedObject(pair.key)), createUnpackedObject(pair.val));
        }
        return map;
    }
    default:
        return QVariant::fromValue(nullptr);
    }
}

// Walks the object without recursion: `pending` counts the objects still owed, each type byte
// takes one off and a container adds its elements. For 92 01 a1 61, the 92 makes pending 2 at
// position 1, the 01 takes one byte, the a1 takes two, and the result is 4.
qsizetype MessagePackParser::completeObjectLength(const QByteArray& data, qsizetype offset)
{
    if (offset < 0 || offset >= data.size())
        return -1;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qint64 end = data.size();
    qint64 pos = offset;
    qint64 pending = 1; // objects still to read

    // Reads a header of `head` bytes whose last `width` bytes hold a length
    // or count; answers false when the header itself is cut short.
    auto lengthAt = [&](int head, int width, quint64* value) {
        if (end - pos < head)
            return false;
        *value = readBigEndian(bytes + pos + head - width, width);
        return true;
    };

    while (pending > 0) {
        if (pos >= end)
            return -1;
        const uchar type = bytes[pos];
        --pending;
        // The table of type bytes reads best one line each.
        // clang-format off
        qint64 size = 0;     // whole size of a scalar, header included
        quint64 count = 0;   // elements a container adds
        int head = 0;        // header size of a container or a sized scalar
        int width = 0;       // bytes of its length or count field
        bool container = false;
        qint64 extra = 0;    // fixed bytes after the length field (ext type)

        if (type <= 0x7f || type >= 0xe0 || type == 0xc0 || type == 0xc2 || type == 0xc3) {
            size = 1;
        } else if (type >= 0x80 && type <= 0x8f) {
            // A map owes two objects per pair, a key and a value: 82 gives count 4.
            container = true; head = 1; count = 2u * (type & 0x0f);
        } else if (type >= 0x90 && type <= 0x9f) {
            container = true; head = 1; count = type & 0x0f;
        } else if (type >= 0xa0 && type <= 0xbf) {
            // The low five bits are the length: a3 gives 1 + 3 = 4 bytes.
            size = 1 + (type & 0x1f);
        } else {
            switch (type) {
            case 0xc4: case 0xd9: head = 2; width = 1; break;           // bin8, str8
            case 0xc5: case 0xda: head = 3; width = 2; break;           // bin16, raw16
            case 0xc6: case 0xdb: head = 5; width = 4; break;           // bin32, raw32
            // An ext object has a type byte between its length and its data: c7 05 makes 2 + 1 + 5
            // = 8 bytes.
            case 0xc7: head = 2; width = 1; extra = 1; break;           // ext8
            case 0xc8: head = 3; width = 2; extra = 1; break;           // ext16
            case 0xc9: head = 5; width = 4; extra = 1; break;           // ext32
            case 0xca: size = 5; break;
            case 0xcb: size = 9; break;
            case 0xcc: case 0xd0: size = 2; break;
            case 0xcd: case 0xd1: size = 3; break;
            case 0xce: case 0xd2: size = 5; break;
            case 0xcf: case 0xd3: size = 9; break;
            case 0xd4: size = 3; break;
            case 0xd5: size = 4; break;
            case 0xd6: size = 6; break;
            case 0xd7: size = 10; break;
            case 0xd8: size = 18; break;
            case 0xdc: container = true; head = 3; width = 2; break;
            case 0xdd: container = true; head = 5; width = 4; break;
            case 0xde: container = true; head = 3; width = 2; break;
            case 0xdf: container = true; head = 5; width = 4; break;
            default: return -1; // 0xc1 is never used
            }
        }
        // clang-format on

        if (container) {
            if (width > 0) {
                if (!lengthAt(head, width, &count))
                    return -1;
                // The count field of these two map forms holds pairs. Doubling cannot overflow, as
                // the field has at most 32 bits and `count` has 64.
                if (type == 0xde || type == 0xdf)
                    count *= 2;
            }
            pos += head;
            // `pending` still includes the elements owed to outer containers, so nested ones
            // compete for the same remaining bytes. dc ff ff with three bytes after it asks for
            // 65535 objects and is refused.
            pending += static_cast<qint64>(count);
            // Every element needs at least one byte.
            if (pending > end - pos)
                return -1;
            continue;
        }
        if (width > 0) {
            quint64 length = 0;
            if (!lengthAt(head, width, &length))
                return -1;
            size = head + extra + static_cast<qint64>(length);
        }
        if (end - pos < size)
            return -1;
        pos += size;
    }
    return static_cast<qsizetype>(pos - offset);
}
