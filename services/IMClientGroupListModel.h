#pragma once

#include "services/IMClientGroupList.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The reply of the terminal command "iclass_group_list": every key is
// required, at every level, or the reply gives no model.
struct IMClientGroupListModel {
    QString code;  // "0" when the command succeeded
    QString value; // a text of the reply; read by no one, but required
    QList<IMClientGroupList> list;

    static std::optional<IMClientGroupListModel> fromJSON(const QVariant& reply, QString* error = nullptr);
};
