/*
 * Lends one lazily opened Database to caller-supplied blocks, holding the mutex for the whole
 * block so that blocks from different threads run one after another.
 */
#include "platform/db/DatabaseQueue.h"

#include "platform/db/Transaction.h"
#include "platform/foundation/FoundationLog.h"

namespace plat {

DatabaseQueue::DatabaseQueue(const QString& path) : path_(path)
{
    QMutexLocker lock(&mutex_);
    database();
}

DatabaseQueue::~DatabaseQueue()
{
    close();
}

Database& DatabaseQueue::database()
{
    if (!db_)
        db_ = std::make_unique<Database>(path_);
    // A failed open is only logged: the block still gets the unopened object, and the next call
    // tries again.
    if (!db_->isOpen() && !db_->open())
        qCWarning(lcPlatform) << "database queue cannot open" << path_;
    return *db_;
}

void DatabaseQueue::inDatabase(const std::function<void(Database&)>& block)
{
    if (!block)
        return;
    QMutexLocker lock(&mutex_);
    block(database());
}

bool DatabaseQueue::inTransaction(const std::function<bool(Database&)>& block)
{
    if (!block)
        return false;
    QMutexLocker lock(&mutex_);
    Database& db = database();
    // Nested inside another block's transaction, this one is a savepoint.
    Transaction transaction(db);
    // When no transaction starts, the block never runs; when the block answers false, commit() is
    // not reached.
    if (!transaction.isActive() || !block(db))
        return false;
    return transaction.commit();
}

void DatabaseQueue::close()
{
    QMutexLocker lock(&mutex_);
    // The object is kept, so a later block reopens the file through database().
    if (db_)
        db_->close();
}

} // namespace plat
