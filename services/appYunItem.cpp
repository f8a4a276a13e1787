/*
 * Copies a reply entry into a net-disk file record through a table that pairs each key with its
 * member. The walk follows the entry's keys, so a field without a key is never touched.
 */
#include "services/appYunItem.h"

#include "services/ServicesLog.h"

#include <initializer_list>
#include <utility>

appYunItem appYunItem::fromDictionary(const QVariantMap& entry)
{
    // One table serves all fields because they share the type QVariant; a member of another type
    // would not fit in it.
    static const std::initializer_list<std::pair<const char*, QVariant appYunItem::*>> fields{
        {"id", &appYunItem::id},
        {"className", &appYunItem::className},
        {"userName", &appYunItem::userName},
        {"nickName", &appYunItem::nickName},
        {"userType", &appYunItem::userType},
        {"createUserId", &appYunItem::createUserId},
        {"schoolName", &appYunItem::schoolName},
        {"file_url", &appYunItem::file_url},
        {"file_desc", &appYunItem::file_desc},
        {"file_size", &appYunItem::file_size},
        {"share", &appYunItem::share},
        {"update_time", &appYunItem::update_time},
    };
    appYunItem item;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        bool known = false;
        for (const auto& [name, member] : fields) {
            if (it.key() == QLatin1String(name)) {
                // No conversion happens here: a size sent as the number 2048 stays a number, and
                // one sent as "2048" stays a text.
                item.*member = it.value();
                known = true;
                break;
            }
        }
        if (!known)
            qCInfo(lcServices).noquote() << "forUndefinedKey:" + it.key();
    }
    return item;
}
