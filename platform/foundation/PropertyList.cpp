#include "platform/foundation/PropertyList.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Values.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <memory>

namespace plat::PropertyList {

namespace {

// Deeper nesting than this is refused: no real list of ours comes near it,
// and it keeps recursion (ours and the parser's) far from the stack's end.
constexpr int kMaxDepth = 200;

// Seconds between 1970-01-01 and the property-list epoch 2001-01-01 (UTC).
constexpr qint64 kEpochOffsetSeconds = 978307200;

struct PlistDeleter {
    void operator()(plist_t node) const
    {
        if (node)
            plist_free(node);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

plist_t toNode(const QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    const int id = value.metaType().id();
    if (isDictionary(value)) {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            plist_t child = toNode(it.value(), depth + 1);
            if (!child)
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), child);
        }
        return dict.release();
    }
    if (isArray(value)) {
        PlistPtr array(plist_new_array());
        for (const QVariant& element : value.toList()) {
            plist_t child = toNode(element, depth + 1);
            if (!child)
                return nullptr;
            plist_array_append_item(array.get(), child);
        }
        return array.release();
    }
    switch (id) {
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), quint64(data.size()));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return nullptr;
        const qint64 ms = date.toMSecsSinceEpoch();
        qint64 seconds = ms / 1000;
        qint64 millis = ms % 1000;
        if (millis < 0) {
            millis += 1000;
            seconds -= 1;
        }
        seconds -= kEpochOffsetSeconds;
        if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
            return nullptr;
        return plist_new_date(int32_t(seconds), int32_t(millis * 1000));
    }
    default:
        break;
    }
    if (isNumber(value)) {
        // Integers go in as their 64-bit pattern; negative numbers come back
        // negative because readers take the pattern as signed.
        const quint64 bits = (id == QMetaType::ULongLong || id == QMetaType::ULong || id == QMetaType::UInt)
                                 ? value.toULongLong()
                                 : quint64(value.toLongLong());
        return plist_new_uint(bits);
    }
    return nullptr;
}

bool fromNode(plist_t node, int depth, QVariant& out)
{
    if (!node || depth > kMaxDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = bool(b);
        return true;
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        out = qint64(v);
        return true;
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        out = qint64(v);
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = d;
        return true;
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* text = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &text);
        else
            plist_get_key_val(node, &text);
        out = QString::fromUtf8(text ? text : "");
        free(text);
        return true;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        if (length > uint64_t(std::numeric_limits<int>::max())) {
            free(bytes);
            return false;
        }
        out = QByteArray(bytes ? bytes : "", qsizetype(length));
        free(bytes);
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0;
        int32_t usec = 0;
        plist_get_date_val(node, &sec, &usec);
        const qint64 ms = (qint64(sec) + kEpochOffsetSeconds) * 1000 + usec / 1000;
        out = QDateTime::fromMSecsSinceEpoch(ms);
        return true;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            QVariant element;
            if (!fromNode(plist_array_get_item(node, i), depth + 1, element))
                return false;
            list.append(element);
        }
        out = list;
        return true;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter)
            return false;
        bool good = true;
        for (;;) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, iter, &key, &child);
            if (!child) {
                free(key);
                break;
            }
            QVariant element;
            if (!key || !fromNode(child, depth + 1, element)) {
                free(key);
                good = false;
                break;
            }
            map.insert(QString::fromUtf8(key), element);
            free(key);
        }
        free(iter);
        if (good)
            out = map;
        return good;
    }
    default:
        return false;
    }
}

// The parsers recurse once per nesting level; a text nested deeper than we
// accept is refused before it reaches them.
bool xmlNestingWithinLimit(const QByteArray& data)
{
    int depth = 0;
    const char* p = data.constData();
    const char* end = p + data.size();
    while (p < end) {
        const char* lt = static_cast<const char*>(memchr(p, '<', size_t(end - p)));
        if (!lt)
            break;
        const char* q = lt + 1;
        const bool closing = q < end && *q == '/';
        if (closing)
            ++q;
        auto startsWith = [&](const char* word, size_t n) {
            return size_t(end - q) >= n && memcmp(q, word, n) == 0;
        };
        const bool container = startsWith("array", 5) || startsWith("dict", 4);
        if (container) {
            const char* gt = static_cast<const char*>(memchr(q, '>', size_t(end - q)));
            const bool empty = gt && gt > q && gt[-1] == '/';
            if (closing)
                depth = qMax(0, depth - 1);
            else if (!empty && ++depth > kMaxDepth)
                return false;
        }
        p = q;
    }
    return true;
}

bool isBinary(const QByteArray& data) { return data.startsWith("bplist00"); }

} // namespace

QVariant fromData(const QByteArray& data, bool* ok)
{
    if (ok)
        *ok = false;
    if (data.isEmpty() || data.size() > std::numeric_limits<int32_t>::max())
        return {};
    if (!isBinary(data) && !xmlNestingWithinLimit(data)) {
        qCWarning(lcPlatform) << "property list nested too deeply; refused";
        return {};
    }
    plist_t raw = nullptr;
    if (isBinary(data))
        plist_from_bin(data.constData(), uint32_t(data.size()), &raw);
    else
        plist_from_xml(data.constData(), uint32_t(data.size()), &raw);
    PlistPtr root(raw);
    QVariant value;
    if (!root || !fromNode(root.get(), 0, value))
        return {};
    if (ok)
        *ok = true;
    return value;
}

QByteArray toData(const QVariant& value, Format format)
{
    PlistPtr root(toNode(value, 0));
    if (!root) {
        qCWarning(lcPlatform) << "value has no property-list form; not written";
        return {};
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    QByteArray out;
    if (format == Format::Binary) {
        plist_to_bin(root.get(), &bytes, &length);
        if (bytes)
            out = QByteArray(bytes, qsizetype(length));
        plist_to_bin_free(bytes);
    } else {
        plist_to_xml(root.get(), &bytes, &length);
        if (bytes)
            out = QByteArray(bytes, qsizetype(length));
        plist_to_xml_free(bytes);
    }
    return out;
}

bool isPropertyListValue(const QVariant& value)
{
    PlistPtr root(toNode(value, 0));
    return root != nullptr;
}

QVariant read(const QString& path, bool* ok)
{
    if (ok)
        *ok = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    bool parsed = false;
    QVariant value = fromData(data, &parsed);
    if (!parsed) {
        qCWarning(lcPlatform) << "unreadable property list" << path;
        return {};
    }
    if (ok)
        *ok = true;
    return value;
}

bool write(const QString& path, const QVariant& value, Format format)
{
    const QByteArray data = toData(value, format);
    if (data.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qCWarning(lcPlatform) << "cannot write property list" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace plat::PropertyList
