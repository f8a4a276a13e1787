/*
 * Converts between plain user or group ids and the chat ids made from them, by adding or cutting a
 * fixed prefix.
 */
#include "services/ChatIds.h"

namespace {

QString prefix()
{
    return QString::fromLatin1(ChatIds::kPrefix);
}

QString personPrefix()
{
    return QString::fromLatin1(ChatIds::kPersonPrefix);
}

} // namespace

QString ChatIds::personId(const QString& userId)
{
    return personPrefix() + userId;
}

QString ChatIds::asPersonId(const QString& id)
{
    return isPersonId(id) ? id : personId(id);
}

bool ChatIds::isPersonId(const QString& id)
{
    return id.startsWith(personPrefix());
}

QString ChatIds::userIdOf(const QString& personChatId)
{
    return isPersonId(personChatId) ? personChatId.mid(personPrefix().size()) : personChatId;
}

QString ChatIds::groupChatId(const QString& plainGroupId)
{
    return prefix() + plainGroupId;
}

// A person's chat id also begins with "1023", so "1023_7" would come back as "_7"; ask isPersonId
// first.
QString ChatIds::plainGroupId(const QString& groupChatId)
{
    return groupChatId.startsWith(prefix()) ? groupChatId.mid(prefix().size()) : groupChatId;
}
