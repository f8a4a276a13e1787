/*
 * Builds an app entry by walking the keys the reply holds, not the fields of the struct. The two
 * counts are converted to numbers first; other keys are looked up in a table that pairs a name
 * with a member.
 */
#include "services/appItem.h"

#include "services/ServicesLog.h"

#include "platform/foundation/Values.h"

#include <initializer_list>
#include <utility>

appItem appItem::fromDictionary(const QVariantMap& entry)
{
    // A new text field needs a row here, or its key is logged as unknown. Names match exactly,
    // including case.
    static const std::initializer_list<std::pair<const char*, QString appItem::*>> texts{
        {"openCity", &appItem::openCity}, {"appid", &appItem::appid},   {"appname", &appItem::appname},
        {"appicon", &appItem::appicon},   {"appurl", &appItem::appurl}, {"apppackagename", &appItem::apppackagename},
        {"urlcheme", &appItem::urlcheme}, {"sortNo", &appItem::sortNo},
    };
    appItem item;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        if (it.key() == QLatin1String("recommend")) {
            item.recommend = plat::intValue(it.value());
            // Skipping the rest keeps this key out of the text lookup, which would report it as
            // undefined.
            continue;
        }
        if (it.key() == QLatin1String("hit")) {
            item.hit = plat::longLongValue(it.value());
            continue;
        }
        bool known = false;
        for (const auto& [name, member] : texts) {
            if (it.key() == QLatin1String(name)) {
                item.*member = plat::stringValue(it.value());
                known = true;
                break;
            }
        }
        if (!known)
            qCInfo(lcServices).noquote() << "forUndefinedKey:" + it.key();
    }
    return item;
}
