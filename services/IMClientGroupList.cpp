/*
 * Reads one group object, with its nested members, through JSONModelReader and writes it back
 * under the same keys. The reader remembers its first problem, so the properties are read without
 * checks in between and finish() decides at the end.
 */
#include "services/IMClientGroupList.h"

#include "services/JSONModelReader.h"

std::optional<IMClientGroupList> IMClientGroupList::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("group"));
    IMClientGroupList g;
    g.desc = in.text(QStringLiteral("desc"), JSONModelReader::Optional);
    g.type = in.int32(QStringLiteral("type"), JSONModelReader::Required);
    g.id = in.text(QStringLiteral("id"), JSONModelReader::Optional);
    g.name = in.text(QStringLiteral("name"), JSONModelReader::Optional);
    g.classid = in.text(QStringLiteral("classid"), JSONModelReader::Optional);
    g.role = in.int32(QStringLiteral("role"), JSONModelReader::Required);
    g.count = in.int32(QStringLiteral("count"), JSONModelReader::Required);
    // One unreadable member fails the whole group, with an error such as "group.memberlist[2]
    // member.role is missing". An empty list is accepted.
    g.memberlist = in.list<IMClientMemberList>(QStringLiteral("memberlist"), JSONModelReader::Required);
    return in.finish(g, error);
}

QVariantMap IMClientGroupList::toJSON() const
{
    QVariantList members;
    for (const IMClientMemberList& member : memberlist)
        members << member.toJSON();
    return {{QStringLiteral("desc"), desc},   {QStringLiteral("type"), type},         {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},   {QStringLiteral("classid"), classid},   {QStringLiteral("role"), role},
            {QStringLiteral("count"), count}, {QStringLiteral("memberlist"), members}};
}
