#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>

// The reply of "getgroupinfo": contact groups of one kind with their
// members. Every field keeps the reply's value as it came (text or number).

// One person of a group. `order_status` "0" can be picked; for any other
// status `order_des` says why not.
struct ContactGroupMember {
    QVariant id;
    QVariant name;
    QVariant province_add;
    QVariant tel;
    QVariant order_status;
    QVariant order_des;

    static ContactGroupMember fromDict(const QVariant& entry);
};

// One contact group.
struct ContactGroupList {
    QVariant group_id;
    QVariant group_name;
    QVariant group_members_count;
    QList<ContactGroupMember> group_members;
    // Picked whole by the picker's select-all strip.
    bool isSelect = false;

    // The group id as a text: the text it came as, else its integer value.
    QString groupKey() const;
    // Nothing for an entry whose group_id does not read as a number other
    // than 0 (missing, 0, or not numeric).
    static std::optional<ContactGroupList> fromDict(const QVariant& entry);
};

struct ContactGroup {
    QVariant result;
    QVariant desc;
    QList<ContactGroupList> groupList;

    static ContactGroup fromDict(const QVariant& reply);
};

Q_DECLARE_METATYPE(ContactGroupList)
