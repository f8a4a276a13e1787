#pragma once

#include "services/ServiceHttpClient.h"

#include "platform/foundation/Values.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

// How the album clients read the service's replies and send pictures.
namespace albumreply {

// The text under `key`; empty where it is missing or null.
QString valueText(const QVariantMap& map, const char* key);

// The reply as a dictionary; empty where it is none.
QVariantMap dictionary(const QVariant& reply);

// The records of the reply's `msglist`; none where it is not a list.
template <typename Item>
QList<Item> itemsOf(const QVariantMap& reply)
{
    QList<Item> items;
    const QVariant list = reply.value(QStringLiteral("msglist"));
    if (!plat::isArray(list))
        return items;
    for (const QVariant& entry : list.toList())
        items.append(Item::fromDict(dictionary(entry)));
    return items;
}

// Logs `reply` after `logLabel` ("result =").
void logReply(const char* logLabel, const QVariant& reply);

// Hands `success` the reply read as a `Record` (from an empty dictionary
// where the reply is none), after logging it when `logLabel` is given.
template <typename Record>
ServiceHttpClient::JSONSuccess deliver(std::function<void(const Record&)> success, const char* logLabel = nullptr)
{
    return [success, logLabel](const QVariant& reply) {
        if (logLabel)
            logReply(logLabel, reply);
        if (success)
            success(Record::fromDict(dictionary(reply)));
    };
}

// Logs a failed request's reason after `logLabel` as a warning before
// handing it to `failure`.
ServiceHttpClient::JSONFailure reportFailure(const char* logLabel, ServiceHttpClient::JSONFailure failure);

// The picture as JPEG bytes at `quality` (0-100).
QByteArray jpeg(const QImage& image, int quality);

} // namespace albumreply
