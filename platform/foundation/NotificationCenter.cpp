/*
 * Delivers each posted notification to the observers registered for its name, in order of
 * registration, on the posting thread and before the post returns. One mutex guards both the
 * observer list and the map of connections that report an owner's destruction. Posting copies the
 * matching entries under that mutex and calls them after releasing it, so removal also has to flag
 * entries that such a copy may still hold.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/FoundationLog.h"

#include <algorithm>

namespace plat {

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never deleted, so owners destroyed during program exit still find it.
    static NotificationCenter* const center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, Handler handler, const QVariant& object)
{
    if (name.isEmpty() || !handler) {
        qCWarning(lcPlatform) << "notification observer without name or handler ignored";
        return;
    }
    auto observer = std::make_shared<Observer>();
    observer->owner = owner;
    observer->alive = owner;
    observer->hasOwner = owner != nullptr;
    observer->name = name;
    observer->object = object;
    observer->handler = std::move(handler);
    QMutexLocker lock(&mutex_);
    observers_.push_back(std::move(observer));
    // One connection serves an owner however many observers it registers.
    if (owner && !watched_.contains(owner)) {
        // Direct: the entries must be gone before the owner's memory is.
        watched_.insert(owner, QObject::connect(owner, &QObject::destroyed, [this, owner] { ownerDestroyed(owner); }));
    }
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name)
{
    QMutexLocker lock(&mutex_);
    // An empty name matches all of the owner's observers, and a null owner matches those
    // registered without one.
    auto matches = [&](const std::shared_ptr<Observer>& o) {
        return o->owner == owner && (name.isEmpty() || o->name == name);
    };
    // Flagged before the erase, since remove_if() moves entries about and a post under way sees
    // only the flag.
    for (auto& o : observers_) {
        if (matches(o))
            o->removed = true;
    }
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), matches), observers_.end());
    if (owner)
        unwatchIfUnusedLocked(owner);
}

void NotificationCenter::ownerDestroyed(QObject* owner)
{
    QMutexLocker lock(&mutex_);
    auto gone = [&](const std::shared_ptr<Observer>& o) { return o->owner == owner; };
    for (auto& o : observers_) {
        if (gone(o))
            o->removed = true;
    }
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), gone), observers_.end());
    watched_.remove(owner);
}

void NotificationCenter::unwatchIfUnusedLocked(QObject* owner)
{
    // The caller holds mutex_. The connection must stay while the owner has observers under other
    // names.
    const bool used = std::any_of(observers_.begin(), observers_.end(),
                                  [&](const std::shared_ptr<Observer>& o) { return o->owner == owner; });
    if (!used) {
        const auto it = watched_.find(owner);
        if (it != watched_.end()) {
            QObject::disconnect(it.value());
            watched_.erase(it);
        }
    }
}

void NotificationCenter::postNotificationName(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

void NotificationCenter::postNotification(const Notification& notification)
{
    std::vector<std::shared_ptr<Observer>> targets;
    {
        QMutexLocker lock(&mutex_);
        for (const auto& o : observers_) {
            if (o->name != notification.name)
                continue;
            // An observer registered without an object hears the name from any sender.
            if (o->object.isValid() && o->object != notification.object)
                continue;
            targets.push_back(o);
        }
    }
    // Handlers run unlocked so they can add, remove and post freely; the
    // snapshot keeps each entry alive, the flag and the owner check keep a
    // removed one silent.
    for (const auto& o : targets) {
        // hasOwner tells an owner that has died from one that was never given. The flag is read
        // just before each call, so an earlier handler can silence a later one.
        if (o->removed || (o->hasOwner && !o->alive))
            continue;
        o->handler(notification);
    }
}

} // namespace plat
