#pragma once

#include "services/ADTIMContacter.h"

#include <QList>
#include <QString>

// One chat group of the signed-in user, as the app's store keeps it (a row
// of contactGroupTable), with its members once loaded.
class ADTIMGroup {
public:
    QString m_strGroupId; // the group chat id, "1023" + the server id
    QString m_strId;      // the group's server id; the key of its member rows
    QString m_strGroupName;
    QString m_strSchoolName;
    QString m_strRole; // the signed-in user's role ("1000" owner, "1" member)
    QString m_strType;
    QList<ADTIMContacter> m_arrMember;
    bool m_isHasShortDn = false;
    int m_msgType = 0;

    // Loads the stored members of this group (by m_strId) into m_arrMember.
    void getMemberArray();
};
