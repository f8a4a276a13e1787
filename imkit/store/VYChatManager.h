#pragma once

#include "imkit/messages/VYMessage.h"
#include "imkit/store/VYConversation.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class MTDatabase;

// The kit's conversations: the list, newest activity first, the finding or
// making of a peer's conversation, and the storing of every sent and
// received message with its conversation. The list belongs to the signed-in
// kit user's store and starts afresh when another user's store opens.
// Every change runs on the store's database queue, and so do the
// completions (callers move to the main queue themselves). Before a store is
// open, paging, adding, deleting and history do nothing.
class VYChatManager {
public:
    using Conversations = QList<VYConversationPtr>;
    using Messages = QList<VYMessagePtr>;

    // The peer's conversation: from the list, else from the store, else a new
    // one. Never null; a new one joins the list with its first message.
    VYConversationPtr getConversation(const QString& peerId, qint32 chatType);

    // Appends the next `count` stored conversations not yet listed (newest
    // first) and hands a copy of the whole list to the completion.
    void getConversations(int count, std::function<void(const Conversations&)> completion);

    // Makes the message its conversation's newest (first in the list), counts
    // it unread when it was received, and stores both in one transaction. A
    // received message already stored (same conversation, sender, kind,
    // exact time and body) is a copy delivered again: nothing is stored and
    // the completion does not run; nor does it when storing failed.
    void addMessage(const VYMessagePtr& message, std::function<void()> completion);

    // The same for several messages in one transaction, in their order. A
    // received message's file is written before its row (see
    // VYMessage::saveReceivedFiles); one that cannot be written fails the
    // batch. The completion gets whether it committed and the messages
    // stored (copies left out); when it did not, nothing was stored and the
    // list is as it was. Also called, with false, when no store is open.
    using BatchCompletion = std::function<void(bool committed, const Messages& added)>;
    void addMessages(const Messages& messages, BatchCompletion completion);
    // The same into the given store, the one the messages were meant for
    // even if another store opened (or none) since they were handed over.
    void addMessages(const std::shared_ptr<MTDatabase>& store, const Messages& messages, BatchCompletion completion);

    // Removes the conversation from the list and its rows (conversation,
    // messages, media) from the store; the copy keys of its received
    // messages are remembered a while (MTDatabase::removeMessageRows).
    void deleteConversation(const QString& peerId, qint32 chatType, std::function<void()> completion);

    void updateConversation(const VYConversationPtr& conversation, std::function<void()> completion);
    VYMessagePtr getMessageByMid(quint64 mid);

    // A copy of the list as it is now (empty once another user's store
    // opened, and while no store is open).
    Conversations conversations();

    qint32 currentConversationId = 0;

private:
    friend VYChatManager* VYChatManagerInstance();
    VYChatManager() = default;

    // Whether the list may be used for work on `store`: it may when the list
    // belongs to it, and when `store` is the open one (the list is emptied
    // first if it belonged to another user's store). Work queued for a user
    // who has since left leaves the list alone.
    bool adoptList(const std::shared_ptr<MTDatabase>& store);
    VYConversationPtr findListed(const QString& key) const;

    mutable std::mutex mutex_;
    Conversations conversations_;
    std::weak_ptr<MTDatabase> listStore_;
};

VYChatManager* VYChatManagerInstance();
