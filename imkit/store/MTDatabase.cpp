/*
 * Keeps a user's conversations and messages in one SQLite file and holds the store the process
 * currently uses. Database work belongs on a single serial queue: the public reads wait for it,
 * most writes are queued and return at once, and the methods that touch database_ without
 * dispatching have to be called on that queue already. A null database_ means closed or not
 * opened, and the work then fails or returns nothing. Messages are stored as archives, with
 * columns beside them for what the queries need. Conversations are also cached in memory under a
 * mutex of their own.
 */
#include "imkit/store/MTDatabase.h"

#include "imkit/store/MessageArchive.h"
#include "imkit/util/VYKitLog.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// A file SQLite cannot read is set aside and made anew at most this often.
constexpr int kOpenAttempts = 3;

// Guards the shared pointer alone, not the store behind it. sharedStore() takes no lock itself and
// returns a reference, so its callers hold this mutex while they read or swap it.
std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MTDatabase>& sharedStore()
{
    static std::shared_ptr<MTDatabase>* store = [] {
        // The store is a file of the app's home: when the home moves it is
        // closed (after the work queued for it), and the next sign-in opens
        // the user's file in the new home, even under the same name.
        plat::AppFolders::whenHomeMoves([] { MTDatabase::destroy(); });
        return new std::shared_ptr<MTDatabase>;
    }();
    return *store;
}

// One queue serves every store, whatever its name. That is what puts the closing of one user's
// file before the opening of the next. It is never deleted, so work arriving while the process
// exits still finds it.
plat::SerialQueue& databaseQueue()
{
    static plat::SerialQueue* queue = new plat::SerialQueue(QStringLiteral("kit.store.database"));
    return *queue;
}

// The first letter of the key gives the chat type and the rest is the id: "u1001" becomes type 0
// with id "1001", "g77" becomes type 1 with id "77". An empty key gives type 1 and an empty id.
VYConversationPtr conversationFromRow(const QVariantMap& row)
{
    const QString key = row.value(QStringLiteral("conversationid")).toString();
    auto conversation = std::make_shared<VYConversation>();
    conversation->setChatType(!key.isEmpty() && key.at(0) == QLatin1Char('u') ? 0 : 1);
    conversation->setConversationId(key.mid(1));
    conversation->setDate(row.value(QStringLiteral("date")).toLongLong());
    conversation->setLastMid(static_cast<quint64>(row.value(QStringLiteral("last_mid")).toLongLong()));
    const QVariant data = row.value(QStringLiteral("data"));
    // The data column comes from the join in getConversations. A row read from the conversation
    // table alone has none, and its conversation is left without a message.
    if (data.typeId() == QMetaType::QByteArray && !data.toByteArray().isEmpty())
        conversation->setMessage(MessageArchive::unarchive(data.toByteArray()));
    conversation->setUnReadCount(row.value(QStringLiteral("unreadcount")).toInt());
    return conversation;
}

} // namespace

// --- shared store and queue -------------------------------------------------

void MTDatabase::initDatabaseWithName(const QString& requested)
{
    const QString name = requested.isEmpty() ? QStringLiteral("tgdatabasedata") : requested;
    std::shared_ptr<MTDatabase> previous;
    std::shared_ptr<MTDatabase> fresh;
    {
        std::lock_guard lock(sharedMutex());
        if (sharedStore() && sharedStore()->name() == name) {
            // Same name again: the store and its cached conversations stay, and the file is opened
            // only if database_ is null, for instance after an earlier failure.
            dispatchOnDatabaseThread([store = sharedStore()] { store->openIfClosed(); }, false);
            return;
        }
        previous = sharedStore();
        fresh = std::make_shared<MTDatabase>(name);
        // The new store can be had from instance() before its file is open. Until the block queued
        // below has run, its database_ is null and database work on it fails or finds nothing.
        sharedStore() = fresh;
    }
    if (previous)
        VYKitLog(QStringLiteral("kit store changes from %1 to %2").arg(previous->name(), name));
    // Work queued for the previous user still finishes on that user's file.
    dispatchOnDatabaseThread(
        [previous, fresh] {
            // Already on the queue, so this closes in place. The captured pointer keeps the old
            // store alive until then.
            if (previous)
                previous->closeDatabase();
            fresh->initDatabase();
        },
        false);
}

