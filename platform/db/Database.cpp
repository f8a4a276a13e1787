#include "platform/db/Database.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/Values.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace plat {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// What SQLite answers for a file that is damaged or no database at all.
bool isDamage(int code)
{
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

int bindOne(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (isNil(value) || isNull(value))
        return sqlite3_bind_null(stmt, index);
    const int id = value.metaType().id();
    switch (id) {
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt:
        return sqlite3_bind_int64(stmt, index, sqlite3_int64(value.toULongLong()));
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        // An empty array is an empty blob, not NULL.
        return sqlite3_bind_blob64(stmt, index, data.constData() ? data.constData() : "", sqlite3_uint64(data.size()),
                                   SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime:
        return sqlite3_bind_double(stmt, index, double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0);
    default:
        break;
    }
    if (isNumber(value))
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    const QByteArray text = description(value).toUtf8();
    return sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

QVariant columnValue(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        return QVariant(data ? QByteArray(data, size) : QByteArray(""));
    }
    default:
        return QVariant();
    }
}

} // namespace

Database::Database(const QString& path) : path_(path) {}

Database::~Database()
{
    close();
}

void Database::setPreparation(Preparation preparation)
{
    QMutexLocker lock(&mutex_);
    preparation_ = std::move(preparation);
}

bool Database::open()
{
    QMutexLocker lock(&mutex_);
    if (db_)
        return true;
    if (!openFile())
        return false;
    recovering_ = true; // the check answers; it does not recover by itself
    const bool intact = isIntact();
    recovering_ = false;
    if (!intact)
        return setAsideAndStartAnew();
    return prepareOpened();
}

bool Database::openFile()
{
    if (path_ != QLatin1String(":memory:") && !path_.isEmpty())
        QDir().mkpath(QFileInfo(path_).absolutePath());
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        fail(QStringLiteral("(open %1)").arg(path_), rc, message);
        return false;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 0);
    db_ = db;
    succeed();
    return true;
}

// Reads every page once (quick_check): a truncated file, a damaged header or
// a damaged page shows here rather than in some later statement.
bool Database::isIntact()
{
    const auto rows = executeQuery(QStringLiteral("PRAGMA quick_check(1)"));
    if (rows && rows->size() == 1 && rows->front().value(QStringLiteral("quick_check")).toString() == u"ok")
        return true;
    if (rows && !rows->empty())
        qCWarning(lcPlatform).noquote() << "damaged store" << path_ << ":"
                                        << rows->front().value(QStringLiteral("quick_check")).toString();
    // A check that could not run for another reason (a full disk, a lock)
    // says nothing about the file: it is left alone.
    return !rows ? !isDamage(lastErrorCode_) : false;
}

bool Database::prepareOpened()
{
    if (!preparation_)
        return true;
    const bool prepared = preparation_(*this);
    return prepared && db_ != nullptr;
}

// Closes the connection, moves the file and its journal files aside (kept,
// not deleted: what they hold may still be rescued) and opens and prepares
// a new file; whether that worked. Once at a time: damage met while the new
// file is prepared is not recovered from again.
bool Database::setAsideAndStartAnew()
{
    if (recovering_ || path_.isEmpty() || path_ == QLatin1String(":memory:"))
        return false;
    recovering_ = true;
    finalizeCached();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    const QString aside = path_ + QStringLiteral(".broken");
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        QFile::remove(aside + suffix);
        if (QFile::exists(path_ + suffix) && !QFile::rename(path_ + suffix, aside + suffix))
            QFile::remove(path_ + suffix);
    }
    qCWarning(lcPlatform).noquote() << "the store" << path_ << "was damaged: set aside as" << aside
                                    << "and started anew";
    const bool started = openFile() && prepareOpened();
    recovering_ = false;
    return started;
}

void Database::recoverIfDamaged()
{
    if (!isDamage(lastErrorCode_) || recovering_)
        return;
    // The statement that met the damage still reports it.
    const int code = lastErrorCode_;
    const QString message = lastErrorMessage_;
    setAsideAndStartAnew();
    lastErrorCode_ = code;
    lastErrorMessage_ = message;
}

