/*
 * Turns one dictionary of a content-server list into a ServiceItem by matching its keys.
 */
#include "services/ServiceItem.h"

#include "services/ServicesLog.h"

#include "platform/foundation/Values.h"

ServiceItem ServiceItem::fromDictionary(const QVariantMap& entry)
{
    ServiceItem item;
    // Walks the entry's keys instead of looking up four names, so that unknown ones can be logged.
    // Matching is case-sensitive, and a field whose key is absent stays null.
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        if (it.key() == QLatin1String("msg_title"))
            item.msg_title = plat::stringValue(it.value());
        else if (it.key() == QLatin1String("msg_image"))
            item.msg_image = plat::stringValue(it.value());
        else if (it.key() == QLatin1String("msg_id"))
            item.msg_id = plat::stringValue(it.value());
        else if (it.key() == QLatin1String("msg_url"))
            item.msg_url = plat::stringValue(it.value());
        else
            qCDebug(lcServices) << "ServiceItem forUndefinedKey:" << it.key();
    }
    return item;
}
