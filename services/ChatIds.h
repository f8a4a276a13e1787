#pragma once

#include <QString>

// The chat side's identifiers. A person's chat id is "1023_" followed by the
// user id; a group's chat id is "1023" followed directly by the group's
// server id. Only a prefix at the start counts: a user id such as 51023, or
// a group id that itself contains or ends in 1023, stays whole.
class ChatIds {
public:
    static constexpr char kPrefix[] = "1023";
    static constexpr char kPersonPrefix[] = "1023_";

    // "1023_" + the user id.
    static QString personId(const QString& userId);
    // The id itself when it is already a person's chat id, else personId().
    static QString asPersonId(const QString& id);
    static bool isPersonId(const QString& id);
    // The user id of a person's chat id; any other text comes back as it is.
    static QString userIdOf(const QString& personChatId);

    // "1023" + the group's server id.
    static QString groupChatId(const QString& plainGroupId);
    // The server id of a group chat id; any other text comes back as it is.
    static QString plainGroupId(const QString& groupChatId);
};