std::shared_ptr<MTDatabase> MTDatabase::instance()
{
    std::lock_guard lock(sharedMutex());
    return sharedStore();
}

void MTDatabase::destroy()
{
    std::shared_ptr<MTDatabase> store;
    {
        std::lock_guard lock(sharedMutex());
        // Taken out under the lock but closed outside it: closeDatabase waits for the queue, and
        // queued work calling instance() would otherwise wait for this mutex while we wait for it.
        store.swap(sharedStore());
    }
    if (store)
        store->closeDatabase();
}

// A block handed over from the queue itself runs in place, even when asked for asynchronously. A
// synchronous call from there would otherwise wait for itself, and the public methods can so call
// each other freely. From other threads blocks run in the order they were queued.
void MTDatabase::dispatchOnDatabaseThread(std::function<void()> block, bool synchronous)
{
    plat::SerialQueue& queue = databaseQueue();
    if (queue.isCurrent())
        block();
    else if (synchronous)
        queue.sync(std::move(block));
    else
        queue.async(std::move(block));
}

bool MTDatabase::isCurrentQueueDatabaseQueue()
{
    return databaseQueue().isCurrent();
}

// --- opening ----------------------------------------------------------------

MTDatabase::MTDatabase(const QString& name)
    : databasePath(plat::AppFolders::documents() + QLatin1Char('/') + name + QStringLiteral(".db"))
    , messageTableName(QStringLiteral("message_v%1").arg(kSchemaVersion))
    , conversationTableName(QStringLiteral("converstion_v%1").arg(kSchemaVersion))
    , mediaTableName(QStringLiteral("media_v%1").arg(kSchemaVersion))
    , removedKeyTableName(QStringLiteral("removed_copykey_v%1").arg(kSchemaVersion))
    , name_(name)
{
}

MTDatabase::~MTDatabase() = default;

void MTDatabase::initDatabase()
{
    // A damaged file is set aside and made anew by the database itself; what
    // is left to fail here is a file that cannot be opened at all, or one
    // that is fine but cannot be written (a full disk, say: left alone).
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        // On success database_ stays set; every failed attempt resets it, which is how the other
        // methods tell that there is no file to work on.
        if (openAndPrepare(databasePath)) {
            noteStoredIds();
            return;
        }
        // State and error code are read before the reset below destroys the object that knows
        // them.
        const bool opened = database_ && database_->isOpen();
        const int code = database_ ? database_->lastErrorCode() : 0;
        VYKitLog(QStringLiteral("***** Error: couldn't open database! ***** %1 (%2)").arg(databasePath).arg(code));
        database_.reset();
        // The file opened but its preparation failed, and another attempt would meet the same
        // obstacle. Only a file that did not open, or SQLITE_CANTOPEN, is worth the remaining
        // attempts.
        if (opened && code != SQLITE_CANTOPEN)
            break;
    }
    VYKitLog(QStringLiteral("kit store %1 cannot be opened: no message is stored or acknowledged until it can")
                 .arg(databasePath));
}

// Has to run on the database queue. The pointer alone answers, since initDatabase leaves it null
// when it fails.
bool MTDatabase::openIfClosed()
{
    if (!database_)
        initDatabase();
    return database_ != nullptr;
}

bool MTDatabase::openAndPrepare(const QString& path)
{
    // Assigned before open(), because prepareTables, handed over as the preparation, works through
    // this member.
    database_ = std::make_unique<plat::Database>(path);
    database_->setPreparation([this](plat::Database&) { return prepareTables(); });
    return database_->open();
}

bool MTDatabase::prepareTables()
{
    // Write-ahead logging: a process killed in the middle of a commit leaves
    // the file as it was before that commit (an in-memory journal would leave
    // it half written). NORMAL syncs at checkpoints, enough for that.
    const QStringList pragmas{QStringLiteral("PRAGMA encoding=\"UTF-8\""), QStringLiteral("PRAGMA journal_mode=WAL"),
                              QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("PRAGMA temp_store=MEMORY")};
    for (const QString& pragma : pragmas) {
        if (!database_->executeQuery(pragma))
            return false;
    }
    return upgradeTables();
}

