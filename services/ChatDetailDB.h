#pragma once

#include "services/ChatDetailInfo.h"

#include <QList>
#include <QString>

#include <functional>

namespace plat {
class Database;
}

// The web-socket chat's rows in the table IMChatDetail_2 of userInfo.sqlite,
// per signed-in user (`user_name`). Each call runs its statement at once;
// every id and name goes in as a bound value.
class ChatDetailDB {
public:
    // The rows of one conversation in time order, and the uid of its first
    // row (-1 when it has none).
    using FetchCompletion = std::function<void(QList<ChatDetailInfo>& rows, qint64 firstUid)>;

    // Takes the shared userInfo.sqlite connection and makes the table when
    // it is missing.
    ChatDetailDB();

    // Stores the row for the user; answers whether it was written.
    bool saveChatDetail(const ChatDetailInfo& info, const QString& userName);

    // A group chat's rows when `groupId` is not empty, else the one-to-one
    // rows with `contactId`. `index` pages nothing: the whole conversation
    // comes back. The completion runs before this returns. A failed read
    // logs, runs no completion and answers false: callers never take it for
    // an empty conversation.
    bool fetchChatContentWithLogoname(const QString& userName, const QString& contactId, qint64 index,
                                      const QString& groupId, const FetchCompletion& completion);

    // The user's rows with the contact (any chat kind), and the user's rows
    // of the group.
    void deleteWithName(const QString& contactId, const QString& userName);
    void deleteWithGroupid(const QString& groupId, const QString& userName);
    // Every row of the contact, and every row of the group, whoever stored them.
    void deleteWithid(const QString& contactId);
    void deleteWithGrupid(const QString& groupId);

    // Marks a one-to-one conversation, or a group's, read for the user; runs
    // on a background queue and answers nothing.
    void updateUnread(const QString& userName, const QString& contactId);
    void updateUnreadbygoup(const QString& userName, const QString& groupId);

    static const char* tableName() { return "IMChatDetail_2"; }

private:
    static plat::Database& db();
    static bool run(const QString& sql, const QVariantList& values, const char* what);
};
