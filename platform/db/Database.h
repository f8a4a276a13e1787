#pragma once

#include <QHash>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace plat {

// One SQLite database file. Every value goes in as a bound parameter ("?"),
// never pasted into the statement text. Bound values: nil and the null
// object are NULL, booleans and integers INTEGER (unsigned 64-bit numbers by
// their bit pattern), reals REAL, texts TEXT, byte arrays BLOB, dates REAL
// seconds since 1970, anything else its description as TEXT.
// Read values: INTEGER qint64, REAL double, TEXT QString, BLOB QByteArray,
// NULL nil. Each call is serialised on the object, so sharing one across
// threads is safe (if slow); a DatabaseQueue is the usual way.
//
// A damaged file is never worked on: opening checks the file (SQLite itself
// opens lazily, so a truncated or overwritten file would open and then fail
// every statement for ever), and any statement that meets damage later
// fails and is followed at once by the same recovery: the file (with its
// journal) is set aside as a numbered copy "<file>.broken-<n>-<time>"
// (earlier copies are kept), a new one is made and prepared, every row the
// copy still gives up is copied into it table by table (a copy whose header
// is gone or that was cut short is read through a header made to fit it),
// and the log says where the copy is and how many rows were saved and lost.
class Database {
public:
    explicit Database(const QString& path);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString path() const { return path_; }

    // What a new or reopened file needs before use (pragmas, tables): run
    // after every open, a fresh file made after damage included. Its answer
    // is open()'s.
    using Preparation = std::function<bool(Database&)>;
    void setPreparation(Preparation preparation);

    // Opens (creating the file and its folder when missing), sets a damaged
    // file aside for a new one, and prepares it; true when open and prepared.
    bool open();
    void close();
    bool isOpen() const;

    // A statement that returns no rows; false (with the error kept) when it
    // fails or the number of values differs from the number of "?".
    bool executeUpdate(const QString& sql, const QVariantList& params = {});
    // Every row of a query, column name -> value; nothing when it failed (a
    // failed read is never an empty answer).
    std::optional<std::vector<QVariantMap>> executeQuery(const QString& sql, const QVariantList& params = {});
    // Several statements separated by ";", without values (schema scripts).
    bool executeStatements(const QString& sqlScript);

    bool beginTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const;

    qint64 lastInsertRowId() const;
    // Rows changed by the last statement.
    int changes() const;
    // The error of the last call; SQLITE_OK (0) and "not an error" after one
    // that succeeded.
    QString lastErrorMessage() const;
    int lastErrorCode() const;
    bool hadError() const { return lastErrorCode() != 0; }

    bool tableExists(const QString& table);
    // The table's column names in declaration order; empty when no table.
    QStringList columnsOf(const QString& table);

private:
    sqlite3_stmt* prepare(const QString& sql);
    bool bindAll(sqlite3_stmt* stmt, const QVariantList& params, const QString& sql);
    void release(const QString& sql, sqlite3_stmt* stmt);
    void finalizeCached();
    void fail(const QString& sql, int code, const QString& message);
    void succeed();
    bool ensureOpen(const QString& sql);
    bool openFile();
    bool isIntact();
    bool prepareOpened();
    bool setAsideAndStartAnew();
    void salvageFrom(const QString& aside);
    void recoverIfDamaged();

    mutable QRecursiveMutex mutex_;
    QString path_;
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> cache_;
    int lastErrorCode_ = 0;
    QString lastErrorMessage_ = QStringLiteral("not an error");
    Preparation preparation_;
    bool recovering_ = false;
};

} // namespace plat
