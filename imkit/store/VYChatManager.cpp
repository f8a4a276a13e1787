#include "imkit/store/VYChatManager.h"

#include "imkit/store/MTDatabase.h"
#include "imkit/util/VYKitLog.h"

#include <QSet>

#include <map>

VYChatManager* VYChatManagerInstance()
{
    static VYChatManager* manager = new VYChatManager;
    return manager;
}

bool VYChatManager::adoptList(const std::shared_ptr<MTDatabase>& store)
{
    const bool current = store == MTDatabase::instance();
    std::lock_guard lock(mutex_);
    const std::shared_ptr<MTDatabase> owner = listStore_.lock();
    if (owner == store)
        return true;
    if (!current)
        return false; // work of a user who has since left: the list is not his
    // Another user's store: nothing listed so far belongs to it.
    conversations_.clear();
    listStore_ = store;
    return true;
}

VYConversationPtr VYChatManager::findListed(const QString& key) const
{
    std::lock_guard lock(mutex_);
    for (const VYConversationPtr& conversation : conversations_) {
        if (conversation->dbConversationId() == key)
            return conversation;
    }
    return nullptr;
}

VYChatManager::Conversations VYChatManager::conversations()
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    if (store) {
        adoptList(store);
    } else {
        // No store is open (none yet, or it was closed when the home
        // moved): what was listed belongs to no signed-in user now.
        std::lock_guard lock(mutex_);
        conversations_.clear();
        listStore_.reset();
    }
    std::lock_guard lock(mutex_);
    return conversations_;
}

VYConversationPtr VYChatManager::getConversation(const QString& peerId, qint32 chatType)
{
    const QString key = VYConversation::dbConversationId(peerId, chatType);
    VYConversationPtr conversation;
    if (const std::shared_ptr<MTDatabase> store = MTDatabase::instance()) {
        MTDatabase::dispatchOnDatabaseThread(
            [&] {
                if (adoptList(store))
                    conversation = findListed(key);
                if (!conversation)
                    conversation = store->getConversation(key);
            },
            true);
    }
    if (!conversation) {
        conversation = std::make_shared<VYConversation>();
        conversation->setChatType(chatType);
        conversation->setConversationId(peerId);
    }
    return conversation;
}

void VYChatManager::getConversations(int count, std::function<void(const Conversations&)> completion)
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    if (!store) {
        VYKitLog(QStringLiteral("getConversations before the kit store is open"));
        return;
    }
    MTDatabase::dispatchOnDatabaseThread(
        [this, store, count, completion = std::move(completion)] {
            if (!adoptList(store))
                return;
            // Conversations can join the list by a new message between two
            // pages, so an offset of the list's length would skip stored ones
            // or bring some twice. Instead read as far as the list reaches
            // plus one page, and take the first `count` not yet listed.
            Conversations listed = conversations();
            QSet<QString> keys;
            for (const VYConversationPtr& conversation : listed)
                keys.insert(conversation->dbConversationId());
            Conversations added;
            for (const VYConversationPtr& stored : store->getConversations(listed.size() + count, 0)) {
                if (added.size() >= count)
                    break;
                if (!keys.contains(stored->dbConversationId()))
                    added.append(stored);
            }
            Conversations all;
            {
                std::lock_guard lock(mutex_);
                conversations_.append(added);
                all = conversations_;
            }
            if (completion)
                completion(all);
        },
        false);
}

void VYChatManager::addMessage(const VYMessagePtr& message, std::function<void()> completion)
{
    addMessages({message}, [completion = std::move(completion)](bool, const Messages& added) {
        if (!added.isEmpty() && completion)
            completion();
    });
}

void VYChatManager::addMessages(const Messages& messages, BatchCompletion completion)
{
    addMessages(MTDatabase::instance(), messages, std::move(completion));
}