bool MTDatabase::upgradeTables()
{
    bool ok = true;
    // Drops the tables of the two versions before and the one after, without carrying their rows
    // over. Were schemaVersion 5, those of 3, 4 and 6 would go and those of 5 stay.
    for (int version = schemaVersion - 2; version <= schemaVersion + 1; ++version) {
        if (version == schemaVersion)
            continue;
        // The spelling has to match the names the constructor builds, "converstion" included; a
        // corrected one would miss the tables existing files hold.
        for (const char* table : {"message_v%1", "converstion_v%1", "media_v%1", "removed_copykey_v%1"}) {
            const QString name = QString::fromLatin1(table).arg(version);
            // The update stands before "&& ok" so that it runs even after an earlier one failed;
            // the other order would skip the rest.
            ok = database_->executeUpdate(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name)) && ok;
        }
    }
    // IF NOT EXISTS leaves an existing table as it is, so a message table made before the copykey
    // column does not gain it here; addCopyKeys sees to that afterwards. The index on copykey is
    // made there too, as creating it here would fail on such a file.
    const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (conversationid TEXT PRIMARY KEY NOT NULL, date INTEGER, "
                       "last_mid BIGINTEGER,unreadcount INTEGER)")
            .arg(conversationTableName),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (mid BIGINTEGER PRIMARY KEY NOT NULL,uid TEXT,read_state "
                       "INTEGER,send_state INTEGER,date INTEGER,data BLOB,out INTEGER,copykey TEXT)")
            .arg(messageTableName),
        QStringLiteral("CREATE INDEX IF NOT EXISTS uid ON %1 (uid)").arg(messageTableName),
        // Copies were once looked for by conversation and second; the copy
        // key's index does that now.
        QStringLiteral("DROP INDEX IF EXISTS %1_uid_date").arg(messageTableName),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (mid BIGINTEGER PRIMARY KEY NOT NULL,uid TEXT, date INTEGER, "
                       "data BLOB)")
            .arg(mediaTableName),
        // Index names are shared by the whole file: "uid" is the message table's.
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1_uid ON %1 (uid)").arg(mediaTableName),
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (copykey TEXT PRIMARY KEY NOT NULL, date INTEGER)")
            .arg(removedKeyTableName),
    };
    for (const QString& statement : statements)
        ok = database_->executeUpdate(statement) && ok;
    return ok && addCopyKeys();
}

