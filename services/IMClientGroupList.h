#pragma once

#include "services/IMClientMemberList.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// One chat group in the reply of "iclass_group_list".
struct IMClientGroupList {
    QString desc;
    int type = 0; // required
    QString id;
    QString name;
    QString classid;                      // the class behind the group; member rows are keyed by `id`
    int role = 0;                         // required: the signed-in user's role in the group
    int count = 0;                        // required
    QList<IMClientMemberList> memberlist; // required

    static std::optional<IMClientGroupList> fromJSON(const QVariant& object, QString* error = nullptr);
    // The JSON object fromJSON reads back into this group.
    QVariantMap toJSON() const;
};
