#pragma once

#include "services/ADTChatMessage.h"

#include <QString>

namespace plat {
class ViewController;
}

// The screens of folders built above im that its screens open (the chat,
// a person's feed and shared files), asked of the screen directory by class
// name. Each answers nullptr (logged) while nothing is registered.
class ChatScreens {
public:
    // "ChatMainViewController" on a conversation's row: properties
    // m_chatId, m_oppositeChaterId, m_chatType, m_strOppositeSideName,
    // m_idInDB.
    static plat::ViewController* chat(const ADTChatMessage& msg);
    // The row back from the properties given to the chat's maker.
    static ADTChatMessage messageOf(const QVariantMap& properties);
    // "dongtaiTableViewController": that user's own feed (userimid, myType "1").
    static plat::ViewController* personalFeed(const QString& userId);
    // "NewNetDiskListViewController": the files that user shares (userid).
    static plat::ViewController* sharedFiles(const QString& userId);
};
