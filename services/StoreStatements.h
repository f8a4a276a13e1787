#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace plat {
class Database;
}

// How the app's store runs its statements: every value bound, never pasted
// into the SQL text, and every outcome in the log. A missing connection fails
// like any statement.
namespace storestatements {

// Runs a statement that returns no rows; whether it succeeded.
bool exec(plat::Database* db, const QString& sql, const QVariantList& params = {});
// Every row of a query (column name -> value); nothing when it failed.
std::optional<std::vector<QVariantMap>> query(plat::Database* db, const QString& sql, const QVariantList& params = {});

// A text column as the models take it: NULL (a row older than its column)
// and the "(null)" that older versions wrote for an absent value read as the
// empty text.
QString text(const QVariantMap& row, const QString& column);
// An integer column: NULL and anything that is no number read as 0.
qint64 integer(const QVariantMap& row, const QString& column);
// A text as it is bound: an absent (null) text is stored as the empty text.
QString bound(const QString& value);

} // namespace storestatements
