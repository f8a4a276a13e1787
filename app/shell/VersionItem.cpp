/*
 * Copies the version out of a map as a string; if the key is absent, the returned item keeps an
 * empty version.
 */
#include "app/shell/VersionItem.h"

#include "app/base/AppLog.h"

#include "platform/foundation/Values.h"

VersionItem VersionItem::fromDictionary(const QVariantMap& entry)
{
    VersionItem item;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        if (it.key() == QLatin1String("version"))
            item.version = plat::stringValue(it.value());
        else
            qCDebug(lcApp) << "VersionItem: no key" << it.key();
    }
    return item;
}
