/*
 * Turns one emoji text code into its image code by asking two tables in turn. The topic table is
 * asked first, so an entry there wins over a greeting code with the same key.
 */
#include "chat/EmojiShifterUtil.h"

#include "chat/InputContentInChatViewManger.h"

#include "platform/foundation/Values.h"

#include <QHash>

namespace {

const QHash<QString, QString>& greetingCodes()
{
    // Built on the first call and then shared by reference, so a lookup copies no table.
    static const QHash<QString, QString> table{
        {QStringLiteral("[#节日好]"), QStringLiteral("[57]")}, {QStringLiteral("[#快乐0]"), QStringLiteral("[58]")},
        {QStringLiteral("[#快乐1]"), QStringLiteral("[59]")},  {QStringLiteral("[#快乐2]"), QStringLiteral("[60]")},
        {QStringLiteral("[#快乐男]"), QStringLiteral("[61]")}, {QStringLiteral("[#快乐女]"), QStringLiteral("[62]")},
        {QStringLiteral("[#爱你]"), QStringLiteral("[63]")},   {QStringLiteral("[#辛苦0]"), QStringLiteral("[64]")},
        {QStringLiteral("[#辛苦1]"), QStringLiteral("[65]")},  {QStringLiteral("[#谢谢]"), QStringLiteral("[66]")},
    };
    return table;
}

} // namespace

QString EmojiShifterUtil::getOrginal(const QString& code)
{
    const QVariant fromTopic = InputContentInChatViewManger::sharedInstance().Global_TopicEmoji().value(code);
    // With no topic entry for "[#爱你]" the search goes on to the greeting table and gives "[63]".
    if (!plat::isNil(fromTopic))
        return plat::stringValue(fromTopic);
    return greetingCodes().value(code);
}
