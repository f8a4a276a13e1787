#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/db/Transaction.h"
#include "platform/foundation/Values.h"
#include "tests/support/AppTest.h"

#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <thread>

using plat::Database;
using plat::DatabaseQueue;
using plat::Transaction;

namespace {
class DatabaseTest : public testsupport::AppTest {
protected:
    QString file() const { return homePath() + "/Documents/db/test.sqlite"; }
};
} // namespace

TEST_F(DatabaseTest, ValuesOfEveryTypeRoundTripAsBoundParameters)
{
    Database db(file());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, v)"));
    const QString tricky = QString::fromUtf8("O'Neil's 50% 😀 作业\"; DROP TABLE t; --");
    const QVariantList values = {tricky,
                                 qint64(-42),
                                 qint64(1) << 62,
                                 2.5,
                                 QByteArray("\x00\x01\xff", 3),
                                 QByteArray(),
                                 QVariant(),
                                 plat::nullValue(),
                                 true,
                                 QString(""),
                                 QString::fromUtf8("a\0b", 3)};
    for (const QVariant& v : values)
        ASSERT_TRUE(db.executeUpdate("INSERT INTO t (v) VALUES (?)", {v})) << db.lastErrorMessage().toStdString();
    EXPECT_EQ(db.lastInsertRowId(), values.size());
    EXPECT_EQ(db.changes(), 1);

    const auto read = db.executeQuery("SELECT id, v, typeof(v) AS kind FROM t ORDER BY id");
    ASSERT_TRUE(read);
    const auto& rows = *read;
    ASSERT_EQ(rows.size(), size_t(values.size()));
    const QVariantList expected = {
        tricky,     qint64(-42), qint64(1) << 62, 2.5,         QByteArray("\x00\x01\xff", 3), QByteArray(""),
        QVariant(), QVariant(),  qint64(1),       QString(""), QString::fromUtf8("a\0b", 3)};
    const char* kinds[] = {"text", "integer", "integer", "real", "blob", "blob",
                           "null", "null",    "integer", "text", "text"};
    for (size_t i = 0; i < rows.size(); ++i) {
        const QVariant v = rows[i].value("v");
        EXPECT_EQ(v.metaType(), expected[qsizetype(i)].metaType()) << i;
        EXPECT_EQ(v, expected[qsizetype(i)]) << i;
        EXPECT_EQ(rows[i].value("kind").toString(), kinds[i]) << i;
    }
    EXPECT_TRUE(db.tableExists("t"));
    EXPECT_TRUE(db.tableExists("T"));

    // An unsigned 64-bit id goes in and comes back by its bit pattern.
    const quint64 mid = 0xF000000000000001ULL;
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (id, v) VALUES (100, ?)", {QVariant::fromValue(mid)}));
    EXPECT_EQ(quint64(plat::longLongValue(db.executeQuery("SELECT v FROM t WHERE id = 100")->at(0).value("v"))), mid);
}

