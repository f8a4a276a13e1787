#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace testsupport {

// Records the object of every post of one notification name, from its
// construction on; it stops listening when it goes.
class Posts : public QObject {
public:
    explicit Posts(const QString& name)
    {
        plat::NotificationCenter::defaultCenter().addObserver(
            this, name, [this](const plat::Notification& notification) { objects << notification.object; });
    }
    int count() const { return int(objects.size()); }
    QVariantList objects;
};

} // namespace testsupport
