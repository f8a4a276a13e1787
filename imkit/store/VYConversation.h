#pragma once

#include "imkit/messages/VYMessage.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// One chat: with another kit user, or a group. Keyed in the store by "u" or
// "g" followed by the peer id. Its fields change on the store's database
// queue and are read on others, so each is read and written under a lock.
// Always held by a shared pointer (make_shared).
class VYConversation : public std::enable_shared_from_this<VYConversation> {
public:
    using Messages = QList<VYMessagePtr>;

    VYConversation() = default;

    QString conversationId() const; // the peer id without the letter
    void setConversationId(const QString& id);
    qint64 date() const; // mTime of the newest message
    void setDate(qint64 date);
    quint64 lastMid() const; // msgID of the newest message; 0 when new
    void setLastMid(quint64 mid);
    VYMessagePtr message() const; // the newest message, or none
    void setMessage(const VYMessagePtr& message);
    qint32 unReadCount() const;
    void setUnReadCount(qint32 count);
    qint32 chatType() const; // 0 one-to-one, 1 group
    void setChatType(qint32 type);

    // "g" + conversationId for a group, "u" + conversationId otherwise.
    QString dbConversationId() const;
    static QString dbConversationId(const QString& peerId, qint32 chatType);

    // One page of history, oldest first: the newest page when firstId is 0
    // (which also marks the conversation read), else the messages older than
    // firstId. The completion runs on the database queue.
    void loadMessages(quint64 firstId, int pageSize, std::function<void(const Messages&)> completion);

    // Marks every stored message of the conversation read and its count 0.
    void updateMessageReadState();

    // Writes a voice message again after it was played.
    void updateVoiceMessagePlayState(const VYMessagePtr& message);

    // Every media row of the conversation, newest first, on the database queue.
    void loadMediaList(std::function<void(const Messages&)> completion);

private:
    mutable std::mutex mutex_;
    QString conversationId_;
    qint64 date_ = 0;
    quint64 lastMid_ = 0;
    VYMessagePtr message_;
    qint32 unReadCount_ = 0;
    qint32 chatType_ = 0;
};

using VYConversationPtr = std::shared_ptr<VYConversation>;
