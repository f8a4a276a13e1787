#include "platform/db/Database.h"
#include "platform/db/DatabaseQueue.h"
#include "platform/db/Transaction.h"
#include "platform/foundation/SetAside.h"
#include "platform/foundation/Values.h"
#include "tests/support/AppTest.h"
#include "tests/support/VoiceFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

// The rows of r that are as fillRows wrote them; -1 when one differs.
qint64 intactRows(Database& db)
{
    const auto rows = db.executeQuery("SELECT id, body FROM r ORDER BY id");
    if (!rows)
        return -1;
    for (const QVariantMap& row : *rows) {
        const qint64 id = row.value("id").toLongLong();
        if (row.value("body").toByteArray() != QByteArray(1000, char('a' + id % 26)))
            return -1;
    }
    return qint64(rows->size());
}

// A damaged file (SQLite opens lazily, so opening it alone would pass) is
// found when the store opens: set aside whole beside it as a numbered copy
// (earlier copies kept), a new one made and prepared with every row that
// could still be read, and the store works on.
TEST_F(DatabaseTest, ADamagedFileIsSetAsideAtOpenItsReadableRowsSavedAndStartedAnew)
{
    const struct {
        const char* name;
        QByteArray (*damage)(QByteArray);
        qint64 atLeast;
        qint64 atMost;
    } cases[] = {
        // Every row is behind the header: a header made anew reads them all.
        {"header overwritten", [](QByteArray b) { return b.replace(0, 100, QByteArray(100, 'x')); }, 300, 300},
        {"header zeroed", [](QByteArray b) { return b.replace(0, 100, QByteArray(100, '\0')); }, 300, 300},
        {"truncated to half", [](QByteArray b) { return b.left(b.size() / 2); }, 100, 200},
        {"cut inside the first page", [](QByteArray b) { return b.left(1000); }, 0, 0},
        // Ten of some 80 pages: about 40 rows, and a few more that the
        // search past the damage steps over.
        {"junk pages in the middle", withJunkPages, 220, 299},
    };
    int damages = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        fillRows(file());
        const QByteArray damaged = c.damage(fileBytes(file()));
        writeBytes(file(), damaged);

        Database db(file());
        db.setPreparation(prepareRows);
        ASSERT_TRUE(db.open());
        const qint64 saved = intactRows(db);
        EXPECT_GE(saved, c.atLeast);
        EXPECT_LE(saved, c.atMost);
        EXPECT_FALSE(db.hadError());
        const QStringList copies = plat::setAsideCopiesOf(file());
        ASSERT_EQ(copies.size(), ++damages);
        EXPECT_EQ(fileBytes(copies.last()), damaged);
        EXPECT_TRUE(copies.last().contains(QStringLiteral(".broken-%1-").arg(damages)));
        EXPECT_TRUE(db.executeUpdate("INSERT INTO r (id, body) VALUES (?, ?)", {1000, QByteArray("after")}));
        EXPECT_EQ(rowCount(db), saved + 1);
    }
}

// Damage that appears while the store is open: the statement that meets it
// fails (a read reports failure, not an empty success), and the store is set
// aside and started anew at once, with the rows that can still be read.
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
    const QStringList copies = plat::setAsideCopiesOf(file());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(fileBytes(copies.first()), damaged);
    const qint64 saved = intactRows(db);
    EXPECT_GE(saved, 220);
    EXPECT_LT(saved, 300);
    EXPECT_TRUE(db.executeUpdate("INSERT INTO r (id, body) VALUES (?, ?)", {1000, QByteArray("after")}));
    EXPECT_EQ(rowCount(db), saved + 1);
}

