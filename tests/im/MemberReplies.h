#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Replies of the group-member and candidate commands, as the server writes
// them: `code` (left out when `code` is empty) and one entry a name.
inline QByteArray memberReply(const QJsonValue& code, const QStringList& names, const QString& groupId = "g1",
                              int ownerIndex = 0)
{
    QJsonArray list;
    for (int i = 0; i < names.size(); ++i) {
        list.append(QJsonObject{{"userid", QString::number(100 + i)},
                                {"remoteid", QString::number(100 + i)},
                                {"name", names.at(i)},
                                {"usertype", 3},
                                {"role", i == ownerIndex ? 1000 : 1},
                                {"groupid", groupId},
                                {"groupType", 2},
                                {"groupName", QStringLiteral("家长群")},
                                {"classid", groupId},
                                {"online", "0"}});
    }
    QJsonObject reply{{"value", ""}, {"list", list}};
    if (!code.isUndefined())
        reply.insert("code", code);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}
