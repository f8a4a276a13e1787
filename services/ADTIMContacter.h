#pragma once

#include <QString>

// One member of one chat group, as the app's store keeps it (a row of
// contactGroupMemeberTable). Member rows are keyed by the group's server id
// (the `id` of its group row, ADTIMGroup::m_strId): they are written, cleared
// and read under that key.
class ADTIMContacter {
public:
    bool m_isSearch = false;
    QString m_strGroupId; // the group's server id (ADTIMGroup::m_strId)
    QString m_strId;      // the member's chat id, "1023_" + user id
    QString m_strDn;      // phone number
    QString m_strShortDn; // short number
    QString m_strName;
    QString m_strMid;
    QString m_strRemoteId; // "1023_" + remote id
    QString m_strType;     // the member's user type as decimal text
    QString m_strRole;     // the member's role in the group as decimal text
    QString m_strFirstChar;
    QString m_strLoginType;
};
