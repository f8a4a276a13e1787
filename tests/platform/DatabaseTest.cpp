#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/db/Transaction.h"
#include "platform/foundation/Values.h"
#include "tests/support/AppTest.h"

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

    const auto rows = db.executeQuery("SELECT id, v, typeof(v) AS kind FROM t ORDER BY id");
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
    EXPECT_EQ(quint64(plat::longLongValue(db.executeQuery("SELECT v FROM t WHERE id = 100").at(0).value("v"))), mid);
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
    EXPECT_TRUE(db.executeQuery("SELEC nonsense").empty());
    EXPECT_TRUE(db.hadError());
    EXPECT_FALSE(db.executeStatements("INSERT INTO u VALUES ('c'); INSERT INTO u VALUES ('a');"));

    const auto rows = db.executeQuery("SELECT name FROM u ORDER BY name");
    EXPECT_FALSE(db.hadError());
    QStringList names;
    for (const auto& r : rows)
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
    EXPECT_EQ(db.executeQuery("SELECT a FROM t").size(), 1u);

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
        for (const auto& r : d.executeQuery("SELECT a FROM t ORDER BY a"))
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
                           && !d.executeQuery("SELECT count(*) FROM t").empty();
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
        [&](Database& d) { count = d.executeQuery("SELECT count(*) AS n FROM t").at(0).value("n").toLongLong(); });
    EXPECT_EQ(count, 100);
}

TEST_F(DatabaseTest, AScopedTransactionKeepsOnlyWhatItCommits)
{
    Database db(file());
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeUpdate("CREATE TABLE t (a INTEGER)"));
    const auto values = [&] {
        QList<qint64> found;
        for (const auto& row : db.executeQuery("SELECT a FROM t ORDER BY a"))
            found << row.value("a").toLongLong();
        return found;
    };
    {
        Transaction left(db); // left without commit: undone
        ASSERT_TRUE(left.isActive());
        db.executeUpdate("INSERT INTO t VALUES (1)");
    }
    EXPECT_FALSE(db.inTransaction());
    try {
        Transaction thrown(db); // left by an exception: undone
        db.executeUpdate("INSERT INTO t VALUES (2)");
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db.inTransaction());
    {
        Transaction outer(db);
        db.executeUpdate("INSERT INTO t VALUES (3)");
        {
            Transaction inner(db); // a savepoint, undone alone
            db.executeUpdate("INSERT INTO t VALUES (4)");
        }
        {
            Transaction inner(db);
            db.executeUpdate("INSERT INTO t VALUES (5)");
            EXPECT_TRUE(inner.commit());
            EXPECT_FALSE(inner.isActive());
            EXPECT_FALSE(inner.commit());
        }
        EXPECT_TRUE(db.inTransaction());
        EXPECT_TRUE(outer.commit());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(values(), (QList<qint64>{3, 5}));

    // A commit that fails (a deferred foreign key left broken) undoes
    // everything and says so.
    ASSERT_TRUE(
        db.executeStatements("PRAGMA foreign_keys=ON; CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                             "CREATE TABLE child (p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)"));
    {
        Transaction broken(db);
        db.executeUpdate("INSERT INTO t VALUES (6)");
        ASSERT_TRUE(db.executeUpdate("INSERT INTO child VALUES (99)"));
        EXPECT_FALSE(broken.commit());
        EXPECT_FALSE(broken.isActive());
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(values(), (QList<qint64>{3, 5}));
    EXPECT_TRUE(db.executeQuery("SELECT p FROM child").empty());
}