// A received message is told from a copy delivered again by its copy key
// (VYMessage::copyKey), kept in a column of its own with an index, so the
// check is one lookup. Files made before the column get it here, with the
// keys of the received rows they hold, once.
bool MTDatabase::addCopyKeys()
{
    // Yields one row for each column of the table, its name under "name".
    const auto columns = database_->executeQuery(QStringLiteral("PRAGMA table_info(%1)").arg(messageTableName));
    if (!columns)
        return false;
    bool present = false;
    for (const QVariantMap& column : *columns)
        present = present || column.value(QStringLiteral("name")).toString() == QLatin1String("copykey");
    if (present) {
        return database_->executeUpdate(
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1_copykey ON %1 (copykey)").arg(messageTableName));
    }
    // In one transaction, so that the column's presence proves the work was finished. If any step
    // fails, the ALTER TABLE is undone as well and the next opening starts over, instead of
    // finding the column and leaving the old rows without keys.
    return inTransaction([&] {
        if (!database_->executeUpdate(QStringLiteral("ALTER TABLE %1 ADD COLUMN copykey TEXT").arg(messageTableName)))
            return false;
        const auto rows =
            database_->executeQuery(QStringLiteral("SELECT mid, data FROM %1 WHERE out=0").arg(messageTableName));
        if (!rows)
            return false;
        int keyed = 0;
        for (const QVariantMap& row : *rows) {
            const VYMessagePtr stored = MessageArchive::unarchive(row.value(QStringLiteral("data")).toByteArray());
            const QString key = stored ? stored->copyKey() : QString();
            // A row whose archive cannot be read, or whose message has no key, keeps NULL in the
            // column and matches no lookup. It does not stop the upgrade.
            if (key.isEmpty())
                continue;
            if (!database_->executeUpdate(QStringLiteral("UPDATE %1 SET copykey=? WHERE mid=?").arg(messageTableName),
                                          {key, row.value(QStringLiteral("mid"))}))
                return false;
            ++keyed;
        }
        VYKitLog(QStringLiteral("kit store: copy keys for %1 of %2 received messages").arg(keyed).arg(rows->size()));
        return database_->executeUpdate(
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1_copykey ON %1 (copykey)").arg(messageTableName));
    });
}

// Ids restart from the clock at each launch while rows are replaced by id:
// every new id must lie above the ones already stored.
void MTDatabase::noteStoredIds()
{
    // All three are asked because an id can outlive its message: deleting a chat's messages leaves
    // their media rows, and a conversation's last_mid may name a message that is gone.
    for (const QString& table : {messageTableName, mediaTableName, conversationTableName}) {
        const QString column = table == conversationTableName ? QStringLiteral("last_mid") : QStringLiteral("mid");
        const auto rows =
            database_->executeQuery(QStringLiteral("SELECT MAX(%1) AS largest FROM %2").arg(column, table));
        // An empty table still gives one row, with a NULL maximum that reads as 0.
        if (rows && !rows->empty())
            VYMessage::noteUsedMsgID(static_cast<quint64>(rows->front().value(QStringLiteral("largest")).toLongLong()));
    }
}

// Waits for the work queued before it, then closes. Being synchronous it can capture this without
// holding the store alive. Work that runs later finds database_ null and fails; calling it twice
// does no harm.
void MTDatabase::closeDatabase()
{
    dispatchOnDatabaseThread(
        [this] {
            if (database_)
                database_->close();
            database_.reset();
        },
        true);
}

// The captured shared pointer keeps the store alive until the queue gets to the block.
void MTDatabase::dropDatabase(bool deleteFile)
{
    dispatchOnDatabaseThread([self = shared_from_this(), deleteFile] { self->dropNow(deleteFile); }, false);
}

// Empties the store in one of two ways: a new file, or the same file with its tables dropped and
// made again. The keys of removed messages go too, so a message delivered again afterwards counts
// as new.
void MTDatabase::dropNow(bool deleteFile)
{
    if (deleteFile) {
        // The handle goes before the file does; a connection still open would go on using the
        // removed file.
        database_.reset();
        QFile::remove(databasePath);
        initDatabase();
    } else if (database_) {
        for (const QString& table : {messageTableName, conversationTableName, mediaTableName, removedKeyTableName})
            database_->executeUpdate(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    }
    // Runs on the database queue. When the file was kept, its tables are gone at this point and
    // come back only with upgradeTables below.
    if (cleanupEverythingBlock)
        cleanupEverythingBlock();
    {
        std::lock_guard lock(conversationsMutex_);
        conversationsById_.clear();
    }
    // Makes the dropped tables again. After a new file it finds them in place and changes nothing.
    if (database_)
        upgradeTables();
}

// --- conversations ----------------------------------------------------------

QList<VYConversationPtr> MTDatabase::getConversations(int count, int offset)
{
    // Builds new objects from the rows on every call and neither reads nor fills the cache. An
    // empty page can mean no rows, a closed database or a failed query.
    QList<VYConversationPtr> page;
    dispatchOnDatabaseThread(
        [&] {
            if (!database_)
                return;
            // The join leaves out a conversation whose last message is not in the message table.
            // Newest message first; count 20 with offset 40 gives the 41st to the 60th.
            const auto rows = database_->executeQuery(
                QStringLiteral(
                    "SELECT conversationid, d.date as date, last_mid, data,unreadcount FROM %1 as d,%2 as m "
                    "where d.last_mid = m.mid group by conversationid ORDER BY last_mid DESC limit ? offset ?")
                    .arg(conversationTableName, messageTableName),
                {count, offset});
            if (!rows) {
                VYKitLog(QStringLiteral("conversations cannot be read: %1").arg(database_->lastErrorMessage()));
                return;
            }
            for (const QVariantMap& row : *rows)
                page.append(conversationFromRow(row));
        },
        true);
    return page;
}

VYConversationPtr MTDatabase::getConversation(const QString& key)
{
    {
        // The lock is released before the queue is waited for, since work on the queue (dropNow,
        // removeConversationRow) takes the same mutex and the two would block each other.
        std::lock_guard lock(conversationsMutex_);
        const auto found = conversationsById_.find(key);
        if (found != conversationsById_.end())
            return found->second;
    }
    VYConversationPtr conversation;
    dispatchOnDatabaseThread(
        [&] {
            if (!database_)
                return;
            const auto rows = database_->executeQuery(
                QStringLiteral("SELECT * FROM %1 WHERE conversationid=?").arg(conversationTableName), {key});
            if (rows && !rows->empty())
                conversation = conversationFromRow(rows->front());
        },
        true);
    // Later calls get this same object, so a change made to it is seen by all who hold it. A key
    // that is not found is not remembered and is looked up again next time.
    if (conversation) {
        std::lock_guard lock(conversationsMutex_);
        conversationsById_[key] = conversation;
    }
    return conversation;
}

// The cache is current on return, before the row is written. The block holds the object, not a
// copy, so the row gets the values it has when the block runs, unlike updateMessage. The
// conversation must not be null.
void MTDatabase::updateConversation(const VYConversationPtr& conversation)
{
    {
        std::lock_guard lock(conversationsMutex_);
        conversationsById_[conversation->dbConversationId()] = conversation;
    }
    dispatchOnDatabaseThread([self = shared_from_this(), conversation] { self->storeConversation(*conversation); },
                             false);
}

// Has to run on the database queue. REPLACE writes the whole row anew under the key; the last
// message itself is not stored here, only its id.
bool MTDatabase::storeConversation(const VYConversation& conversation)
{
    if (!database_)
        return false;
    return database_->executeUpdate(
        QStringLiteral("REPLACE INTO %1 (conversationid, date, last_mid, unreadcount) VALUES (?,?,?,?)")
            .arg(conversationTableName),
        {conversation.dbConversationId(), conversation.date(), static_cast<qint64>(conversation.lastMid()),
         conversation.unReadCount()});
}

// Removes the conversation's own row only; its messages and media have their own methods.
void MTDatabase::deleteConversation(const QString& key)
{
    {
        std::lock_guard lock(conversationsMutex_);
        conversationsById_.erase(key);
    }
    dispatchOnDatabaseThread([self = shared_from_this(), key] { self->removeConversationRow(key); }, false);
}

bool MTDatabase::removeConversationRow(const QString& key)
{
    {
        // Erased a second time: between deleteConversation and this block, a getConversation may
        // have read the row, still there, back into the cache.
        std::lock_guard lock(conversationsMutex_);
        conversationsById_.erase(key);
    }
    return database_
           && database_->executeUpdate(
               QStringLiteral("DELETE FROM %1 WHERE conversationid=?").arg(conversationTableName), {key});
}

// --- messages ---------------------------------------------------------------

void MTDatabase::updateMessage(const VYMessagePtr& message)
{
    // Taken now, on the caller's thread, so later changes to the object do
    // not leak into what was asked to be stored.
    dispatchOnDatabaseThread([self = shared_from_this(), row = messageRow(*message)] { self->storeMessageRow(row); },
                             false);
}

// Copies what a row needs into plain values, so that it can be written later without the message.
// Only a received message (mDirect 0) gets a copy key; for others the column ends up NULL.
MTDatabase::MessageRow MTDatabase::messageRow(const VYMessage& message)
{
    MessageRow row;
    row.mid = static_cast<qint64>(message.msgID);
    row.key = message.dbConversationId();
    row.unread = message.isUnread;
    row.status = message.mStatus;
    row.time = message.mTime;
    row.archive = MessageArchive::archive(message);
    row.direct = message.mDirect;
    if (message.mDirect == 0)
        row.copyKey = message.copyKey();
    return row;
}

// Writes at once and tells whether the message was committed, where updateMessage queues and tells
// nothing. It therefore has to be called on the database queue.
bool MTDatabase::storeMessage(const VYMessage& message)
{
    return storeMessageRow(messageRow(message));
}

bool MTDatabase::storeMessageRow(const MessageRow& row)
{
    if (!database_)
        return false;
    // The message and its media copy are stored together or not at all.
    return inTransaction([&] { return writeMessageRow(row); });
}

bool MTDatabase::writeMessageRow(const MessageRow& row)
{
    // A message stored again under the same id replaces its earlier row. An empty copy key is
    // written as NULL, which removeMessageRows relies on to pass over messages without one. The
    // media table gets every message, whatever its kind.
    return database_->executeUpdate(
               QStringLiteral("REPLACE INTO %1 (mid ,uid ,read_state,send_state,date,data,out,copykey) "
                              "VALUES (?,?,?,?,?,?,?,?)")
                   .arg(messageTableName),
               {row.mid, row.key, row.unread ? 1 : 0, row.status, row.time, row.archive, row.direct,
                row.copyKey.isEmpty() ? QVariant() : QVariant(row.copyKey)})
           && database_->executeUpdate(
               QStringLiteral("REPLACE INTO %1 (mid, uid, date, data ) VALUES (?,?,?,?)").arg(mediaTableName),
               {row.mid, row.key, row.time, row.archive});
}

bool MTDatabase::holdsReceivedCopyOf(const VYMessage& message)
{
    return holdsCopyKey(message.copyKey());
}

// Has to run on the database queue. False is no proof that a message is new: an empty key, a
// closed database and a failed query give it too.
bool MTDatabase::holdsCopyKey(const QString& key)
{
    if (!database_ || key.isEmpty())
        return false;
    // Looks among the received messages still stored, however old, and among the keys of removed
    // ones. Those count only while younger than the limit; the date is tested here because expired
    // keys stay in the table until the next removal of messages.
    const auto rows =
        database_->executeQuery(QStringLiteral("SELECT 1 AS found FROM %1 WHERE copykey=? AND out=0 "
                                               "UNION ALL SELECT 1 FROM %2 WHERE copykey=? AND date>=? LIMIT 1")
                                    .arg(messageTableName, removedKeyTableName),
                                {key, key, plat::now().toSecsSinceEpoch() - kRemovedKeysKeptSeconds});
    return rows && !rows->empty();
}

// Waits for the queue, and runs any query whose rows carry an archive in "data". Failure gives an
// empty list, as no match does.
QList<VYMessagePtr> MTDatabase::messagesFromQuery(const QString& sql, const QVariantList& params)
{
    QList<VYMessagePtr> messages;
    dispatchOnDatabaseThread(
        [&] {
            if (!database_)
                return;
            const auto rows = database_->executeQuery(sql, params);
            if (!rows) {
                VYKitLog(QStringLiteral("messages cannot be read: %1").arg(database_->lastErrorMessage()));
                return;
            }
            for (const QVariantMap& row : *rows) {
                VYMessagePtr message = MessageArchive::unarchive(row.value(QStringLiteral("data")).toByteArray());
                // An archive that cannot be read is passed over, so a page may hold fewer messages
                // than its limit with older ones still to come.
                if (!message)
                    continue;
                // The column wins over the archive: marking a chat read updates read_state without
                // rewriting the archives, which still say unread. Media rows have no such column
                // and keep the archived state.
                if (row.contains(QStringLiteral("read_state")))
                    message->isUnread = row.value(QStringLiteral("read_state")).toLongLong() != 0;
                messages.append(message);
            }
        },
        true);
    return messages;
}

// Pages backwards by id, newest first, with firstId itself left out. With ids 10 to 14 and a limit
// of 2, firstId 0 gives 14 and 13; passing 13 next gives 12 and 11.
QList<VYMessagePtr> MTDatabase::getMessageByConversationId(const QString& key, int limit, quint64 firstId)
{
    if (firstId == 0)
        return messagesFromQuery(
            QStringLiteral("SELECT * FROM %1 WHERE uid = ? ORDER BY mid DESC limit ?").arg(messageTableName),
            {key, limit});
    return messagesFromQuery(
        QStringLiteral("SELECT * FROM %1 WHERE uid = ? and mid < ? ORDER BY mid DESC limit ?").arg(messageTableName),
        {key, static_cast<qint64>(firstId), limit});
}

QList<VYMessagePtr> MTDatabase::getMediaListByConversationId(const QString& key)
{
    return messagesFromQuery(QStringLiteral("SELECT * FROM %1 WHERE uid = ? ORDER BY mid DESC").arg(mediaTableName),
                             {key});
}

// Null when there is no such row, and also when its archive or the database cannot be read.
VYMessagePtr MTDatabase::getMessageByMid(quint64 mid)
{
    const QList<VYMessagePtr> found = messagesFromQuery(
        QStringLiteral("SELECT * FROM %1 WHERE mid=?").arg(messageTableName), {static_cast<qint64>(mid)});
    return found.isEmpty() ? nullptr : found.first();
}

QList<VYMessagePtr> MTDatabase::getUnacknowledgedMessages()
{
    // Lowest id first, the reverse of the page queries.
    return messagesFromQuery(
        QStringLiteral("SELECT * FROM %1 WHERE out=1 AND send_state=0 ORDER BY mid").arg(messageTableName), {});
}

// Synchronous, so the attempt is over on return, though its outcome is not reported. The media
// rows and the conversation's row stay.
void MTDatabase::deleteMessageByConversationId(const QString& key)
{
    dispatchOnDatabaseThread([this, key] { inTransaction([&] { return removeMessageRows(key); }); }, true);
}

// A broker may deliver a message again long after it was acknowledged (one
// that lost its record of the delivery in a crash does so on the next
// connection): the keys outlive the rows, so a removed chat does not come
// back as new.
bool MTDatabase::removeMessageRows(const QString& key)
{
    const qint64 now = plat::now().toSecsSinceEpoch();
    // The order matters: the keys are copied out of the message rows before those are deleted, and
    // a failed step stops the chain, so that inTransaction undoes it. Were now 1000 and the limit
    // 300, keys dated before 700 would go and one dated 700 stay, the same bound holdsCopyKey
    // uses. A key already listed gets the new date.
    return database_
           && database_->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE date<?").arg(removedKeyTableName),
                                       {now - kRemovedKeysKeptSeconds})
           && database_->executeUpdate(QStringLiteral("REPLACE INTO %1 (copykey, date) SELECT copykey, ? FROM %2 "
                                                      "WHERE uid=? AND out=0 AND copykey IS NOT NULL")
                                           .arg(removedKeyTableName, messageTableName),
                                       {now, key})
           && database_->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE uid=?").arg(messageTableName), {key});
}

bool MTDatabase::removeMediaRows(const QString& key)
{
    return database_
           && database_->executeUpdate(QStringLiteral("DELETE FROM %1 WHERE uid=?").arg(mediaTableName), {key});
}

void MTDatabase::updateMessageReadStateByConversationId(const QString& key)
{
    dispatchOnDatabaseThread([self = shared_from_this(), key] { self->storeMessageReadState(key); }, false);
}

bool MTDatabase::storeMessageReadState(const QString& key)
{
    if (!database_)
        return false;
    // Both or neither: the conversation's count agrees with its messages.
    return inTransaction([&] {
        // Touches only rows still marked unread, so those already read are not written again.
        return database_->executeUpdate(
                   QStringLiteral("UPDATE %1 SET read_state=? WHERE uid=? AND read_state=?").arg(messageTableName),
                   {0, key, 1})
               && database_->executeUpdate(
                   QStringLiteral("UPDATE %1 SET unreadcount=? WHERE conversationid=?").arg(conversationTableName),
                   {0, key});
    });
}

// Runs the work between begin and commit; a false from it leaves the transaction uncommitted. Has
// to run on the database queue.
bool MTDatabase::inTransaction(const std::function<bool()>& work)
{
    // Cleared first, so that a closed database or an earlier call's failure is not taken for a
    // busy one.
    lastFailureWasBusy_ = false;
    if (!database_)
        return false;
    // The cause is read before the rollback, whose own success clears it.
    auto busy = [this] {
        // Extended codes keep the primary one in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
        // 517 & 0xff is 5, SQLITE_BUSY.
        const int code = database_->lastErrorCode() & 0xff;
        return code == SQLITE_BUSY || code == SQLITE_LOCKED;
    };
    plat::Transaction transaction(*database_);
    // The work is not run at all when the transaction could not begin; otherwise its updates would
    // each be committed on their own.
    if (!transaction.isActive() || !work()) {
        lastFailureWasBusy_ = busy();
        return false;
    }
    return transaction.commit();
}