void Database::close()
{
    QMutexLocker lock(&mutex_);
    if (!db_)
        return;
    finalizeCached();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Database::isOpen() const
{
    QMutexLocker lock(&mutex_);
    return db_ != nullptr;
}

void Database::fail(const QString& sql, int code, const QString& message)
{
    lastErrorCode_ = code == SQLITE_OK ? SQLITE_ERROR : code;
    lastErrorMessage_ = message;
    qCWarning(lcPlatform).noquote() << "sqlite error" << lastErrorCode_ << message << "in" << sql << "on" << path_;
}

void Database::succeed()
{
    lastErrorCode_ = SQLITE_OK;
    lastErrorMessage_ = QStringLiteral("not an error");
}

bool Database::ensureOpen(const QString& sql)
{
    if (db_)
        return true;
    fail(sql, SQLITE_MISUSE, QStringLiteral("database is not open"));
    return false;
}

sqlite3_stmt* Database::prepare(const QString& sql)
{
    const auto cached = cache_.find(sql);
    if (cached != cache_.end()) {
        sqlite3_stmt* stmt = cached.value();
        cache_.erase(cached); // checked out while in use
        return stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db_, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc != SQLITE_OK || !stmt) {
        if (rc != SQLITE_OK)
            fail(sql, rc, QString::fromUtf8(sqlite3_errmsg(db_)));
        else
            fail(sql, SQLITE_MISUSE, QStringLiteral("empty statement"));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

bool Database::bindAll(sqlite3_stmt* stmt, const QVariantList& params, const QString& sql)
{
    const int expected = sqlite3_bind_parameter_count(stmt);
    if (expected != params.size()) {
        fail(sql, SQLITE_RANGE,
             QStringLiteral("statement takes %1 values but %2 were given").arg(expected).arg(params.size()));
        return false;
    }
    for (int i = 0; i < expected; ++i) {
        const int rc = bindOne(stmt, i + 1, params.at(i));
        if (rc != SQLITE_OK) {
            fail(sql, rc, QString::fromUtf8(sqlite3_errmsg(db_)));
            return false;
        }
    }
    return true;
}

void Database::release(const QString& sql, sqlite3_stmt* stmt)
{
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (cache_.contains(sql)) // the same text ran nested meanwhile
        sqlite3_finalize(stmt);
    else
        cache_.insert(sql, stmt);
}

void Database::finalizeCached()
{
    for (sqlite3_stmt* stmt : std::as_const(cache_))
        sqlite3_finalize(stmt);
    cache_.clear();
}

bool Database::executeUpdate(const QString& sql, const QVariantList& params)
{
    QMutexLocker lock(&mutex_);
    if (!ensureOpen(sql))
        return false;
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt) {
        recoverIfDamaged();
        return false;
    }
    if (!bindAll(stmt, params, sql)) {
        release(sql, stmt);
        return false;
    }
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW) // a statement that happens to return rows
        rc = sqlite3_step(stmt);
    const bool ok = rc == SQLITE_DONE;
    if (ok)
        succeed();
    else
        fail(sql, sqlite3_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
    release(sql, stmt);
    if (!ok)
        recoverIfDamaged();
    return ok;
}

std::optional<std::vector<QVariantMap>> Database::executeQuery(const QString& sql, const QVariantList& params)
{
    QMutexLocker lock(&mutex_);
    if (!ensureOpen(sql))
        return std::nullopt;
    sqlite3_stmt* stmt = prepare(sql);
    if (!stmt) {
        recoverIfDamaged();
        return std::nullopt;
    }
    if (!bindAll(stmt, params, sql)) {
        release(sql, stmt);
        return std::nullopt;
    }
    const int columns = sqlite3_column_count(stmt);
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names << QString::fromUtf8(sqlite3_column_name(stmt, c));
    std::vector<QVariantMap> rows;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantMap row;
        for (int c = 0; c < columns; ++c)
            row.insert(names.at(c), columnValue(stmt, c));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        fail(sql, sqlite3_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)));
        release(sql, stmt);
        recoverIfDamaged();
        return std::nullopt;
    }
    succeed();
    release(sql, stmt);
    return rows;
}

bool Database::executeStatements(const QString& sqlScript)
{
    QMutexLocker lock(&mutex_);
    if (!ensureOpen(sqlScript))
        return false;
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sqlScript.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        fail(sqlScript, rc, QString::fromUtf8(error ? error : sqlite3_errmsg(db_)));
        sqlite3_free(error);
        recoverIfDamaged();
        return false;
    }
    succeed();
    return true;
}

bool Database::beginTransaction()
{
    return executeUpdate(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
}

bool Database::commit()
{
    return executeUpdate(QStringLiteral("COMMIT TRANSACTION"));
}

bool Database::rollback()
{
    return executeUpdate(QStringLiteral("ROLLBACK TRANSACTION"));
}

bool Database::inTransaction() const
{
    QMutexLocker lock(&mutex_);
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

qint64 Database::lastInsertRowId() const
{
    QMutexLocker lock(&mutex_);
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int Database::changes() const
{
    QMutexLocker lock(&mutex_);
    return db_ ? sqlite3_changes(db_) : 0;
}

QString Database::lastErrorMessage() const
{
    QMutexLocker lock(&mutex_);
    return lastErrorMessage_;
}

int Database::lastErrorCode() const
{
    QMutexLocker lock(&mutex_);
    return lastErrorCode_;
}

bool Database::tableExists(const QString& table)
{
    const auto rows = executeQuery(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"), {table});
    return rows && !rows->empty();
}

QStringList Database::columnsOf(const QString& table)
{
    QStringList names;
    const auto rows = executeQuery(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
    for (const QVariantMap& row : rows.value_or(std::vector<QVariantMap>{}))
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

} // namespace plat
