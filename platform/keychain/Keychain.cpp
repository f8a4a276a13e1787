/*
 * Keeps generic password items as a list of maps in one property list file. After checking the
 * class, each operation takes the shared lock and loads the list afresh, so nothing is cached
 * between calls. Adding, updating and removing work on that loaded copy and write the whole list
 * back, so a return before the save leaves the stored items unchanged. Service and account
 * together identify an item, and adding or updating refuses to make two alike.
 */
#include "platform/keychain/Keychain.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SetAside.h"
#include "platform/foundation/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace plat {

namespace {

// One lock for every keychain file of the process: operations are short and
// rare, and a read-modify-write must not interleave with another.
QMutex& fileLock()
{
    // Not recursive: a method that holds this lock must not call another public operation, or it
    // waits for itself.
    static QMutex mutex;
    return mutex;
}

// These keys shape a lookup's answer and are no part of an item, so matching skips them and add()
// and update() leave them out of what is stored.
bool isControlKey(const QString& key)
{
    return key == Keychain::ReturnData || key == Keychain::ReturnAttributes || key == Keychain::MatchLimit;
}

// The items of the file; false when the file exists but cannot be read. A
// file that is there but damaged is set aside (kept for rescue by hand) so
// that the keychain can be used again: its items are gone for this answer.
bool loadItems(const QString& path, QVariantList* items)
{
    items->clear();
    // A missing file is an empty keychain, so the first add() can create it.
    if (!QFileInfo::exists(path))
        return true;
    bool ok = false;
    const QVariant content = PropertyList::read(path, &ok);
    if (!ok || content.typeId() != QMetaType::QVariantList) {
        // A file that exists but could not be opened (a permission, a lock)
        // is not damaged: it is left as it is and the operation fails.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            qCWarning(lcPlatform) << "keychain file cannot be opened, left as it is:" << path;
            return false;
        }
        probe.close();
        // The list is still empty here. Success lets the caller start afresh; if the file could
        // not be moved away the load fails, so that add() does not write over it.
        return !setAsideDamagedFile(path, QStringLiteral("unreadable keychain")).isEmpty();
    }
    for (const QVariant& item : content.toList()) {
        if (item.typeId() == QMetaType::QVariantMap)
            items->append(item);
    }
    return true;
}

bool saveItems(const QString& path, const QVariantList& items)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    // The owner's execute bit is what lets the owner enter the folder on Unix.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Empty data counts as a failure, so it does not replace the stored items.
    const QByteArray data = PropertyList::toData(items, PropertyList::Format::Binary);
    // Restricted before the secret is written into the new file.
    if (data.isEmpty() || !writeWholeFile(path, data, QFile::ReadOwner | QFile::WriteOwner)) {
        qCWarning(lcPlatform) << "keychain file cannot be written:" << path;
        return false;
    }
    return true;
}

// An item matches when it has an equal value for each key of the query, control keys aside. Extra
// keys in the item do not matter, so a query with the class alone matches all items of that class.
bool matches(const QVariantMap& item, const QVariantMap& query)
{
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        if (isControlKey(it.key()))
            continue;
        if (item.value(it.key()) != it.value())
            return false;
    }
    return true;
}

// The identity of an item: its service and account (absent reads as "").
std::pair<QString, QString> identity(const QVariantMap& item)
{
    return {item.value(Keychain::Service).toString(), item.value(Keychain::Account).toString()};
}

bool sameIdentityElsewhere(const QVariantList& items, qsizetype except, const QVariantMap& candidate)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i != except && identity(items[i].toMap()) == identity(candidate))
            return true;
    }
    return false;
}

bool isGenericPassword(const QVariantMap& map)
{
    return map.value(Keychain::Class).toString() == Keychain::GenericPassword;
}

} // namespace

Keychain Keychain::defaultKeychain()
{
    return Keychain(AppFolders::library() + QStringLiteral("/Keychains/keychain.plist"));
}

Keychain::Keychain(const QString& filePath) : path_(filePath) {}

int Keychain::add(const QVariantMap& attributes)
{
    if (!isGenericPassword(attributes))
        return BadParameter;
    QMutexLocker locker(&fileLock());
    QVariantList items;
    if (!loadItems(path_, &items))
        return IOError;
    QVariantMap item;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (!isControlKey(it.key()))
            item.insert(it.key(), it.value());
    }
    // With -1 no index is excepted: the new item is compared with the whole list.
    if (sameIdentityElsewhere(items, -1, item))
        return DuplicateItem;
    items.append(item);
    return saveItems(path_, items) ? Success : IOError;
}

int Keychain::copyMatching(const QVariantMap& query, QVariant* result) const
{
    if (result)
        *result = QVariant();
    if (!isGenericPassword(query))
        return BadParameter;
    QMutexLocker locker(&fileLock());
    QVariantList items;
    loadItems(path_, &items);

    const bool wantData = query.value(ReturnData).toBool();
    const bool wantAttributes = query.value(ReturnAttributes).toBool();
    const bool all = query.value(MatchLimit).toString() == MatchLimitAll;
    QVariantList found;
    for (const QVariant& entry : std::as_const(items)) {
        const QVariantMap item = entry.toMap();
        if (!matches(item, query))
            continue;
        QVariant answer;
        if (wantAttributes) {
            QVariantMap attributes = item;
            if (!wantData)
                attributes.remove(ValueData);
            answer = attributes;
        } else if (wantData) {
            answer = item.value(ValueData);
        }
        // Appended even when neither data nor attributes were asked for: the empty answer still
        // marks a match, so such a query tests whether an item exists.
        found.append(answer);
        if (!all)
            break;
    }
    if (found.isEmpty())
        return ItemNotFound;
    if (result && (wantData || wantAttributes))
        *result = all ? QVariant(found) : found.first();
    return Success;
}

int Keychain::update(const QVariantMap& query, const QVariantMap& changes)
{
    if (!isGenericPassword(query) || changes.contains(Class))
        return BadParameter;
    QMutexLocker locker(&fileLock());
    QVariantList items;
    if (!loadItems(path_, &items))
        return IOError;
    bool any = false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        QVariantMap item = items[i].toMap();
        if (!matches(item, query))
            continue;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (!isControlKey(it.key()))
                item.insert(it.key(), it.value());
        }
        // Earlier matches already hold their changes. If accounts "a" and "b" of one service both
        // match and the change sets "c", the first passes and the second collides with it; nothing
        // is saved, not even the first.
        if (sameIdentityElsewhere(items, i, item))
            return DuplicateItem;
        items[i] = item;
        any = true;
    }
    if (!any)
        return ItemNotFound;
    return saveItems(path_, items) ? Success : IOError;
}

int Keychain::remove(const QVariantMap& query)
{
    if (!isGenericPassword(query))
        return BadParameter;
    QMutexLocker locker(&fileLock());
    QVariantList items;
    if (!loadItems(path_, &items))
        return IOError;
    // An unchanged size after the removal means nothing matched, and the file is not rewritten.
    const qsizetype before = items.size();
    items.removeIf([&](const QVariant& item) { return matches(item.toMap(), query); });
    if (items.size() == before)
        return ItemNotFound;
    return saveItems(path_, items) ? Success : IOError;
}

} // namespace plat
