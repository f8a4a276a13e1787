#pragma once

#include "services/ADTChatMessage.h"
#include "services/ADTIMContacter.h"
#include "services/ADTIMGroup.h"

#include <QList>
#include <QString>

#include <optional>

// The entry to the app's store for the chat screens, the conversation list,
// the contacts and group screens and the chat sign-in: each call hands its
// arguments to SqliteDataManager::sharedInstance() and answers what the
// store answers. Only insertMessage adds something: it stamps the row with
// the time of storage, its time bucket and its time-header state first.
class sqliteADO {
public:
    // Stamps the message (m_strTime = now, m_strBelongToDuration = its time
    // bucket key, m_timeLabState = 1 when no row of the user in that bucket
    // shows a header yet), then stores it; the caller sees the stamped
    // values whatever the outcome.
    static bool insertMessage(ADTChatMessage& message);
    // Reads answer nothing (logged) when the store cannot be read.
    static std::optional<QList<ADTChatMessage>> queryCellChatLastMsg(int number);
    static std::optional<QList<ADTChatMessage>> queryAllMessagesWithChatId(const QString& chatId);
    // The ids of the user's own rows in that state, oldest first.
    static std::optional<QStringList> queryOwnMessageIdsWithStatus(int state);
    static std::optional<QList<ADTChatMessage>> queryMessagesWithChatId(const QString& chatId, int offset, int limit);
    // The page before `oldest` (a row read from the store), or the newest
    // page without one, at the same cost at any depth.
    static std::optional<QList<ADTChatMessage>> queryMessagesWithChatIdBefore(const QString& chatId,
                                                                              const ADTChatMessage* oldest, int limit);
    static int numOfUnreadedMessage();
    static int numOfUnreadedMessageWithMsg(const ADTChatMessage& message);
    static bool updateMsgStatusTo(int state, const QString& cid);
    static bool updateMsgStatusToWithChatid(int state, const QString& chatId);
    static void markChatReadInBackground(const QString& chatId);
    static bool updateMsgUrlWith(const QString& url, const QString& cid);
    static bool updateResentMsg(const QString& oldCid, const QString& newCid, int state, const QString& mediaPath,
                                const QString& body);
    // The same for a row of the user given (a send's end that comes after
    // she signed out).
    static bool updateMsgStatusToOfUser(int state, const QString& cid, const QString& userId);
    static bool updateMsgUrlWithOfUser(const QString& url, const QString& cid, const QString& userId);
    static bool updateResentMsgOfUser(const QString& oldCid, const QString& newCid, int state, const QString& mediaPath,
                                      const QString& body, const QString& userId);
    static bool deleteAllMessagesWith(const QString& chatId);
    static bool deleteAnMsgWith(const QString& cid);
    static bool isHaveExistedShowtimeLabelMsg(const QString& belongToDuration);
    static std::optional<ADTIMContacter> queryChaterWithUserId(const QString& userId);
    static QString nameOfGroup(const QString& groupChatId);
    static std::optional<ADTIMGroup> queryGroupWith(const QString& groupChatId);
    static QList<ADTIMContacter> queryAllContactFromDBWith(const QString& groupId);
    static bool saveGroupToDB(const ADTIMGroup& group);
    static bool clearGroupTableWithGroupId(const QString& groupChatId);
    static bool clearContactTableWithGroupId(const QString& groupId);
};
