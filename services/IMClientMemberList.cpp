/*
 * Converts one group member between its JSON object and the struct, and derives the text under
 * which a name is indexed. Reading goes through JSONModelReader, so a numeric userid becomes its
 * decimal text and a usertype sent as "2" becomes the number 2; toJSON writes the same ten keys
 * back.
 */
#include "services/IMClientMemberList.h"

#include "app/base/PinyinInitial.h"
#include "services/JSONModelReader.h"

std::optional<IMClientMemberList> IMClientMemberList::fromJSON(const QVariant& object, QString* error)
{
    JSONModelReader in(object, QStringLiteral("member"));
    IMClientMemberList m;
    m.userid = in.text(QStringLiteral("userid"), JSONModelReader::Optional);
    m.usertype = in.int32(QStringLiteral("usertype"), JSONModelReader::Required);
    m.groupid = in.text(QStringLiteral("groupid"), JSONModelReader::Optional);
    m.groupType = in.int32(QStringLiteral("groupType"), JSONModelReader::Required);
    m.remoteid = in.text(QStringLiteral("remoteid"), JSONModelReader::Optional);
    m.role = in.int32(QStringLiteral("role"), JSONModelReader::Required);
    m.groupName = in.text(QStringLiteral("groupName"), JSONModelReader::Optional);
    m.groupDesc = in.text(QStringLiteral("groupDesc"), JSONModelReader::Optional);
    m.classid = in.text(QStringLiteral("classid"), JSONModelReader::Optional);
    m.name = in.text(QStringLiteral("name"), JSONModelReader::Optional);
    return in.finish(m, error);
}

QVariantMap IMClientMemberList::toJSON() const
{
    return {{QStringLiteral("userid"), userid},       {QStringLiteral("usertype"), usertype},
            {QStringLiteral("groupid"), groupid},     {QStringLiteral("groupType"), groupType},
            {QStringLiteral("remoteid"), remoteid},   {QStringLiteral("role"), role},
            {QStringLiteral("groupName"), groupName}, {QStringLiteral("groupDesc"), groupDesc},
            {QStringLiteral("classid"), classid},     {QStringLiteral("name"), name}};
}

QString IMClientMemberList::getLastName() const
{
    // An empty name stays ASCII and is returned as it is, which keeps name.at(0) below from being
    // reached without a character.
    bool ascii = true;
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return name;
    // One non-ASCII character anywhere leads here, yet the first one is looked up, even when it is
    // itself ASCII.
    return QString(QLatin1Char(pinyinInitialOfSurname(name.at(0).unicode())));
}
