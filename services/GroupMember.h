#pragma once

#include <QString>
#include <QVariantMap>

// One entry of the group-member and invitation-candidate replies. Most
// fields take the reply value as "%@" writes it (a number as its decimal
// text, a missing key as "(null)"); the group's description and name and the
// member's name are taken as they are and stay empty when missing.
class GroupMember {
public:
    QString m_setup_tag;
    QString m_groupDesc;
    QString m_groupType;
    QString m_userid;
    QString m_usertype;
    QString m_remoteid;
    QString m_role;
    QString m_classid;
    QString m_groupName;
    QString m_groupid;
    QString m_name;
    QString m_online;

    // Fills every field from one reply entry.
    void loadData(const QVariantMap& entry);
};
