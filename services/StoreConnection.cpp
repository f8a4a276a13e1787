/*
 * Carries the stores' statements to one shared connection. `inTransaction` holds the lock from
 * opening to commit, while `exec` and `query` take no lock and count on the caller's.
 */
#include "services/StoreConnection.h"

#include "services/StoreStatements.h"

#include "app/base/LoginUserUtil.h"

#include "platform/db/Transaction.h"

bool StoreConnection::inTransaction(const std::function<bool()>& work)
{
    QMutexLocker locker(&lock_);
    openInCurrentHome();
    if (!db_)
        return false;
    plat::Transaction transaction(*db_);
    // The order matters: `work` is skipped when no transaction began, and commit is reached only
    // after `work` answers true.
    return transaction.isActive() && work() && transaction.commit();
}

bool StoreConnection::exec(const QString& sql, const QVariantList& params)
{
    return storestatements::exec(db_, sql, params);
}

std::optional<std::vector<QVariantMap>> StoreConnection::query(const QString& sql, const QVariantList& params)
{
    return storestatements::query(db_, sql, params);
}

QString StoreConnection::userId()
{
    return storestatements::bound(LoginUserUtil::userId());
}

QString StoreConnection::userType()
{
    return storestatements::bound(LoginUserUtil::userType());
}
