/*
 * Walks a QVariant tree and streams it through msgpack-c into one QByteArray. pack connects the
 * packer to that buffer through appendToByteArray, and packValue picks an encoding by the stored
 * type, calling itself for list elements and map values. The packer keeps a pointer to the buffer,
 * which must stay in place until packing ends.
 */
#include "imkit/messages/MessagePackWriter.h"

#include <msgpack.h>

namespace {

void packValue(msgpack_packer* pk, const QVariant& value);

void packRaw(msgpack_packer* pk, const QByteArray& bytes)
{
    // The header carries the length and must precede the body. A 40-byte string starts with da 00
    // 28, as lengths above 31 go straight to the 16-bit form.
    msgpack_pack_v4raw(pk, static_cast<size_t>(bytes.size()));
    msgpack_pack_v4raw_body(pk, bytes.constData(), static_cast<size_t>(bytes.size()));
}

void packValue(msgpack_packer* pk, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        value.toBool() ? msgpack_pack_true(pk) : msgpack_pack_false(pk);
        break;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        msgpack_pack_int64(pk, value.toLongLong());
        break;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        msgpack_pack_uint64(pk, value.toULongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        msgpack_pack_double(pk, value.toDouble());
        break;
    case QMetaType::QByteArray:
        packRaw(pk, value.toByteArray());
        break;
    case QMetaType::QString:
        packRaw(pk, value.toString().toUtf8());
        break;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        msgpack_pack_array(pk, static_cast<size_t>(list.size()));
        for (const QVariant& element : list)
            packValue(pk, element);
        break;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        // The pair count goes first, and each pair must then write exactly two objects.
        // QVariantMap iterates in key order, so equal maps give equal bytes.
        msgpack_pack_map(pk, static_cast<size_t>(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            packRaw(pk, it.key().toUtf8());
            packValue(pk, it.value());
        }
        break;
    }
    // An invalid, null or unlisted type still writes one object, which keeps the count of an
    // enclosing container true.
    default:
        msgpack_pack_nil(pk);
        break;
    }
}

int appendToByteArray(void* data, const char* buf, size_t len)
{
    // Returning zero tells msgpack-c that the write succeeded.
    static_cast<QByteArray*>(data)->append(buf, static_cast<qsizetype>(len));
    return 0;
}

} // namespace

QByteArray MessagePackWriter::pack(const QVariant& value)
{
    QByteArray bytes;
    msgpack_packer packer;
    msgpack_packer_init(&packer, &bytes, appendToByteArray);
    packValue(&packer, value);
    return bytes;
}
