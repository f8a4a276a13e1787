/*
 * Runs statements with their values bound and reads row columns as plain texts and numbers. A
 * failure is logged with its SQL and reported by the return value, so a query that finds no rows
 * still answers a list.
 */
#include "services/StoreStatements.h"

#include "services/ServicesLog.h"

#include "platform/db/Database.h"
#include "platform/foundation/Values.h"

namespace storestatements {

namespace {

void logFailure(const QString& sql, const QString& error)
{
    // The two-argument `arg` fills both places in one pass, so a "%2" inside the SQL text stays as
    // it is.
    qCWarning(lcServices).noquote() << QStringLiteral("数据库操作:%1失败!====%2").arg(sql, error);
}

} // namespace

bool exec(plat::Database* db, const QString& sql, const QVariantList& params)
{
    if (!db) {
        logFailure(sql, QStringLiteral("no database"));
        return false;
    }
    if (!db->executeUpdate(sql, params)) {
        logFailure(sql, db->lastErrorMessage());
        return false;
    }
    qCDebug(lcServices).noquote() << QStringLiteral("操作数据成功==sql:%1").arg(sql);
    return true;
}

std::optional<std::vector<QVariantMap>> query(plat::Database* db, const QString& sql, const QVariantList& params)
{
    if (!db) {
        logFailure(sql, QStringLiteral("no database"));
        return std::nullopt;
    }
    auto rows = db->executeQuery(sql, params);
    if (!rows)
        logFailure(sql, db->lastErrorMessage());
    return rows;
}

QString text(const QVariantMap& row, const QString& column)
{
    const QVariant value = row.value(column);
    if (plat::isNil(value) || plat::isNull(value))
        return QStringLiteral("");
    const QString read = plat::stringValue(value);
    if (read == QLatin1String("(null)"))
        return QStringLiteral("");
    return read;
}

qint64 integer(const QVariantMap& row, const QString& column)
{
    return plat::longLongValue(row.value(column));
}

QString bound(const QString& value)
{
    // Qt compares a null and an empty text as equal, so only `isNull` tells them apart; the
    // literal "" is empty but not null.
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace storestatements
