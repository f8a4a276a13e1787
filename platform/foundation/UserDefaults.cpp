/*
 * Keeps keys and values in memory and mirrors them to one property-list file. Lookups read the map
 * only; a change edits the map, marks it dirty and writes the whole file before releasing the
 * lock. The methods ending in Locked expect the caller to hold mutex_, which is not recursive, so
 * no method may call a locking one while it holds it.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SetAside.h"
#include "platform/foundation/Values.h"

#include <QFileInfo>

namespace plat {

UserDefaults& UserDefaults::standard()
{
    static const auto standardPath = [] { return AppFolders::preferences() + QStringLiteral("/vari_zidu.plist"); };
    // Made once and not deleted, so the pointer the home-move callback captures stays good.
    static UserDefaults* const defaults = [] {
        auto* made = new UserDefaults(standardPath());
        AppFolders::whenHomeMoves([made] {
            QMutexLocker lock(&made->mutex_);
            // Pending changes must go out before the load, which replaces path_ and empties
            // values_.
            if (made->dirty_)
                made->writeLocked();
            made->loadLocked(standardPath());
        });
        return made;
    }();
    return *defaults;
}

UserDefaults::UserDefaults(const QString& plistPath)
{
    QMutexLocker lock(&mutex_);
    loadLocked(plistPath);
}

QString UserDefaults::path() const
{
    QMutexLocker lock(&mutex_);
    return path_;
}

void UserDefaults::loadLocked(const QString& path)
{
    path_ = path;
    values_.clear();
    dirty_ = false;
    if (!QFileInfo::exists(path_))
        return;
    bool ok = false;
    const QVariant stored = PropertyList::read(path_, &ok);
    // A readable list whose root is not a dictionary counts as damaged too.
    if (ok && isDictionary(stored)) {
        values_ = stored.toMap();
        return;
    }
    // A damaged file is kept aside rather than overwritten by the next
    // change, so whatever it still holds can be recovered by hand.
    setAsideDamagedFile(path_, QStringLiteral("unreadable user defaults"));
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    return valueForKey(values_, key);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (isText(value))
        return value.toString();
    if (isNumber(value))
        return description(value);
    return QString();
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    // Handed on before the lock is taken: removeObjectForKey locks for itself.
    if (isNil(value)) {
        removeObjectForKey(key);
        return;
    }
    if (!PropertyList::isPropertyListValue(value)) {
        qCWarning(lcPlatform) << "user defaults: value for" << key << "has no property-list form; not stored";
        return;
    }
    QMutexLocker lock(&mutex_);
    values_.insert(key, value);
    // Only a successful write clears this, so after a failure the next change or synchronize()
    // tries again with the whole map.
    dirty_ = true;
    writeLocked();
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    QMutexLocker lock(&mutex_);
    // Removing an absent key leaves the file untouched.
    if (values_.remove(key) == 0)
        return;
    dirty_ = true;
    writeLocked();
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&mutex_);
    return !dirty_ || writeLocked();
}

bool UserDefaults::writeLocked()
{
    if (!PropertyList::write(path_, values_, PropertyList::Format::Binary)) {
        qCWarning(lcPlatform) << "user defaults not written to" << path_;
        return false;
    }
    dirty_ = false;
    return true;
}

} // namespace plat
