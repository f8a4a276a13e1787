#include "platform/db/Database.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/SetAside.h"
#include "platform/foundation/Values.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <limits>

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

// Closes the connection, moves the file and its journal files aside as a
// numbered copy (kept, never deleted: earlier copies stay too), opens and
// prepares a new file and copies into it every row the copy still gives up;
// whether the new file is ready. Once at a time: damage met while the new
// file is prepared is not recovered from again.
bool Database::setAsideAndStartAnew()
{
    if (recovering_ || path_.isEmpty() || path_ == QLatin1String(":memory:"))
        return false;
    recovering_ = true;
    finalizeCached();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    const QStringList journals{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    const QString aside = setAsideDamagedFile(path_, QStringLiteral("damaged store"), journals);
    if (aside.isEmpty()) {
        // A file that stays in place would fail every statement for ever.
        for (const QString& suffix : QStringList{QString()} + journals)
            QFile::remove(path_ + suffix);
        qCWarning(lcPlatform).noquote() << "the damaged store" << path_ << "could not be kept and was removed";
    }
    const bool started = openFile() && prepareOpened();
    if (started && !aside.isEmpty())
        salvageFrom(aside);
    qCWarning(lcPlatform).noquote() << "the store" << path_ << "was started anew" << (started ? "" : "(and failed)");
    recovering_ = false;
    return started;
}

namespace {

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

quint32 bigEndian(const QByteArray& bytes, qsizetype at, int width)
{
    quint32 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// An SQLite variable-length integer at `at`; nothing when it runs past the end.
std::optional<qint64> varint(const QByteArray& bytes, qsizetype at)
{
    quint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at + i >= bytes.size())
            return std::nullopt;
        const quint8 byte = quint8(bytes.at(at + i));
        if (i == 8)
            return qint64((value << 8) | byte);
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return qint64(value);
    }
    return std::nullopt;
}

constexpr quint8 kInteriorTablePage = 0x05;
constexpr quint8 kLeafTablePage = 0x0D;

// A database header as SQLite writes one for a file of `pages` pages of
// `pageSize` bytes: UTF-8, a rollback journal (so that reading it makes no
// WAL files), no free list.
QByteArray freshHeader(qint64 pageSize, qint64 pages)
{
    QByteArray header(100, '\0');
    header.replace(0, 16, QByteArray("SQLite format 3\0", 16));
    const auto put = [&](int at, quint32 value, int width) {
        for (int i = width - 1; i >= 0; --i, value >>= 8)
            header[at + i] = char(value & 0xFF);
    };
    put(16, pageSize == 65536 ? 1 : quint32(pageSize), 2);
    header[18] = 1;
    header[19] = 1;
    header[21] = 64;
    header[22] = 32;
    header[23] = 32;
    put(24, 1, 4); // change counter, matched at 92: the page count is to be trusted
    put(28, quint32(pages), 4);
    put(44, 4, 4); // schema format
    put(56, 1, 4); // UTF-8
    put(92, 1, 4);
    put(96, quint32(SQLITE_VERSION_NUMBER), 4);
    return header;
}

// A read-only look into a set-aside copy. SQLite refuses a copy whose
// header is gone (zeroed or overwritten) or that was cut short (its header
// counts more pages than the file holds), so such a copy is read through a
// working copy beside it with a header that fits: the page size tried from
// the smallest up until the copy reads as a database, the page count that
// of the file.
class DamagedCopy {
public:
    explicit DamagedCopy(const QString& path) : path_(path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray header = file.read(100);
        const qint64 size = file.size();
        file.close();
        if (header.size() < 100)
            return;
        const quint32 raw = bigEndian(header, 16, 2);
        const qint64 pageSize = raw == 1 ? 65536 : raw;
        const bool sane = header.startsWith(QByteArray("SQLite format 3\0", 16)) && pageSize >= 512 && pageSize <= 65536
                          && (pageSize & (pageSize - 1)) == 0;
        if (!sane) {
            rebuildHeader(size);
            return;
        }
        pageSize_ = pageSize;
        const qint64 there = size / pageSize;
        if (there > 0 && bigEndian(header, 28, 4) > there) {
            // The same header with the pages there are, and no WAL.
            QByteArray fitted = header;
            const QByteArray fresh = freshHeader(pageSize, there);
            fitted.replace(18, 2, fresh.mid(18, 2));
            fitted.replace(28, 4, fresh.mid(28, 4));
            if (makeWorkingCopy(fitted, there * pageSize))
                open(working_);
            return;
        }
        open(path);
    }
    ~DamagedCopy()
    {
        close();
        removeWorkingCopy();
    }
    DamagedCopy(const DamagedCopy&) = delete;
    DamagedCopy& operator=(const DamagedCopy&) = delete;

    // The largest rowid the table's b-tree names, read from its pages
    // directly down the right-most edge. For a table whose last pages are
    // lost (SQLite then cannot give max(rowid)) this is the largest key the
    // pages that are left name: a lower bound. Nothing when even the root
    // page cannot be read.
    std::optional<qint64> largestRowIdNamed(qint64 rootPage) const
    {
        QFile file(working_.isEmpty() ? path_ : working_);
        if (pageSize_ <= 0 || rootPage < 1 || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::optional<qint64> largest;
        qint64 page = rootPage;
        for (int depth = 0; depth < 32; ++depth) {
            if (!file.seek((page - 1) * pageSize_))
                break;
            const QByteArray bytes = file.read(pageSize_);
            const qsizetype at = page == 1 ? 100 : 0;
            if (bytes.size() < pageSize_)
                break;
            const quint8 type = quint8(bytes.at(at));
            const quint32 cells = bigEndian(bytes, at + 3, 2);
            if ((type != kInteriorTablePage && type != kLeafTablePage) || cells == 0)
                break;
            const qsizetype pointers = at + (type == kLeafTablePage ? 8 : 12);
            if (pointers + 2 * qsizetype(cells) > bytes.size())
                break;
            const qsizetype cell = bigEndian(bytes, pointers + 2 * (qsizetype(cells) - 1), 2);
            if (type == kLeafTablePage) {
                // A leaf cell: the payload's length, then the rowid.
                qsizetype next = cell;
                while (next < bytes.size() && (quint8(bytes.at(next)) & 0x80) && next - cell < 8)
                    ++next;
                if (const std::optional<qint64> key = varint(bytes, next + 1))
                    largest = std::max(largest.value_or(*key), *key);
                break;
            }
            // An interior cell: the left child's page, then the key.
            if (const std::optional<qint64> key = varint(bytes, cell + 4))
                largest = std::max(largest.value_or(*key), *key);
            page = bigEndian(bytes, at + 8, 4);
        }
        return largest;
    }

    bool isOpen() const { return db_ != nullptr; }

    // Runs a query and hands each row to `row` until the end or the first
    // error; whether it reached the end.
    bool each(const QString& sql, const std::function<void(sqlite3_stmt*)>& row, const QVariantList& params = {})
    {
        if (!db_)
            return false;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK || !stmt) {
            sqlite3_finalize(stmt);
            return false;
        }
        for (int i = 0; i < params.size(); ++i)
            bindOne(stmt, i + 1, params.at(i));
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

private:
    void open(const QString& file)
    {
        if (sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            close();
    }
    void close()
    {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }

    // A copy of the file beside it, `length` bytes long, starting with `header`.
    bool makeWorkingCopy(const QByteArray& header, qint64 length)
    {
        working_ = path_ + QStringLiteral(".reading");
        removeWorkingCopy();
        QFile patched(working_);
        if (!QFile::copy(path_, working_) || !patched.open(QIODevice::ReadWrite) || !patched.resize(length)
            || patched.write(header) != header.size()) {
            removeWorkingCopy();
            working_.clear();
            return false;
        }
        return true;
    }
    void removeWorkingCopy() const
    {
        if (working_.isEmpty())
            return;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(working_ + QLatin1String(suffix));
    }

    // Tries the page sizes from the smallest: the first with which the copy
    // passes SQLite's check (pages that only the lost free list named
    // aside) is taken; failing that, the first with which its schema reads.
    void rebuildHeader(qint64 size)
    {
        qint64 readable = 0;
        for (qint64 pageSize = 512; pageSize <= 65536 && pageSize <= size; pageSize *= 2) {
            if (!tryPageSize(pageSize, size))
                continue;
            if (isWhole()) {
                pageSize_ = pageSize;
                return;
            }
            close();
            if (!readable)
                readable = pageSize;
        }
        if (readable && tryPageSize(readable, size))
            pageSize_ = readable;
    }
    // Whether the copy, with a header for that page size, opens and names a table.
    bool tryPageSize(qint64 pageSize, qint64 size)
    {
        close();
        const qint64 pages = size / pageSize;
        if (!makeWorkingCopy(freshHeader(pageSize, pages), pages * pageSize))
            return false;
        open(working_);
        bool named = false;
        if (db_)
            each(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' LIMIT 1"),
                 [&](sqlite3_stmt*) { named = true; });
        if (!named)
            close();
        return named;
    }
    bool isWhole()
    {
        bool whole = true;
        const bool checked = each(QStringLiteral("PRAGMA quick_check(50)"), [&](sqlite3_stmt* stmt) {
            const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            if (line != u"ok" && !line.contains(QLatin1String("never used")))
                whole = false;
        });
        return checked && whole;
    }

    sqlite3* db_ = nullptr;
    QString path_;
    QString working_;
    qint64 pageSize_ = 0;
};

} // namespace

// Copies, table by table, every row of the set-aside copy that can still be
// read into the table of the same name in the new file (the columns both
// have; a row the new file already holds is left as it is). A damaged page
// loses only its own rows: reading goes on past it by rowid. Logs what was
// saved and what was lost.
void Database::salvageFrom(const QString& aside)
{
    DamagedCopy copy(aside);
    QStringList tables;
    QStringList definitions;
    QList<qint64> rootPages;
    if (copy.isOpen())
        copy.each(QStringLiteral("SELECT name, sql, rootpage FROM sqlite_master WHERE type = 'table' AND name NOT "
                                 "LIKE 'sqlite_%'"),
                  [&](sqlite3_stmt* stmt) {
                      tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
                      definitions << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
                      rootPages << sqlite3_column_int64(stmt, 2);
                  });
    if (tables.isEmpty()) {
        qCWarning(lcPlatform).noquote() << "nothing could be read from the damaged store" << aside;
        return;
    }
    qint64 savedAll = 0;
    qint64 lostAll = 0;
    executeUpdate(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const QString& table = tables.at(t);
        // A table the app makes after opening (not in the preparation) is
        // made as the copy had it, so that its rows have a place. Only a
        // plain table definition is taken, and only its one statement runs.
        if (!tableExists(table)) {
            const QString definition = definitions.at(t).trimmed();
            if (!definition.startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive) || !executeUpdate(definition)
                || !tableExists(table))
                continue;
        }
        const QStringList ours = columnsOf(table);
        QStringList theirs;
        copy.each(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"),
                  [&](sqlite3_stmt* stmt) {
                      theirs << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
                  },
                  {table});
        QStringList columns;
        for (const QString& column : std::as_const(theirs)) {
            if (ours.contains(column))
                columns << quoted(column);
        }
        if (columns.isEmpty())
            continue;
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        const QString insert = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        qint64 saved = 0;
        qint64 lost = 0;
        qint64 lastRowId = 0;
        const auto store = [&](sqlite3_stmt* stmt) {
            lastRowId = sqlite3_column_int64(stmt, 0);
            QVariantList values;
            for (int c = 1; c <= columns.size(); ++c)
                values << columnValue(stmt, c);
            if (executeUpdate(insert, values))
                ++saved;
            else
                ++lost;
        };
        const QString byRowId = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid")
                                    .arg(columns.join(QLatin1Char(',')), quoted(table));
        qint64 maxRowId = 0;
        bool hasRowIds = copy.each(QStringLiteral("SELECT max(rowid) FROM %1").arg(quoted(table)),
                                   [&](sqlite3_stmt* stmt) { maxRowId = sqlite3_column_int64(stmt, 0); });
        if (!hasRowIds) {
            // The table's last pages are lost (a cut file): what its pages
            // that are left name tells how far its rows went at least.
            if (const std::optional<qint64> named = copy.largestRowIdNamed(rootPages.at(t))) {
                hasRowIds = true;
                maxRowId = *named;
            }
        }
        if (hasRowIds) {
            // Past a damaged stretch, look further on in growing steps until
            // rows come again or the end is passed; the rowids stepped over
            // count as lost.
            qint64 from = std::numeric_limits<qint64>::min();
            qint64 step = 1;
            for (;;) {
                lastRowId = from;
                if (copy.each(byRowId, store, {from}))
                    break;
                if (lastRowId != from)
                    step = 1;
                const qint64 base = std::max<qint64>(lastRowId, 0);
                if (base >= maxRowId)
                    break;
                const qint64 next = std::min(base + step, maxRowId);
                lost += next - base;
                from = next;
                step *= 2;
            }
        } else if (!copy.each(QStringLiteral("SELECT 0, %1 FROM %2").arg(columns.join(QLatin1Char(',')), quoted(table)),
                              store)) {
            ++lost; // at least the row that could not be read
        }
        if (saved > 0 || lost > 0)
            qCWarning(lcPlatform).noquote() << "from the damaged store" << aside << "table" << table << ":" << saved
                                            << "rows saved, at least" << lost << "lost";
        savedAll += saved;
        lostAll += lost;
    }
    executeUpdate(QStringLiteral("COMMIT TRANSACTION"));
    qCWarning(lcPlatform).noquote() << "rescued" << savedAll << "rows from the damaged store" << aside << "into"
                                    << path_ << "(" << lostAll << "lost)";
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
