/*
 * Turns the untyped replies of the chat-group commands into flags, text and member rows. Both
 * readings of `code` share one lookup that yields an empty optional for a missing or null code, so
 * a conversion never gets the chance to pass one off as zero. Nothing is kept between calls.
 */
#include "im/GroupReplies.h"

#include "platform/foundation/Values.h"

#include <optional>

namespace {

// The reply's `code`, or nothing when it is missing or null.
std::optional<QVariant> codeOf(const QVariant& reply)
{
    const QVariant code = plat::valueForKey(reply, QStringLiteral("code"));
    if (plat::isNil(code) || plat::isNull(code))
        return std::nullopt;
    return code;
}

} // namespace

bool GroupReplies::codeIsZero(const QVariant& reply)
{
    const auto code = codeOf(reply);
    return code && plat::intValue(*code) == 0;
}

bool GroupReplies::codeTextIsZero(const QVariant& reply)
{
    const auto code = codeOf(reply);
    // The text must match exactly: a code of "00" is no success here.
    return code && plat::description(*code) == QLatin1String("0");
}

bool GroupReplies::valueIsSuccess(const QVariant& reply)
{
    return valueText(reply) == QStringLiteral("成功");
}

QString GroupReplies::valueText(const QVariant& reply)
{
    const QVariant value = plat::valueForKey(reply, QStringLiteral("value"));
    return plat::isNil(value) || plat::isNull(value) ? QString() : plat::stringValue(value);
}

QList<GroupMember> GroupReplies::membersOf(const QVariant& reply)
{
    QList<GroupMember> members;
    const QVariant list = plat::valueForKey(reply, QStringLiteral("list"));
    // A missing or differently typed `list` gives the same empty result as a list without entries.
    if (!plat::isArray(list))
        return members;
    for (const QVariant& entry : list.toList()) {
        if (!plat::isDictionary(entry))
            continue;
        GroupMember member;
        member.loadData(entry.toMap());
        members << member;
    }
    return members;
}
