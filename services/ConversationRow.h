#pragma once

#include "services/ADTChatMessage.h"

#include <QString>

// One conversation of the messages tab as one store query gives it: the
// chat's newest listed message with everything its row shows beside it, so
// drawing a row asks the store nothing more.
struct ConversationRow {
    ADTChatMessage message; // the chat's newest row of content type 1, 2, 3 or 6
    qint64 unread = 0;      // the chat's received, unread rows
    // One-to-one: the stored member whose id is the chat id. Group: the
    // stored member who sent the newest row. Empty when not stored.
    QString memberName;
    QString groupName; // group chats: the stored group's name; empty when not stored
};
