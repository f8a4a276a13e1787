/*
 * Fills a group member from one dictionary of a reply. Ids, types and flags go through formatted,
 * which gives text whatever kind of value came, while the names and the description go through
 * unchanged.
 */
#include "services/GroupMember.h"

#include "platform/foundation/Values.h"

namespace {

QString formatted(const QVariantMap& entry, const QString& key)
{
    return plat::description(plat::valueForKey(entry, key));
}

// A missing or null value becomes a null string here, whereas formatted hands it to description
// like any other value.
QString unchanged(const QVariantMap& entry, const QString& key)
{
    const QVariant value = plat::valueForKey(entry, key);
    return plat::isNil(value) ? QString() : plat::stringValue(value);
}

} // namespace

// Each field is assigned on every call, so loading a second entry into the same object leaves none
// of these values from the first.
void GroupMember::loadData(const QVariantMap& entry)
{
    m_setup_tag = formatted(entry, QStringLiteral("setup_tag"));
    m_groupDesc = unchanged(entry, QStringLiteral("groupDesc"));
    m_groupType = formatted(entry, QStringLiteral("groupType"));
    m_userid = formatted(entry, QStringLiteral("userid"));
    m_usertype = formatted(entry, QStringLiteral("usertype"));
    m_remoteid = formatted(entry, QStringLiteral("remoteid"));
    m_role = formatted(entry, QStringLiteral("role"));
    m_classid = formatted(entry, QStringLiteral("classid"));
    m_groupName = unchanged(entry, QStringLiteral("groupName"));
    m_groupid = formatted(entry, QStringLiteral("groupid"));
    m_name = unchanged(entry, QStringLiteral("name"));
    m_online = formatted(entry, QStringLiteral("online"));
}
