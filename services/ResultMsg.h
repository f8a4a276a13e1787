#pragma once

#include <QVariant>
#include <QVariantMap>

// The reply of commands that answer only with a result code and a text.
// Both keep whatever value the reply holds (number or text); nil when the
// reply lacks the key. Read them with plat::intValue / plat::stringValue.
struct ResultMsg {
    QVariant result;
    QVariant desc;

    static ResultMsg fromDict(const QVariantMap& reply);
};