TEST_F(DatabaseTest, AFailedStatementReportsAndChangesNothing)
{
    Database db(file());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeStatements("CREATE TABLE u (name TEXT UNIQUE NOT NULL); INSERT INTO u VALUES ('a');"));
    EXPECT_FALSE(db.executeUpdate("INSERT INTO u VALUES (?)", {"a"}));
    EXPECT_EQ(db.lastErrorCode(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(db.lastErrorMessage().contains("UNIQUE")) << db.lastErrorMessage().toStdString();
    EXPECT_FALSE(db.executeUpdate("INSERT INTO nowhere VALUES (?)", {1}));
    EXPECT_EQ(db.lastErrorCode(), SQLITE_ERROR);
    EXPECT_FALSE(db.executeUpdate("INSERT INTO u VALUES (?)", {}));             // too few values
    EXPECT_FALSE(db.executeUpdate("INSERT INTO u VALUES (?)", {"b", "extra"})); // too many
    EXPECT_FALSE(db.executeQuery("SELEC nonsense"));
    EXPECT_TRUE(db.hadError());
    EXPECT_FALSE(db.executeStatements("INSERT INTO u VALUES ('c'); INSERT INTO u VALUES ('a');"));

    const auto rows = db.executeQuery("SELECT name FROM u ORDER BY name");
    ASSERT_TRUE(rows);
    EXPECT_FALSE(db.hadError());
    QStringList names;
    for (const auto& r : *rows)
        names << r.value("name").toString();
    EXPECT_EQ(names, (QStringList{"a", "c"})); // the script stops at its failing statement

    Database closed(homePath() + "/other.sqlite");
    EXPECT_FALSE(closed.executeUpdate("CREATE TABLE x (a)"));
    EXPECT_EQ(closed.lastErrorCode(), SQLITE_MISUSE);
}

TEST_F(DatabaseTest, TransactionsCommitAndRollBack)
{
    Database db(file());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a INTEGER)"));
    ASSERT_TRUE(db.beginTransaction());
    EXPECT_TRUE(db.inTransaction());
    db.executeUpdate("INSERT INTO t VALUES (?)", {1});
    ASSERT_TRUE(db.rollback());
    ASSERT_TRUE(db.beginTransaction());
    db.executeUpdate("INSERT INTO t VALUES (?)", {2});
    ASSERT_TRUE(db.commit());
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.executeQuery("SELECT a FROM t")->size(), 1u);

    DatabaseQueue queue(file());
    EXPECT_FALSE(queue.inTransaction([](Database& d) {
        d.executeUpdate("INSERT INTO t VALUES (?)", {3});
        return false;
    }));
    EXPECT_TRUE(queue.inTransaction([&](Database& d) {
        d.executeUpdate("INSERT INTO t VALUES (?)", {4});
        // Nested: undone alone.
        EXPECT_FALSE(queue.inTransaction([](Database& inner) {
            inner.executeUpdate("INSERT INTO t VALUES (?)", {5});
            return false;
        }));
        queue.inDatabase([](Database& inner) { inner.executeUpdate("INSERT INTO t VALUES (?)", {6}); });
        return true;
    }));
    QList<qint64> values;
    queue.inDatabase([&](Database& d) {
        for (const auto& r : d.executeQuery("SELECT a FROM t ORDER BY a").value_or(std::vector<QVariantMap>{}))
            values << r.value("a").toLongLong();
    });
    EXPECT_EQ(values, (QList<qint64>{2, 4, 6}));
}

TEST_F(DatabaseTest, SchemaHelpersAndReopening)
{
    {
        Database db(file());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.executeUpdate("CREATE TABLE \"odd name\" (z TEXT, a INTEGER, m BLOB)"));
        EXPECT_EQ(db.columnsOf("odd name"), (QStringList{"z", "a", "m"}));
        EXPECT_TRUE(db.columnsOf("missing").isEmpty());
        EXPECT_FALSE(db.tableExists("missing"));
        EXPECT_FALSE(db.tableExists("x' OR '1'='1"));
    }
    DatabaseQueue queue(file());
    queue.close();
    bool exists = false;
    queue.inDatabase([&](Database& d) { exists = d.tableExists("odd name"); }); // reopens
    EXPECT_TRUE(exists);
}

TEST_F(DatabaseTest, ThreadsThroughOneQueueNeverSeeBusy)
{
    DatabaseQueue queue(file());
    queue.inDatabase([](Database& d) { d.executeUpdate("CREATE TABLE t (thread INTEGER, i INTEGER)"); });
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const bool ok = queue.inTransaction([&](Database& d) {
                    return d.executeUpdate("INSERT INTO t VALUES (?, ?)", {t, i})
                           && d.executeQuery("SELECT count(*) FROM t");
                });
                if (!ok)
                    ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures, 0);
    qint64 count = 0;
    queue.inDatabase(
        [&](Database& d) { count = d.executeQuery("SELECT count(*) AS n FROM t")->at(0).value("n").toLongLong(); });
    EXPECT_EQ(count, 100);
}

