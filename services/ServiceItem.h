#pragma once

#include <QString>
#include <QVariantMap>

// An entry of a content-server list: a page's title, picture, id and
// address.
struct ServiceItem {
    QString msg_title;
    QString msg_image;
    QString msg_id;
    QString msg_url;

    // Keys other than these four are logged and ignored.
    static ServiceItem fromDictionary(const QVariantMap& entry);
};
