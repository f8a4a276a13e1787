#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// One file of a person's (or a class's) net-disk list. file_desc may be
// missing; every other key is required.
struct NetDiskItemModel {
    QString file_desc;
    QString createUserId;
    QString id;
    QString file_url;
    QString update_time;
    QString file_size;
    QString share;

    // Nothing (and the reason in `error`) for an entry that lacks a required
    // key or does not read.
    static std::optional<NetDiskItemModel> fromJSON(const QVariant& entry, QString* error = nullptr);
};
