/*
 * Turns records and plain values into binary property lists and back. When writing, an object
 * fills a KeyedCoder, which converts each value to archived form as it is stored, and archive()
 * adds the file header. When reading, topOf() checks that header, a factory found by class name
 * makes the object, and the object reads its values from a coder. Nested objects take the same
 * path, each with a coder of its own. A class must be registered before an archive holding it is
 * read; writing needs no registration.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"

#include <QHash>
#include <QMutex>

namespace plat {

// Archived form. Property-list values stand for themselves; the rest is
// marked by a one-key dictionary:
//   {"$null": true}                          the null object
//   {"$dict": {key: value, ...}}             a dictionary
//   {"$class": name, "$values": {...}}       an archived object
// The file is {"$archiver": "VZKeyedArchiver", "$version": 1, "$top": value}.
namespace {

const QString kArchiver = QStringLiteral("$archiver");
const QString kArchiverName = QStringLiteral("VZKeyedArchiver");
const QString kVersion = QStringLiteral("$version");
const QString kTop = QStringLiteral("$top");
const QString kNull = QStringLiteral("$null");
const QString kDict = QStringLiteral("$dict");
const QString kClass = QStringLiteral("$class");
const QString kValues = QStringLiteral("$values");

QMutex registryMutex;
// The caller holds registryMutex. The map is built on first use, so a class registered during
// static initialisation finds it ready.
QHash<QString, KeyedArchiver::Factory>& registry()
{
    static QHash<QString, KeyedArchiver::Factory> factories;
    return factories;
}

// Plain value -> archived form; nil when it has none.
QVariant toArchived(const QVariant& value)
{
    // A property list has no null of its own, hence the marker.
    if (isNull(value))
        return QVariantMap{{kNull, true}};
    if (isDictionary(value)) {
        QVariantMap out;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QVariant v = toArchived(it.value());
            // One value without an archived form fails the whole container, at any depth, so no
            // partial dictionary or array is stored.
            if (!v.isValid())
                return {};
            out.insert(it.key(), v);
        }
        // Each dictionary is wrapped, so its own keys cannot be taken for markers: {"$null": 1}
        // becomes {"$dict": {"$null": 1}} and reads back as the same dictionary.
        return QVariantMap{{kDict, out}};
    }
    if (isArray(value)) {
        QVariantList out;
        for (const QVariant& element : value.toList()) {
            const QVariant v = toArchived(element);
            if (!v.isValid())
                return {};
            out.append(v);
        }
        return out;
    }
    return PropertyList::isPropertyListValue(value) ? value : QVariant();
}

// Reliable because toArchived() puts plain dictionaries under "$dict": a "$class" key at the outer
// level comes only from an archived object.
bool isArchivedObject(const QVariant& v)
{
    return isDictionary(v) && v.toMap().contains(kClass);
}

// Archived form -> plain value; archived objects inside read as nil.
QVariant fromArchived(const QVariant& value)
{
    if (isArray(value)) {
        QVariantList out;
        for (const QVariant& element : value.toList())
            out.append(fromArchived(element));
        return out;
    }
    if (isDictionary(value)) {
        const QVariantMap map = value.toMap();
        if (map.contains(kNull))
            return nullValue();
        if (map.contains(kDict)) {
            QVariantMap out;
            const QVariantMap inner = map.value(kDict).toMap();
            for (auto it = inner.cbegin(); it != inner.cend(); ++it)
                out.insert(it.key(), fromArchived(it.value()));
            return out;
        }
        // A dictionary with neither marker, which includes an archived object, has no plain value.
        return {};
    }
    return value;
}

} // namespace

// The two places that read and write a coder's archived values.
struct KeyedCoderAccess {
    static QVariant archivedObject(const Coding& object);
    static std::unique_ptr<Coding> objectFromArchived(const QVariant& archived, KeyedCoder& coder);
};

namespace {
QVariant archivedObject(const Coding& object)
{
    return KeyedCoderAccess::archivedObject(object);
}
std::unique_ptr<Coding> objectFromArchived(const QVariant& archived, KeyedCoder& coder)
{
    return KeyedCoderAccess::objectFromArchived(archived, coder);
}
} // namespace

QVariant KeyedCoderAccess::archivedObject(const Coding& object)
{
    // Each object gets a fresh coder, so a nested object may use the same keys as the one around
    // it.
    KeyedCoder coder;
    object.encodeWithCoder(coder);
    return QVariantMap{{kClass, object.className()}, {kValues, coder.values_}};
}

// Replaces whatever `coder` held. The coder is the caller's and is gone soon after the call, so
// initWithCoder() must take what it needs and keep no reference to it.
std::unique_ptr<Coding> KeyedCoderAccess::objectFromArchived(const QVariant& archived, KeyedCoder& coder)
{
    if (!isArchivedObject(archived))
        return nullptr;
    const QVariantMap map = archived.toMap();
    const QString className = map.value(kClass).toString();
    KeyedArchiver::Factory factory;
    {
        // The factory is copied out and called after the lock is released. The mutex is not
        // recursive, so a factory or initWithCoder() that registers a class or reads a nested
        // object would otherwise deadlock.
        QMutexLocker lock(&registryMutex);
        factory = registry().value(className);
    }
    if (!factory) {
        qCWarning(lcPlatform) << "archive holds an object of unknown class" << className;
        return nullptr;
    }
    std::unique_ptr<Coding> object = factory();
    if (!object)
        return nullptr;
    // Must come before initWithCoder(), which reads from these values.
    coder.values_ = map.value(kValues).toMap();
    object->initWithCoder(coder);
    return object;
}

namespace {

QByteArray archive(const QVariant& top)
{
    // No archive is written without a top value; empty data tells the caller of the failure.
    if (!top.isValid())
        return {};
    const QVariantMap file{{kArchiver, kArchiverName}, {kVersion, qint64(1)}, {kTop, top}};
    return PropertyList::toData(file, PropertyList::Format::Binary);
}

// The top value of an archive, or nil when the data is not one of ours.
QVariant topOf(const QByteArray& data)
{
    bool ok = false;
    const QVariant file = PropertyList::fromData(data, &ok);
    // The archiver name is checked because any other property list parses just as well.
    if (!ok || !isDictionary(file) || file.toMap().value(kArchiver).toString() != kArchiverName
        || !file.toMap().contains(kTop)) {
        qCWarning(lcPlatform) << "data is not a keyed archive;" << data.size() << "bytes ignored";
        return {};
    }
    return file.toMap().value(kTop);
}

} // namespace

Coding::~Coding() = default;

void KeyedCoder::encodeObject(const QVariant& value, const QString& key)
{
    // An earlier value under the same key stays as it was.
    if (isNil(value))
        return;
    const QVariant archived = toArchived(value);
    if (!archived.isValid()) {
        // Only this key is lost; the rest of the record is still archived.
        qCWarning(lcPlatform) << "value for key" << key << "cannot be archived; left out";
        return;
    }
    values_.insert(key, archived);
}

void KeyedCoder::encodeCodingObject(const Coding* object, const QString& key)
{
    // Stored directly, not through encodeObject(): that would wrap the object under "$dict", and
    // it would no longer be recognised as one.
    if (object)
        values_.insert(key, archivedObject(*object));
}

void KeyedCoder::encodeCodingObjects(const std::vector<const Coding*>& objects, const QString& key)
{
    QVariantList list;
    // Null pointers are skipped, so positions can shift: {a, null, b} is stored as two entries. An
    // empty list is still stored, and containsValueForKey() then answers true.
    for (const Coding* object : objects) {
        if (object)
            list.append(archivedObject(*object));
    }
    values_.insert(key, list);
}

bool KeyedCoder::containsValueForKey(const QString& key) const
{
    return values_.contains(key);
}

QVariant KeyedCoder::decodeObjectForKey(const QString& key) const
{
    const auto it = values_.constFind(key);
    // An object stored by encodeCodingObject() reads as nil here; decodeCodingObjectForKey() is
    // the call for it. The number, boolean and text readers all come through this method.
    return it == values_.cend() ? QVariant() : fromArchived(it.value());
}

qint64 KeyedCoder::decodeInt64ForKey(const QString& key) const
{
    return longLongValue(decodeObjectForKey(key));
}

int KeyedCoder::decodeIntForKey(const QString& key) const
{
    return intValue(decodeObjectForKey(key));
}

bool KeyedCoder::decodeBoolForKey(const QString& key) const
{
    return boolValue(decodeObjectForKey(key));
}

double KeyedCoder::decodeDoubleForKey(const QString& key) const
{
    return doubleValue(decodeObjectForKey(key));
}

QString KeyedCoder::decodeStringForKey(const QString& key) const
{
    const QVariant v = decodeObjectForKey(key);
    // A number or other non-text value gives an empty text; it is not converted.
    return isText(v) ? v.toString() : QString(QLatin1String(""));
}

std::unique_ptr<Coding> KeyedCoder::decodeCodingObjectForKey(const QString& key) const
{
    KeyedCoder inner;
    // A missing key yields an invalid value, which is turned down as not being an object, without
    // a log line.
    return objectFromArchived(values_.value(key), inner);
}

std::vector<std::unique_ptr<Coding>> KeyedCoder::decodeCodingObjectsForKey(const QString& key) const
{
    std::vector<std::unique_ptr<Coding>> out;
    const QVariant list = values_.value(key);
    if (!isArray(list))
        return out;
    for (const QVariant& element : list.toList()) {
        KeyedCoder inner;
        // Elements that cannot be made are dropped and the others keep their order, so the result
        // may be shorter than the stored list.
        if (auto object = objectFromArchived(element, inner))
            out.push_back(std::move(object));
    }
    return out;
}

void KeyedArchiver::registerClass(const QString& className, Factory factory)
{
    QMutexLocker lock(&registryMutex);
    // Registering a name again replaces its earlier factory.
    registry().insert(className, std::move(factory));
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const Coding& object)
{
    return archive(archivedObject(object));
}

QByteArray KeyedArchiver::archivedDataWithRootValue(const QVariant& value)
{
    const QVariant archived = toArchived(value);
    if (!archived.isValid())
        qCWarning(lcPlatform) << "value cannot be archived";
    // An invalid value passes through and comes out as empty data.
    return archive(archived);
}

std::unique_ptr<Coding> KeyedUnarchiver::unarchiveObjectWithData(const QByteArray& data)
{
    const QVariant top = topOf(data);
    if (!top.isValid())
        return nullptr;
    if (!isArchivedObject(top)) {
        qCWarning(lcPlatform) << "keyed archive holds a plain value, not an object";
        return nullptr;
    }
    KeyedCoder coder;
    return objectFromArchived(top, coder);
}

QVariant KeyedUnarchiver::unarchiveValueWithData(const QByteArray& data, bool* ok)
{
    // Cleared first, so each early return below reports failure.
    if (ok)
        *ok = false;
    const QVariant top = topOf(data);
    if (!top.isValid())
        return {};
    if (isArchivedObject(top)) {
        qCWarning(lcPlatform) << "keyed archive holds an object, not a plain value";
        return {};
    }
    if (ok)
        *ok = true;
    return fromArchived(top);
}

} // namespace plat
