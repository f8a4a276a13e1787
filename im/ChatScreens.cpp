/*
 * Opens screens this folder does not link against, by handing the screen directory a class name
 * and a map of named properties. The chat's properties can be turned back into a message by
 * messageOf(), so the two functions form a pair.
 */
#include "im/ChatScreens.h"

#include "app/screens/ScreenDirectory.h"

#include "platform/foundation/Values.h"

// The keys here must match those read in messageOf(). A field added to one and not the other is
// lost on the way.
plat::ViewController* ChatScreens::chat(const ADTChatMessage& msg)
{
    return ScreenDirectory::make(QStringLiteral("ChatMainViewController"),
                                 {{QStringLiteral("m_chatId"), msg.m_chatId},
                                  {QStringLiteral("m_oppositeChaterId"), msg.m_oppositeChaterId},
                                  {QStringLiteral("m_chatType"), msg.m_chatType},
                                  {QStringLiteral("m_strOppositeSideName"), msg.m_strOppositeSideName},
                                  {QStringLiteral("m_idInDB"), msg.m_idInDB}});
}

// Each of the five fields is assigned, even if its key is absent; the value then comes from
// converting an invalid QVariant.
ADTChatMessage ChatScreens::messageOf(const QVariantMap& properties)
{
    ADTChatMessage msg;
    msg.m_chatId = plat::stringValue(properties.value(QStringLiteral("m_chatId")));
    msg.m_oppositeChaterId = plat::stringValue(properties.value(QStringLiteral("m_oppositeChaterId")));
    msg.m_chatType = plat::intValue(properties.value(QStringLiteral("m_chatType")));
    msg.m_strOppositeSideName = plat::stringValue(properties.value(QStringLiteral("m_strOppositeSideName")));
    msg.m_idInDB = plat::stringValue(properties.value(QStringLiteral("m_idInDB")));
    return msg;
}

plat::ViewController* ChatScreens::personalFeed(const QString& userId)
{
    // myType travels as the text "1", not as a number.
    return ScreenDirectory::make(
        QStringLiteral("dongtaiTableViewController"),
        {{QStringLiteral("userimid"), userId}, {QStringLiteral("myType"), QStringLiteral("1")}});
}

plat::ViewController* ChatScreens::sharedFiles(const QString& userId)
{
    // This screen takes the id under "userid", whereas the feed above expects "userimid".
    return ScreenDirectory::make(QStringLiteral("NewNetDiskListViewController"), {{QStringLiteral("userid"), userId}});
}
