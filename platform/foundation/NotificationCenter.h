#pragma once

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Carries state changes between parts of the app by plain text names.
// Delivery is synchronous, on the posting thread, in registration order.
// An observer goes away by itself when its owner is destroyed; observers may
// add, remove (themselves or others) and post from inside a handler.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // `owner` may be null for an observer that lives as long as the process.
    // With a non-nil `object`, only notifications posted with an equal
    // object reach the handler.
    void addObserver(QObject* owner, const QString& name, Handler handler, const QVariant& object = {});
    // Removes the owner's observers of `name`, or all of them when `name` is
    // empty. A handler removed during a delivery is not called afterwards.
    void removeObserver(QObject* owner, const QString& name = {});

    void postNotificationName(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});
    void postNotification(const Notification& notification);

private:
    struct Observer {
        QObject* owner = nullptr; // identity only; never dereferenced
        QPointer<QObject> alive;  // null once the owner is gone
        bool hasOwner = false;
        QString name;
        QVariant object;
        Handler handler;
        std::atomic<bool> removed{false};
    };

    void watchOwner(QObject* owner);
    void ownerDestroyed(QObject* owner);
    void unwatchIfUnusedLocked(QObject* owner);

    QMutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    QHash<QObject*, QMetaObject::Connection> watched_;
};

} // namespace plat
