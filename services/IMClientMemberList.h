#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// One member of a chat group in the reply of "iclass_group_list".
struct IMClientMemberList {
    QString userid;
    int usertype = 0; // required
    QString groupid;
    int groupType = 0; // required
    QString remoteid;
    int role = 0; // required
    QString groupName;
    QString groupDesc;
    QString classid;
    QString name;

    // The member from its JSON object; nothing when a required key is
    // missing or a value does not convert (the reason in *error).
    static std::optional<IMClientMemberList> fromJSON(const QVariant& object, QString* error = nullptr);
    // The JSON object fromJSON reads back into this member.
    QVariantMap toJSON() const;

    // The name itself when it is all ASCII; otherwise the one-letter text of
    // the pinyin initial of its first character (the contacts index).
    QString getLastName() const;
};
