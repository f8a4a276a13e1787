#pragma once

#include <QString>
#include <QVariantMap>

// One entry of the application store's lookup reply: the published version.
struct VersionItem {
    QString version;

    // Keys other than `version` are logged and ignored.
    static VersionItem fromDictionary(const QVariantMap& entry);
};
