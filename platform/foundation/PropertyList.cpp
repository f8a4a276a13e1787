/*
 * Converts between QVariant trees and property-list bytes, with libplist's node tree as the middle
 * form. Writing runs toNode over the value and then one of the library's serialisers; reading
 * first screens the raw bytes, then lets the library parse them and copies its tree out through
 * fromNode. The screening has to come before the parse, because it refuses input on which the
 * library would abort or recurse too deeply. One depth limit governs both directions, and a
 * failure at any node fails the whole conversion.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/Values.h"
#include "platform/foundation/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace plat::PropertyList {

namespace {

// Deeper nesting than this is refused: no real list of ours comes near it,
// and it keeps recursion (ours and the parser's) far from the stack's end.
constexpr int kMaxDepth = 200;

// Seconds between 1970-01-01 and the property-list epoch 2001-01-01 (UTC).
constexpr qint64 kEpochOffsetSeconds = 978307200;

// plist_t is a plain void pointer, so unique_ptr has to be told how to free it. Freeing a root
// frees everything attached below it, so a child that already hangs in a tree must not get an
// owner of its own.
struct PlistDeleter {
    void operator()(plist_t node) const
    {
        if (node)
            plist_free(node);
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Builds the node for a value and, by recursion, for what it holds; null means that some part has
// no property-list form. The caller gets an unattached node and must attach or free it. The root
// is depth 0, so a value at depth 200 still passes and one at depth 201 fails the whole tree.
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
            // The child belongs to no tree yet, so the refusal below frees it by hand, while
            // PlistPtr frees the dictionary with the children set so far. Once set, a child is the
            // dictionary's to free.
            const QByteArray key = it.key().toUtf8();
            if (key.contains('\0')) {
                plist_free(child);
                return nullptr;
            }
            plist_dict_set_item(dict.get(), key.constData(), child);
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
    case QMetaType::QString: {
        // The library takes C texts: a NUL inside would cut the text short,
        // so such a text is refused rather than stored changed.
        const QByteArray utf8 = value.toString().toUtf8();
        if (utf8.contains('\0'))
            return nullptr;
        return plist_new_string(utf8.constData());
    }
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
        // Division rounds toward zero, so an instant before 1970 can leave a negative remainder,
        // which is moved into 0 to 999: -1500 ms gives -1 and -500, then -2 seconds and 500 ms.
        qint64 seconds = ms / 1000;
        qint64 millis = ms % 1000;
        if (millis < 0) {
            millis += 1000;
            seconds -= 1;
        }
        seconds -= kEpochOffsetSeconds;
        // The library takes 32-bit seconds counted from 2001, about 68 years either way. A date
        // beyond that is refused, as the cast below would turn it into a different one.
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

// Copies a node and what it holds into `out`, which is set only on success: a container is built
// in a local first, so a failure deep inside leaves the caller's variant as it was.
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
    // A UID comes back as a plain integer, so toNode would write it as an integer and not as a UID
    // again.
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
    case PLIST_STRING: {
        // By pointer and length: a text may hold a NUL character.
        uint64_t length = 0;
        // This pointer leads into the node itself and must not be freed, unlike the copies the
        // library hands out for keys and data below.
        const char* text = plist_get_string_ptr(node, &length);
        if (length > uint64_t(std::numeric_limits<int>::max()))
            return false;
        out = QString::fromUtf8(text ? text : "", text ? qsizetype(length) : 0);
        return true;
    }
    case PLIST_KEY: {
        char* text = nullptr;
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
        // Microseconds are cut to milliseconds, the finest step QDateTime keeps. toNode writes
        // whole milliseconds, so nothing is lost on its dates. The result is the same instant,
        // expressed in local time.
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
            // A null child marks the end. The key is a copy that has to be freed on each way out,
            // and a failure leaves by break, not return, so that the iterator is freed as well.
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
    // Counts open containers by looking at tag names alone: an opening tag adds one, a closing tag
    // takes one off and a self-closed tag changes nothing. The count stops at zero, because a
    // negative one left by stray closing tags would let later nesting go deeper than the limit.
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
        auto startsWith = [&](const char* word, size_t n) { return size_t(end - q) >= n && memcmp(q, word, n) == 0; };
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

bool isBinary(const QByteArray& data)
{
    return data.startsWith("bplist00");
}

// Reads `size` bytes, most significant first: 01 02 gives 258. Callers keep `size` within 1 to 8,
// which is what the result can hold.
quint64 bigEndian(const uchar* p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

// A look at a binary list before the library parses it. The library aborts
// on a dictionary key holding a NUL character (only a two-byte text object
// can carry one), and it recurses once per nesting level, slowly; so lists
// with such a text, with references in a cycle or nested deeper than we
// accept are refused here. Other damage is left to the parser, which
// rejects it.
class BinaryListCheck {
public:
    // Keeps a pointer into `data` and no copy, so the array must outlive the check.
    explicit BinaryListCheck(const QByteArray& data)
        : bytes_(reinterpret_cast<const uchar*>(data.constData()))
        , size_(quint64(data.size()))
    {
    }

    // True means only that nothing was found that must be kept from the parser. Data too short for
    // a header and trailer, or with a trailer that does not add up, also answers true and is left
    // for the parser to reject.
    bool acceptable()
    {
        if (size_ < 8 + 32)
            return true;
        const uchar* trailer = bytes_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = bigEndian(trailer + 8, 8);
        const quint64 top = bigEndian(trailer + 16, 8);
        table_ = bigEndian(trailer + 24, 8);
        // The reads that follow rest on these bounds: the whole offset table lies inside the data
        // and `top` is a real object. Dividing the space, where multiplying the count could
        // overflow, keeps the test sound for huge counts. With 100 bytes, a table at 60 and
        // two-byte offsets, a count above 20 ends here.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || table_ >= size_
            || count_ > (size_ - table_) / quint64(offsetSize_) || top >= count_)
            return true;
        // Every object is looked at, since a text object does not tell whether it serves as a key.
        for (quint64 i = 0; i < count_; ++i) {
            if (!textFreeOfNul(i))
                return false;
        }
        return depthWithinLimit(top);
    }

private:
    // `object` must be below count_, or the read leaves the offset table.
    quint64 offsetOf(quint64 object) const
    {
        return bigEndian(bytes_ + table_ + object * quint64(offsetSize_), offsetSize_);
    }

    // The element count of the object at `offset` and where its contents
    // start; false when the header runs past the end.
    bool header(quint64 offset, quint64& length, quint64& start) const
    {
        // The low four bits hold the count up to 14; 15 says that an integer object with the real
        // count follows. For the bytes 6F 10 14, the 10 announces one byte, so the length is 20
        // and the contents start three bytes after `offset`.
        length = bytes_[offset] & 0x0f;
        start = offset + 1;
        if (length != 0x0f)
            return true;
        if (start >= size_ || (bytes_[start] >> 4) != 0x1)
            return false;
        const int lengthSize = 1 << (bytes_[start] & 0x0f);
        if (lengthSize > 8 || start + 1 + quint64(lengthSize) > size_)
            return false;
        length = bigEndian(bytes_ + start + 1, lengthSize);
        start += 1 + quint64(lengthSize);
        return true;
    }

    bool textFreeOfNul(quint64 object) const
    {
        const quint64 offset = offsetOf(object);
        if (offset >= size_ || (bytes_[offset] >> 4) != 0x6)
            return true;
        quint64 length = 0, start = 0;
        // The length counts two-byte units, hence the half. A text that runs past the end is
        // passed over here as damage for the parser.
        if (!header(offset, length, start) || start > size_ || length > (size_ - start) / 2)
            return true;
        for (quint64 k = 0; k < length; ++k) {
            if (bytes_[start + 2 * k] == 0 && bytes_[start + 2 * k + 1] == 0)
                return false;
        }
        return true;
    }

    // The references an array, set or dictionary holds (none for others).
    std::vector<quint64> children(quint64 object) const
    {
        const quint64 offset = offsetOf(object);
        if (offset >= size_)
            return {};
        const int kind = bytes_[offset] >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return {};
        quint64 length = 0, start = 0;
        if (!header(offset, length, start))
            return {};
        // A dictionary stores all its key references and then as many value references, so its
        // count stands for twice that number.
        const quint64 refs = kind == 0xD ? length * 2 : length;
        // The length is tested against the data size first, so a huge count whose doubling wrapped
        // round is refused before `refs` is used. This also bounds the reserve below by the size
        // of the data.
        if (length > size_ || start > size_ || refs > (size_ - start) / quint64(refSize_))
            return {};
        std::vector<quint64> out;
        out.reserve(refs);
        for (quint64 k = 0; k < refs; ++k)
            out.push_back(bigEndian(bytes_ + start + k * quint64(refSize_), refSize_));
        return out;
    }

    // Longest chain of nested containers from `top`, without recursion;
    // false on a cycle or a chain deeper than kMaxDepth.
    bool depthWithinLimit(quint64 top) const
    {
        // An object is unknown until reached, open while it is on the current path, and then holds
        // its finished depth. Finished depths are reused, so an object shared by many containers
        // is expanded only once.
        constexpr int kUnknown = -1, kOpen = -2;
        std::vector<int> depth(count_, kUnknown);
        struct Frame {
            quint64 object;
            std::vector<quint64> children;
            size_t next = 0;
            int deepest = 0;
        };
        std::vector<Frame> stack;
        stack.push_back({top, children(top)});
        depth[top] = kOpen;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.children.size()) {
                const quint64 child = frame.children[frame.next++];
                if (child >= count_)
                    continue;
                // The child is on the path that led here, so it contains itself.
                if (depth[child] == kOpen)
                    return false;
                if (depth[child] == kUnknown) {
                    // The stack size is the level the child would get: with 200 frames it sits at
                    // level 200 and passes, with 201 it is refused.
                    if (stack.size() > size_t(kMaxDepth))
                        return false;
                    depth[child] = kOpen;
                    // The push may move the frames in memory and leave `frame` dangling, so the
                    // loop starts over and takes the top again.
                    stack.push_back({child, children(child)});
                    continue;
                }
                frame.deepest = qMax(frame.deepest, depth[child] + 1);
                continue;
            }
            // An object without references counts 0 and a container is one more than its deepest
            // child: for an array holding an array holding a number, the results are 0, 1 and 2
            // from the inside out. References past count_ were skipped, so a container with
            // nothing else still counts 1.
            const int done = frame.children.empty() ? 0 : qMax(frame.deepest, 1);
            depth[frame.object] = done;
            stack.pop_back();
            if (!stack.empty())
                stack.back().deepest = qMax(stack.back().deepest, done + 1);
        }
        // The stack test sees only the current path. A long chain that ends in an object measured
        // earlier shows up only in this sum.
        return depth[top] <= kMaxDepth;
    }

    const uchar* bytes_;
    quint64 size_;
    // Bytes per offset-table entry; refSize_ is the same for an object reference. Both lie within
    // 1 to 8 once acceptable() has passed its bounds test, and the other methods depend on that.
    int offsetSize_ = 0;
    int refSize_ = 0;
    quint64 count_ = 0;
    // Where the offset table starts, counted in bytes from the start of the data.
    quint64 table_ = 0;
};

} // namespace

namespace {

// The parsed tree of a list, or null when the data is refused or damaged.
PlistPtr parse(const QByteArray& data)
{
    // The length is handed to the library as a 32-bit number, so larger data is refused before the
    // casts below.
    if (data.isEmpty() || data.size() > std::numeric_limits<int32_t>::max())
        return {};
    const bool binary = isBinary(data);
    // Binary lists hold zero bytes as a matter of course, so only XML is refused for having one.
    if (binary ? !BinaryListCheck(data).acceptable() : (data.contains('\0') || !xmlNestingWithinLimit(data))) {
        qCWarning(lcPlatform) << "malformed property list refused";
        return {};
    }
    plist_t raw = nullptr;
    if (binary)
        plist_from_bin(data.constData(), uint32_t(data.size()), &raw);
    else
        plist_from_xml(data.constData(), uint32_t(data.size()), &raw);
    // `raw` stays null when the library rejects the data, which gives the caller an empty pointer.
    return PlistPtr(raw);
}

QByteArray fileData(const QString& path, bool* ok)
{
    // `ok` must not be null here, unlike in the public functions. It reports only whether the file
    // opened.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    *ok = true;
    return file.readAll();
}

} // namespace

QVariant fromData(const QByteArray& data, bool* ok)
{
    if (ok)
        *ok = false;
    PlistPtr root = parse(data);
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
        // Each format's buffer goes back through its own free function. When the library produced
        // no bytes, `out` stays empty, which write() takes as a failure.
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
    // Builds the whole tree and drops it, so the answer always agrees with toData's own
    // conversion, at the cost of a full pass over the value.
    PlistPtr root(toNode(value, 0));
    return root != nullptr;
}

QVariant read(const QString& path, bool* ok)
{
    if (ok)
        *ok = false;
    bool opened = false;
    const QByteArray data = fileData(path, &opened);
    // A file that cannot be opened is reported through `ok` alone; the warning is kept for files
    // that open but do not parse.
    if (!opened)
        return {};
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

DictionaryEntries readDictionaryEntries(const QString& path, bool* ok)
{
    if (ok)
        *ok = false;
    bool opened = false;
    const QByteArray data = fileData(path, &opened);
    if (!opened)
        return {};
    PlistPtr root = parse(data);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) {
        qCWarning(lcPlatform) << "not a dictionary property list" << path;
        return {};
    }
    // The library keeps a dictionary's items in the order it read them.
    DictionaryEntries entries;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(root.get(), &iter);
    if (!iter)
        return {};
    bool good = true;
    for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(root.get(), iter, &key, &child);
        if (!child) {
            free(key);
            break;
        }
        QVariant element;
        // The root dictionary is depth 0, so its items start at 1, which gives the same nesting
        // limit as fromData.
        good = key && fromNode(child, 1, element);
        if (good)
            entries.append({QString::fromUtf8(key), element});
        free(key);
        if (!good)
            break;
    }
    free(iter);
    // One bad item drops the entries gathered so far, so a caller does not mistake part of a file
    // for the whole.
    if (!good) {
        qCWarning(lcPlatform) << "unreadable property list" << path;
        return {};
    }
    if (ok)
        *ok = true;
    return entries;
}

bool write(const QString& path, const QVariant& value, Format format)
{
    // Converting comes first, so a value that cannot be written neither creates the folder nor
    // touches the old file.
    const QByteArray data = toData(value, format);
    if (data.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeWholeFile(path, data);
}

} // namespace plat::PropertyList
