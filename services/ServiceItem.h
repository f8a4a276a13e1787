#pragma once

#include <QString>
#include <QVariantMap>

// An entry of a content-server list: a page's title and address.
struct ServiceItem {
    QString msg_title;
    QString msg_url;

    // Keys other than these two are logged and ignored.
    static ServiceItem fromDictionary(const QVariantMap& entry);
};