namespace {

// A store of 300 rows over some 80 pages, made through the preparation the
// tests open it with.
bool prepareRows(Database& db)
{
    return db.executeUpdate("CREATE TABLE IF NOT EXISTS r (id INTEGER PRIMARY KEY, body BLOB)");
}

void fillRows(const QString& path)
{
    Database db(path);
    db.setPreparation(prepareRows);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.beginTransaction());
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(
            db.executeUpdate("INSERT INTO r (id, body) VALUES (?, ?)", {i, QByteArray(1000, char('a' + i % 26))}));
    ASSERT_TRUE(db.commit());
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Pages 30 to 39 overwritten with junk; the header's change counter moved on,
// as any writer would, so an open connection reads the pages again.
QByteArray withJunkPages(QByteArray bytes)
{
    for (qsizetype i = 30 * 4096; i < 40 * 4096 && i < bytes.size(); ++i)
        bytes[i] = char(0xA5 ^ (i & 0x3F));
    bytes[27] = char(bytes[27] + 1);
    return bytes;
}

qint64 rowCount(Database& db)
{
    const auto rows = db.executeQuery("SELECT COUNT(*) AS n FROM r");
    return rows && !rows->empty() ? rows->front().value("n").toLongLong() : -1;
}

} // namespace

// A damaged file (SQLite opens lazily, so opening it alone would pass) is
// found when the store opens: set aside whole beside it, a new one made and
// prepared, and the store works on.
TEST_F(DatabaseTest, ADamagedFileIsSetAsideAtOpenAndStartedAnew)
{
    const struct {
        const char* name;
        QByteArray (*damage)(QByteArray);
    } cases[] = {
        {"header overwritten", [](QByteArray b) { return b.replace(0, 100, QByteArray(100, 'x')); }},
        {"truncated to half", [](QByteArray b) { return b.left(b.size() / 2); }},
        {"cut inside the first page", [](QByteArray b) { return b.left(1000); }},
        {"junk pages in the middle", withJunkPages},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        QFile::remove(file() + ".broken");
        fillRows(file());
        const QByteArray damaged = c.damage(fileBytes(file()));
        writeBytes(file(), damaged);

        Database db(file());
        db.setPreparation(prepareRows);
        ASSERT_TRUE(db.open());
        EXPECT_EQ(rowCount(db), 0);
        EXPECT_FALSE(db.hadError());
        EXPECT_EQ(fileBytes(file() + ".broken"), damaged);
        EXPECT_TRUE(db.executeUpdate("INSERT INTO r (id, body) VALUES (?, ?)", {1, QByteArray("after")}));
        EXPECT_EQ(rowCount(db), 1);
    }
}

// Damage that appears while the store is open: the statement that meets it
// fails (a read reports failure, not an empty success), and the store is set
// aside and started anew at once.
TEST_F(DatabaseTest, ACorruptResultOfAnyStatementSetsTheStoreAsideAndStartsAnew)
{
    fillRows(file());
    Database db(file());
    db.setPreparation(prepareRows);
    ASSERT_TRUE(db.open());
    ASSERT_EQ(rowCount(db), 300);
    const QByteArray damaged = withJunkPages(fileBytes(file()));
    writeBytes(file(), damaged);

    EXPECT_FALSE(db.executeQuery("SELECT id, body FROM r ORDER BY id"));
    EXPECT_TRUE(db.lastErrorCode() == SQLITE_CORRUPT || db.lastErrorCode() == SQLITE_NOTADB) << db.lastErrorCode();
    EXPECT_EQ(fileBytes(file() + ".broken"), damaged);
    EXPECT_EQ(rowCount(db), 0);
    EXPECT_TRUE(db.executeUpdate("INSERT INTO r (id, body) VALUES (?, ?)", {1, QByteArray("after")}));
    EXPECT_EQ(rowCount(db), 1);
}

// A file that is fine is left as it is, with every row.
TEST_F(DatabaseTest, AnIntactFileOpensWithEveryRow)
{
    fillRows(file());
    Database db(file());
    db.setPreparation(prepareRows);
    ASSERT_TRUE(db.open());
    EXPECT_EQ(rowCount(db), 300);
    EXPECT_FALSE(QFile::exists(file() + ".broken"));
}
