/*
 * Opens a real transaction or, inside one already open, a savepoint; the empty or set savepoint
 * name then decides which statements commit and rollback issue.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Database.h"

#include <atomic>

namespace plat {

namespace {

QString newSavepointName()
{
    // Atomic because connections on different threads share it; the first name is vz_nested_1.
    static std::atomic<quint64> next{0};
    return QStringLiteral("vz_nested_%1").arg(++next);
}

} // namespace

Transaction::Transaction(Database& db) : db_(db)
{
    if (db_.inTransaction()) {
        savepoint_ = newSavepointName();
        active_ = db_.executeUpdate(QStringLiteral("SAVEPOINT ") + savepoint_);
    } else {
        active_ = db_.beginTransaction();
    }
}

Transaction::~Transaction()
{
    rollback();
}

bool Transaction::commit()
{
    if (!active_)
        return false;
    const bool committed =
        savepoint_.isEmpty() ? db_.commit() : db_.executeUpdate(QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
    if (!committed) {
        // The transaction is still marked active here, so this call does undo the work.
        rollback();
        return false;
    }
    active_ = false;
    return true;
}

void Transaction::rollback()
{
    if (!active_)
        return;
    // Cleared first, so the destructor's later call returns early, even if the statements below
    // fail.
    active_ = false;
    if (savepoint_.isEmpty()) {
        db_.rollback();
        return;
    }
    // Undone, then taken off the stack of savepoints.
    db_.executeUpdate(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint_);
    db_.executeUpdate(QStringLiteral("RELEASE SAVEPOINT ") + savepoint_);
}

} // namespace plat
