#pragma once

#include "imkit/messages/VYMessage.h"
#include "imkit/store/VYConversation.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace plat {
class Database;
}

// The kit's own SQLite store of one kit user's conversations and messages:
// "<Documents>/<name>.db" with the tables message_v30, converstion_v30 and
// media_v30. Every statement runs on one serial database queue; reads wait
// for it, writes are queued. Messages are kept as keyed archives.
class MTDatabase : public std::enable_shared_from_this<MTDatabase> {
public:
    static constexpr int kSchemaVersion = 30;

    // Opens the shared store for `name` ("MQTTIM<kit user id>"): on first
    // use, and again when another name (another user) signs in, so each
    // user's messages go to that user's file. The same name keeps the open
    // store (and tries its file again when it could not be opened), until
    // the home moves: that closes it. The file is opened on the database
    // queue; later work queues behind it.
    static void initDatabaseWithName(const QString& name);
    // The shared store, or null before the first open.
    static std::shared_ptr<MTDatabase> instance();
    // Closes the shared store and forgets it.
    static void destroy();

    // Runs the block on the database queue: at once when already there,
    // otherwise waiting for it (synchronous) or queued.
    static void dispatchOnDatabaseThread(std::function<void()> block, bool synchronous);
    static bool isCurrentQueueDatabaseQueue();

    explicit MTDatabase(const QString& name); // no file access
    ~MTDatabase();

    QString databasePath;
    int schemaVersion = kSchemaVersion;
    QString messageTableName;
    QString conversationTableName;
    QString mediaTableName;
    // The copy keys of received messages whose rows were removed, with the
    // time of removal: a broker's late redelivery of them is a copy too.
    QString removedKeyTableName;
    static constexpr qint64 kRemovedKeysKeptSeconds = 30 * 24 * 3600;
    std::function<void()> cleanupEverythingBlock; // run by dropDatabase

    // Opens the file and prepares the schema (on the database queue). A
    // damaged file is set aside as a numbered copy "<name>.db.broken-<n>-<time>" and a new one made (by
    // the database, at open and whenever a statement meets damage); a file
    // that cannot be opened (a full disk, say) is tried a bounded number of
    // times, then the store stays without a file and says so in the log:
    // it keeps nothing, so that nothing is taken for kept, until
    // openIfClosed succeeds.
    void initDatabase();
    // On the database queue: whether the file is open, after trying to
    // open it when it is not.
    bool openIfClosed();
    // On the database queue.
    bool isOpen() const { return database_ != nullptr; }
    void closeDatabase();

    // Up to count conversations, newest last message first.
    QList<VYConversationPtr> getConversations(int count, int offset);
    // The conversation with that key, from the cache or the store, or null.
    VYConversationPtr getConversation(const QString& key);
    void updateConversation(const VYConversationPtr& conversation); // queued
    void deleteConversation(const QString& key);                    // queued
    void updateMessage(const VYMessagePtr& message);                // queued
    // Up to limit messages of the conversation, newest first: the newest
    // ones when firstId is 0, else those with an id below firstId.
    QList<VYMessagePtr> getMessageByConversationId(const QString& key, int limit, quint64 firstId);
    QList<VYMessagePtr> getMediaListByConversationId(const QString& key);
    VYMessagePtr getMessageByMid(quint64 mid);
    // The user's own messages still marked as being sent (handed to the
    // broker, never acknowledged), oldest first.
    QList<VYMessagePtr> getUnacknowledgedMessages();
    void deleteMessageByConversationId(const QString& key);          // waits
    void updateMessageReadStateByConversationId(const QString& key); // queued

    // Statements that must run on the database queue (inside a transaction
    // of the conversation manager); each answers whether it succeeded.
    bool storeConversation(const VYConversation& conversation);
    bool storeMessage(const VYMessage& message);
    struct MessageRow {
        qint64 mid = 0;
        QString key;
        bool unread = false;
        qint32 status = 0;
        qint64 time = 0;
        QByteArray archive;
        qint32 direct = 0;
        QString copyKey; // received messages only
    };
    static MessageRow messageRow(const VYMessage& message);
    bool storeMessageRow(const MessageRow& row);
    // The same inside a transaction the caller holds (no savepoint of its own).
    bool writeMessageRow(const MessageRow& row);
    // Whether a received message with the same copy key (conversation,
    // sender, kind, exact time and body) is already stored, or was removed
    // with its conversation within kRemovedKeysKeptSeconds: a copy delivered
    // again. Two indexed lookups.
    bool holdsReceivedCopyOf(const VYMessage& message);
    bool holdsCopyKey(const QString& key);
    bool removeConversationRow(const QString& key);
    // Removes the conversation's message rows and remembers the copy keys
    // of the received ones (forgetting keys removed long ago); the caller
    // holds a transaction.
    bool removeMessageRows(const QString& key);
    bool removeMediaRows(const QString& key);
    bool storeMessageReadState(const QString& key);
    // Runs the statements of `work` in one transaction: committed when it
    // answers true, rolled back otherwise. Answers whether it committed.
    bool inTransaction(const std::function<bool()>& work);
    // Whether the last transaction that failed did so because another
    // connection held the file busy (rather than a full disk, an I/O error,
    // a file that could not be written or opened). On the database queue.
    bool lastFailureWasBusy() const { return lastFailureWasBusy_; }

    // Deletes the file and opens a new one (or, without deleting, drops the
    // three tables and makes them anew); empties the cache.
    void dropDatabase(bool deleteFile = true);

    QString name() const { return name_; }

private:
    bool openAndPrepare(const QString& path);
    bool prepareTables();
    bool upgradeTables();
    bool addCopyKeys();
    void dropNow(bool deleteFile);
    void noteStoredIds();
    QList<VYMessagePtr> messagesFromQuery(const QString& sql, const QVariantList& params);

    QString name_;
    std::unique_ptr<plat::Database> database_;
    bool lastFailureWasBusy_ = false;
    std::mutex conversationsMutex_;
    std::map<QString, VYConversationPtr> conversationsById_;
};
