/*
 * Turns the pushed-news reply into records in two stages. listFromReply() reads the outer records
 * and keeps each messageList as raw variants; messageItems() converts those on demand, building
 * new items at every call.
 */
#include "news/nswItem.h"

#include "platform/foundation/Values.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNews)

MessageItem MessageItem::fromDictionary(const QVariantMap& entry)
{
    MessageItem item;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        // Null is tested before the conversion to text, so a null value gives an empty string. A
        // key absent from the entry leaves its field empty as well.
        const QString text = plat::isNull(it.value()) ? QString() : plat::stringValue(it.value());
        if (it.key() == QLatin1String("fileurl"))
            item.fileurl = text;
        else if (it.key() == QLatin1String("title"))
            item.title = text;
        else if (it.key() == QLatin1String("weburl"))
            item.weburl = text;
        else if (it.key() == QLatin1String("summary"))
            item.summary = text;
        else
            qCDebug(lcNews) << "forUndefinedKey:" << it.key();
    }
    return item;
}

nswItem nswItem::fromDictionary(const QVariantMap& entry)
{
    nswItem item;
    item.newsId = plat::description(entry.value(QStringLiteral("id")));
    item.msgtype = plat::description(entry.value(QStringLiteral("msgtype")));
    item.create_date = plat::stringValue(entry.value(QStringLiteral("create_date")));
    const QVariant list = entry.value(QStringLiteral("messageList"));
    // Anything but an array leaves messageList empty, so the record itself is still kept.
    if (plat::isArray(list))
        item.messageList = list.toList();
    return item;
}

QList<nswItem> nswItem::listFromReply(const QVariant& reply)
{
    QList<nswItem> items;
    const QVariant list = plat::valueForKey(reply, QStringLiteral("list"));
    if (!plat::isArray(list))
        return items;
    for (const QVariant& entry : list.toList()) {
        // Skipping shortens the result: an object, a number and an object give two records.
        if (plat::isDictionary(entry))
            items.append(fromDictionary(entry.toMap()));
    }
    return items;
}

QList<MessageItem> nswItem::messageItems() const
{
    QList<MessageItem> items;
    // Here the length is kept: an object, a null and an object give three items, the middle one
    // empty, and the third stays at index 2.
    for (const QVariant& entry : messageList)
        items.append(plat::isDictionary(entry) ? MessageItem::fromDictionary(entry.toMap()) : MessageItem());
    return items;
}
