#pragma once

#include <QString>
#include <QVariantMap>

// One entry of the user's favourites.
struct favItem {
    QString content;
    QString id;
    QString favorite_at;
    QString content_user_name;
    QString content_user_id;
    QString favorite_by;

    static favItem fromDictionary(const QVariantMap& entry);
};