void VYChatManager::addMessages(const std::shared_ptr<MTDatabase>& store, const Messages& messages,
                                BatchCompletion completion)
{
    if (!store) {
        VYKitLog(QStringLiteral("%1 messages not stored: the kit store is not open").arg(messages.size()));
        if (completion)
            completion(false, {});
        return;
    }
    // The messages go to the store of the user they came for, even when
    // another user signs in before the queue reaches them. The caller does
    // not wait: everything, the conversations included, is found there.
    MTDatabase::dispatchOnDatabaseThread(
        [this, store, messages, completion = std::move(completion)] {
            const bool ownsList = adoptList(store);
            struct Before {
                VYConversationPtr conversation;
                qint32 unread;
                quint64 lastMid;
                qint64 date;
                VYMessagePtr message;
            };
            std::map<QString, Before> touched; // by conversation key
            QList<VYConversationPtr> order;    // newest activity last
            QSet<QString> copyKeys;
            Messages added;
            const bool committed = store->inTransaction([&] {
                for (const VYMessagePtr& message : messages) {
                    const QString copyKey = message->mDirect == 0 ? message->copyKey() : QString();
                    // A QoS 1 message may arrive twice (the broker's redelivery, or
                    // the sender's re-send after a dropped connection): the copy is
                    // acknowledged, and neither stored nor reported again.
                    if (!copyKey.isEmpty() && (copyKeys.contains(copyKey) || store->holdsCopyKey(copyKey))) {
                        VYKitLog(QStringLiteral("message from %1 at %2 arrived again: dropped")
                                     .arg(message->fromid)
                                     .arg(message->exactTime()));
                        continue;
                    }
                    // Its file first: a row that names no file would be a
                    // voice that plays nothing, for good.
                    if (!message->saveReceivedFiles()) {
                        VYKitLog(QStringLiteral("the file of message %1 cannot be written").arg(message->msgID));
                        return false;
                    }
                    copyKeys.insert(copyKey);
                    const MTDatabase::MessageRow row = MTDatabase::messageRow(*message);
                    const QString key = message->dbConversationId();
                    VYConversationPtr conversation;
                    if (const auto found = touched.find(key); found != touched.end())
                        conversation = found->second.conversation;
                    if (!conversation && ownsList)
                        conversation = findListed(key);
                    if (!conversation)
                        conversation = store->getConversation(key);
                    if (!conversation) {
                        conversation = std::make_shared<VYConversation>();
                        conversation->setChatType(message->chatType);
                        conversation->setConversationId(message->conversationId());
                    }
                    if (!touched.contains(key))
                        touched.emplace(key, Before{conversation, conversation->unReadCount(), conversation->lastMid(),
                                                    conversation->date(), conversation->message()});
                    // Only what arrived from others is unread; one's own sent
                    // messages never are.
                    if (message->mDirect == 0)
                        conversation->setUnReadCount(conversation->unReadCount() + 1);
                    conversation->setLastMid(message->msgID);
                    conversation->setDate(message->mTime);
                    conversation->setMessage(message);
                    if (!store->writeMessageRow(row))
                        return false;
                    order.removeAll(conversation);
                    order.append(conversation);
                    added.append(message);
                }
                // Each conversation's row once, with its newest message.
                for (const VYConversationPtr& conversation : std::as_const(order)) {
                    if (!store->storeConversation(*conversation))
                        return false;
                }
                return true;
            });
            if (!committed) {
                // Nothing was kept: the conversations show what the store holds.
                for (const auto& [key, before] : touched) {
                    before.conversation->setUnReadCount(before.unread);
                    before.conversation->setLastMid(before.lastMid);
                    before.conversation->setDate(before.date);
                    before.conversation->setMessage(before.message);
                }
                VYKitLog(QStringLiteral("%1 messages could not be stored").arg(messages.size()));
                added.clear();
            } else if (ownsList) {
                std::lock_guard lock(mutex_);
                for (const VYConversationPtr& conversation : std::as_const(order)) {
                    conversations_.removeAll(conversation);
                    conversations_.prepend(conversation);
                }
            }
            if (completion)
                completion(committed, added);
        },
        false);
}

void VYChatManager::deleteConversation(const QString& peerId, qint32 chatType, std::function<void()> completion)
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    if (!store)
        return;
    const QString key = VYConversation::dbConversationId(peerId, chatType);
    MTDatabase::dispatchOnDatabaseThread(
        [this, store, key, completion = std::move(completion)] {
            if (adoptList(store)) {
                std::lock_guard lock(mutex_);
                for (qsizetype i = 0; i < conversations_.size(); ++i) {
                    if (conversations_[i]->dbConversationId() == key) {
                        conversations_.removeAt(i);
                        break;
                    }
                }
            }
            // The media rows go too: they would otherwise outlive the
            // conversation for ever.
            store->inTransaction([&] {
                return store->removeConversationRow(key) && store->removeMessageRows(key)
                       && store->removeMediaRows(key);
            });
            if (completion)
                completion();
        },
        false);
}

void VYChatManager::updateConversation(const VYConversationPtr& conversation, std::function<void()> completion)
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    if (!store)
        return;
    MTDatabase::dispatchOnDatabaseThread(
        [store, conversation, completion = std::move(completion)] {
            store->updateConversation(conversation);
            if (completion)
                completion();
        },
        false);
}

VYMessagePtr VYChatManager::getMessageByMid(quint64 mid)
{
    const std::shared_ptr<MTDatabase> store = MTDatabase::instance();
    return store ? store->getMessageByMid(mid) : nullptr;
}
