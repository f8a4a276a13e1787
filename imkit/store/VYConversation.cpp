/*
 * Holds one chat's state in memory and reads its history from the open store. Each accessor takes
 * the lock for a single field, so a reader running between two setters can see a new date beside
 * the old message. The loaders fix the store and the key first, then queue the read; when no store
 * is open they return without running the completion.
 */
#include "imkit/store/VYConversation.h"

#include "imkit/store/MTDatabase.h"

#include <algorithm>

QString VYConversation::conversationId() const
{
    std::lock_guard lock(mutex_);
    return conversationId_;
}

void VYConversation::setConversationId(const QString& id)
{
    std::lock_guard lock(mutex_);
    conversationId_ = id;
}

qint64 VYConversation::date() const
{
    std::lock_guard lock(mutex_);
    return date_;
}

void VYConversation::setDate(qint64 date)
{
    std::lock_guard lock(mutex_);
    date_ = date;
}

quint64 VYConversation::lastMid() const
{
    std::lock_guard lock(mutex_);
    return lastMid_;
}

void VYConversation::setLastMid(quint64 mid)
{
    std::lock_guard lock(mutex_);
    lastMid_ = mid;
}

VYMessagePtr VYConversation::message() const
{
    std::lock_guard lock(mutex_);
    return message_;
}

void VYConversation::setMessage(const VYMessagePtr& message)
{
    std::lock_guard lock(mutex_);
    message_ = message;
}

qint32 VYConversation::unReadCount() const
{
    std::lock_guard lock(mutex_);
    return unReadCount_;
}

void VYConversation::setUnReadCount(qint32 count)
{
    std::lock_guard lock(mutex_);
    unReadCount_ = count;
}

qint32 VYConversation::chatType() const
{
    std::lock_guard lock(mutex_);
    return chatType_;
}

void VYConversation::setChatType(qint32 type)
{
    std::lock_guard lock(mutex_);
    chatType_ = type;
}

QString VYConversation::dbConversationId() const
{
    // One lock covers both fields, so the key never pairs an old id with a new type. Calling the
    // getters here would lock the non-recursive mutex twice.
    std::lock_guard lock(mutex_);
    return dbConversationId(conversationId_, chatType_);
}

QString VYConversation::dbConversationId(const QString& peerId, qint32 chatType)
{
    // Peer "42" gives "g42" for type 1 and "u42" for every other type, so a group and a user with
    // the same id stay apart.
    return (chatType == 1 ? QStringLiteral("g") : QStringLiteral("u")) + peerId;
}

void VYConversation::loadMessages(quint64 firstId, int pageSize, std::function<void(const Messages&)> completion)
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    if (!store)
        return;
    const QString key = dbConversationId();
    MTDatabase::dispatchOnDatabaseThread(
        [self = shared_from_this(), store, key, firstId, pageSize, completion = std::move(completion)] {
            Messages page = store->getMessageByConversationId(key, pageSize, firstId);
            // Only the newest page marks the chat read; paging back with firstId 500, say, leaves
            // the count alone.
            if (firstId == 0)
                self->updateMessageReadState();
            std::reverse(page.begin(), page.end());
            if (completion)
                completion(page);
        },
        false);
}

void VYConversation::updateMessageReadState()
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    if (!store)
        return;
    const QString key = dbConversationId();
    // Waits for the rows before the count drops to 0. loadMessages calls this from the database
    // queue itself, so the dispatch must cope with being nested.
    MTDatabase::dispatchOnDatabaseThread([store, key] { store->storeMessageReadState(key); }, true);
    setUnReadCount(0);
}

void VYConversation::updateVoiceMessagePlayState(const VYMessagePtr& message)
{
    if (const std::shared_ptr<MTDatabase> store = MTDatabase::instance())
        store->updateMessage(message);
}

void VYConversation::loadMediaList(std::function<void(const Messages&)> completion)
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    if (!store)
        return;
    const QString key = dbConversationId();
    MTDatabase::dispatchOnDatabaseThread(
        [store, key, completion = std::move(completion)] {
            const Messages media = store->getMediaListByConversationId(key);
            if (completion)
                completion(media);
        },
        false);
}