// Rows are saved into the new store's tables by column name: a column the
// new schema lacks is left out, one it added takes its default; a table the
// preparation does not make (the app makes it later) is made as it was.
TEST_F(DatabaseTest, SavedRowsFollowTheNewSchema)
{
    {
        Database old(file());
        ASSERT_TRUE(old.open());
        ASSERT_TRUE(old.executeStatements("CREATE TABLE r (id INTEGER PRIMARY KEY, body BLOB, gone TEXT);"
                                          "CREATE TABLE made_later (x);"
                                          "INSERT INTO made_later VALUES (1);"
                                          "CREATE TABLE \"we\"\"ird\" (v TEXT);"
                                          "INSERT INTO \"we\"\"ird\" VALUES ('作业');"));
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(
                old.executeUpdate("INSERT INTO r VALUES (?, ?, 'x')", {i, QByteArray(1000, char('a' + i % 26))}));
    }
    writeBytes(file(), withJunkPages(fileBytes(file())));
    Database db(file());
    db.setPreparation([](Database& d) {
        return d.executeStatements("CREATE TABLE IF NOT EXISTS r (id INTEGER PRIMARY KEY, body BLOB, "
                                   "added TEXT DEFAULT 'new');"
                                   "CREATE TABLE IF NOT EXISTS \"we\"\"ird\" (v TEXT)");
    });
    ASSERT_TRUE(db.open());
    EXPECT_GE(intactRows(db), 220);
    const auto added = db.executeQuery("SELECT DISTINCT added FROM r");
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 1u);
    EXPECT_EQ(added->front().value("added").toString(), "new");
    const auto later = db.executeQuery("SELECT x FROM made_later");
    ASSERT_TRUE(later);
    ASSERT_EQ(later->size(), 1u);
    const auto weird = db.executeQuery("SELECT v FROM \"we\"\"ird\"");
    ASSERT_TRUE(weird);
    ASSERT_EQ(weird->size(), 1u);
    EXPECT_EQ(weird->front().value("v").toString(), QStringLiteral("作业"));
}

// A file that is fine is left as it is, with every row.
TEST_F(DatabaseTest, AnIntactFileOpensWithEveryRow)
{
    fillRows(file());
    Database db(file());
    db.setPreparation(prepareRows);
    ASSERT_TRUE(db.open());
    EXPECT_EQ(rowCount(db), 300);
    EXPECT_TRUE(plat::setAsideCopiesOf(file()).isEmpty());
}

// What the log says was saved and lost, and what a damaged copy leaves
// beside it: a store in WAL mode whose header was zeroed gives every row
// back; one cut to half counts as lost the rows its pages that are left
// name (all but those of its last page, at most five); neither leaves the
// working files it was read through.
TEST_F(DatabaseTest, ASalvageCountsWhatWasLostAndLeavesNoWorkingFilesBehind)
{
    const struct {
        const char* name;
        QByteArray (*damage)(QByteArray);
        qint64 savedAtLeast;
        qint64 accountedAtLeast; // saved and counted lost together
    } cases[] = {
        {"header zeroed", [](QByteArray b) { return b.replace(0, 100, QByteArray(100, '\0')); }, 300, 300},
        {"truncated to half", [](QByteArray b) { return b.left(b.size() / 2); }, 100, 295},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QFileInfo(file()).absolutePath()).removeRecursively();
        {
            Database made(file());
            ASSERT_TRUE(made.open());
            ASSERT_TRUE(made.executeStatements("PRAGMA journal_mode=WAL"));
        }
        fillRows(file());
        writeBytes(file(), c.damage(fileBytes(file())));

        const voicetest::LogCapture log;
        Database db(file());
        db.setPreparation(prepareRows);
        ASSERT_TRUE(db.open());
        const qint64 saved = intactRows(db);
        EXPECT_GE(saved, c.savedAtLeast);
        qint64 logged = -1;
        qint64 lost = -1;
        for (const QString& line : log.lines()) {
            const QRegularExpressionMatch match =
                QRegularExpression(QStringLiteral("rescued (\\d+) rows .*\\( *(\\d+) lost")).match(line);
            if (match.hasMatch()) {
                logged = match.captured(1).toLongLong();
                lost = match.captured(2).toLongLong();
            }
        }
        EXPECT_EQ(logged, saved);
        EXPECT_GE(saved + lost, c.accountedAtLeast);
        EXPECT_LE(saved + lost, 300);
        const QStringList beside = QDir(QFileInfo(file()).absolutePath()).entryList(QDir::Files);
        EXPECT_TRUE(beside.filter(QStringLiteral(".reading")).isEmpty()) << beside.join(' ').toStdString();
    }
}
