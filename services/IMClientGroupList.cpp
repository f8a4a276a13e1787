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
    g.memberlist = in.list<IMClientMemberList>(QStringLiteral("memberlist"), JSONModelReader::Required);
    return in.finish(g, error);
}
