#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// One file of the own or the shared net-disk list. Every field holds the
// reply's value unchanged (a number stays a number; a missing key leaves an
// invalid value), so readers take texts with plat::description and flags
// with plat::intValue.
struct appYunItem {
    QVariant id;
    QVariant className;
    QVariant userName;
    QVariant nickName;
    QVariant userType;
    QVariant createUserId;
    QVariant schoolName;
    QVariant file_url;
    QVariant file_desc;
    QVariant file_size;
    QVariant share;
    QVariant update_time;

    // Keys other than the twelve are logged ("forUndefinedKey:") and skipped.
    static appYunItem fromDictionary(const QVariantMap& entry);
};
