#include "platform/db/DatabaseQueue.h"

#include "platform/foundation/FoundationLog.h"

namespace plat {

DatabaseQueue::DatabaseQueue(const QString& path)
    : path_(path)
{
    QMutexLocker lock(&mutex_);
    database();
}

DatabaseQueue::~DatabaseQueue() { close(); }

Database& DatabaseQueue::database()
{
    if (!db_)
        db_ = std::make_unique<Database>(path_);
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
    if (db.inTransaction()) {
        // Nested inside another transaction block: a savepoint, so that this
        // block alone can be undone.
        const QString name = QStringLiteral("vz_nested_%1").arg(++savepointDepth_);
        if (!db.executeUpdate(QStringLiteral("SAVEPOINT ") + name)) {
            --savepointDepth_;
            return false;
        }
        const bool keep = block(db);
        if (!keep)
            db.executeUpdate(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
        db.executeUpdate(QStringLiteral("RELEASE SAVEPOINT ") + name);
        --savepointDepth_;
        return keep;
    }
    if (!db.beginTransaction())
        return false;
    bool keep = false;
    try {
        keep = block(db);
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!keep) {
        db.rollback();
        return false;
    }
    if (db.commit())
        return true;
    db.rollback();
    return false;
}

void DatabaseQueue::close()
{
    QMutexLocker lock(&mutex_);
    if (db_)
        db_->close();
}

} // namespace plat
