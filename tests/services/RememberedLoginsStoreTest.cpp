/*
 * Exercises SUserDB, the table of remembered logins, against a real SQLite file in the documents
 * folder of the test. Rows go in and out through SUserDB, while raw() and a second plat::Database
 * read or plant rows beside it, so that what is stored can be told from what SUserDB hands back.
 * Each test calls createDataBase() before it stores anything; the result tells whether the table
 * was made now (0), was there already (1) or could not be made (-1).
 */
#include "tests/services/StoreFixtures.h"

#include "tests/support/OpensslTool.h"

#include "services/SDBManager.h"
#include "services/SUserDB.h"

#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The key under which remembered passwords are DES-encoded.
const QByteArray kExtendKey = "QxTrLmPw";

// The password travels in description1. Left at its default it is a null string, which stands for
// a login whose password is not remembered.
SUser user(const QString& name, const QString& password = QString())
{
    SUser made;
    made.name = name;
    made.description1 = password;
    return made;
}

QStringList names(const QList<SUser>& users)
{
    QStringList list;
    for (const SUser& u : users)
        list << u.name;
    return list;
}

} // namespace

class RememberedLoginsStoreTest : public testsupport::AppTest {
protected:
    static QString path() { return plat::AppFolders::documents() + QStringLiteral("/userInfo.sqlite"); }

    // Opens a connection of its own for each call, so it shows the column as stored, before
    // SUserDB decodes it. A failed query gives the same empty list as a query without rows.
    static std::vector<QVariantMap> raw(const QString& sql)
    {
        plat::Database db(path());
        db.open();
        return db.executeQuery(sql).value_or(std::vector<QVariantMap>{});
    }
};

TEST_F(RememberedLoginsStoreTest, FirstStartMakesTheFileAndTheTableOnce)
{
    EXPECT_FALSE(QFile::exists(path()));
    // The constructor alone makes the file; the table comes only with the first createDataBase().
    SUserDB db;
    EXPECT_TRUE(QFile::exists(path()));
    EXPECT_EQ(db.createDataBase(), 0);
    EXPECT_EQ(db.createDataBase(), 1);
    EXPECT_EQ(SUserDB().createDataBase(), 1); // a later login page over the same connection
    // AUTOINCREMENT makes SQLite keep a table of its own, sqlite_sequence; the name filter leaves
    // it out so that SUser alone is counted.
    const auto tables = raw(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                                           "AND name NOT LIKE 'sqlite_%'"));
    ASSERT_EQ(tables.size(), 1u);
    // SQLite keeps the text of the CREATE statement, so even a changed blank or comma in it fails
    // this comparison.
    EXPECT_EQ(tables[0].value("sql").toString(),
              QStringLiteral("CREATE TABLE SUser (uid INTEGER PRIMARY KEY AUTOINCREMENT  NOT NULL, name "
                             "VARCHAR(50), description VARCHAR(100),reserve1 VARCHAR(100) ,reserve2 "
                             "VARCHAR(200),reserve3 VARCHAR(500),reserve4 VARCHAR(500),reserve5 VARCHAR(1000))"));
    EXPECT_EQ(SDBManager::defaultDBManager().initializeDBWithName(QString()), -1);
}

TEST_F(RememberedLoginsStoreTest, TheLoginPageRoadKeepsOneRowPerNameNewestFirst)
{
    SUserDB db;
    ASSERT_EQ(db.createDataBase(), 0);
    // The second alice shows why the delete comes before the save: without it her first row would
    // stay and the name would be listed twice.
    for (const QString& name :
         {QStringLiteral("alice"), QStringLiteral("O'Neil"), QStringLiteral("bob"), QStringLiteral("alice")}) {
        db.deleteUserWithName(name);
        db.saveUser(user(name));
    }
    const auto all = db.findWithUid(QString(), 10000);
    EXPECT_EQ(names(all), (QStringList{"alice", "bob", "O'Neil"}));
    // The four saves took uids 1 to 4. The second alice removed row 1 and became row 4, which puts
    // her first in the newest-first list.
    EXPECT_EQ(all[0].uid, QStringLiteral("4"));
    EXPECT_EQ(names(db.findWithUid(QString(), 2)), (QStringList{"alice", "bob"}));
    // The uid is an exclusive lower bound: above 2 there are bob (3) and alice (4), while O'Neil
    // is row 2 itself.
    EXPECT_EQ(names(db.findWithUid(QStringLiteral("2"), 10)), (QStringList{"alice", "bob"}));
    // The uid has to act as one value. Pasted into the SQL as text, its OR 1=1 would match all
    // three rows.
    EXPECT_TRUE(db.findWithUid(QStringLiteral("2 OR 1=1"), 10).isEmpty());

    // Without a remembered password the column stays NULL and reads empty.
    EXPECT_TRUE(
        raw(QStringLiteral("SELECT description FROM SUser WHERE name = 'bob'"))[0].value("description").isNull());
    // all[1] is bob. QString treats null and empty as equal, so this asks only that no text comes
    // back.
    EXPECT_EQ(all[1].description1, QStringLiteral(""));

    db.deleteUserWithName(QStringLiteral("O'Neil"));
    EXPECT_EQ(names(db.findWithUid(QString(), 10)), (QStringList{"alice", "bob"}));
}

TEST_F(RememberedLoginsStoreTest, PasswordsAreStoredDesEncodedAndComeBackTrimmed)
{
    SUserDB db;
    ASSERT_EQ(db.createDataBase(), 0);
    // `typed` goes into the store unchanged apart from padding, and `back` is what findWithUid()
    // returns. The second case loses its blanks and its tab at both ends on reading, not on
    // writing.
    const struct {
        const char* name;
        const char* typed;
        const char* back;
    } cases[] = {
        {"plain", "secret", "secret"},
        {"spaces", "  pw\t ", "pw"},
        {"awkward", "O'Neil's 50% 😀 作业", "O'Neil's 50% 😀 作业"},
    };
    for (const auto& c : cases) {
        db.deleteUserWithName(QString::fromUtf8(c.name));
        db.saveUser(user(QString::fromUtf8(c.name), QString::fromUtf8(c.typed)));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows =
            raw(QStringLiteral("SELECT description FROM SUser WHERE name = '%1'").arg(QString::fromUtf8(c.name)));
        ASSERT_EQ(rows.size(), 1u);
        const QByteArray column = rows[0].value("description").toString().toLatin1();
        // Decoding with the openssl tool instead of the app's own code also catches an encoder and
        // a decoder that are wrong in the same way. The column holds hex text, which has to become
        // bytes first.
        const QByteArray plain = testsupport::opensslEnc(QStringLiteral("des-ecb"), false, kExtendKey, {}, false,
                                                         QByteArray::fromHex(column));
        // The text padded with blanks to whole 8-byte blocks.
        const QByteArray typed = QByteArray(c.typed);
        // "secret" has 6 bytes and gets 2 blanks. The outer % 8 keeps a text of exactly 8 bytes
        // from gaining a whole block of blanks. Sizes count UTF-8 bytes, not characters.
        EXPECT_EQ(plain, typed + QByteArray((8 - typed.size() % 8) % 8, ' '));
    }
    // Keyed by name, because the rows come newest first and so in the reverse order of the cases.
    QMap<QString, QString> back;
    for (const SUser& u : db.findWithUid(QString(), 10))
        back[u.name] = u.description1;
    for (const auto& c : cases)
        EXPECT_EQ(back[QString::fromUtf8(c.name)], QString::fromUtf8(c.back)) << c.name;
}

TEST_F(RememberedLoginsStoreTest, AnUndecipherablePasswordLeavesOnlyThatRowUnset)
{
    SUserDB db;
    ASSERT_EQ(db.createDataBase(), 0);
    db.saveUser(user(QStringLiteral("good"), QStringLiteral("pw")));
    {
        // Hex, but no whole cipher block.
        plat::Database raw(path());
        ASSERT_TRUE(raw.open());
        ASSERT_TRUE(raw.executeUpdate(QStringLiteral("INSERT INTO SUser (name, description) VALUES ('bad', 'abcd')")));
    }
    const auto users = db.findWithUid(QString(), 10);
    ASSERT_EQ(users.size(), 2);
    // The bad row was inserted last, so it has the higher uid and is listed first; the good row
    // after it shows that the failed decoding did not end the listing.
    EXPECT_EQ(users[0].name, QStringLiteral("bad"));
    EXPECT_TRUE(users[0].description1.isNull());
    EXPECT_EQ(users[1].description1, QStringLiteral("pw"));
}

TEST_F(RememberedLoginsStoreTest, AnUnopenableFileFailsQuietly)
{
    // A folder where the file should be: the open fails.
    ASSERT_TRUE(QDir().mkpath(path()));
    SUserDB db;
    EXPECT_EQ(db.createDataBase(), -1);
    // Neither call is asked for a result here; they only have to return without crashing although
    // no database is open.
    db.saveUser(user(QStringLiteral("alice"), QStringLiteral("pw")));
    db.deleteUserWithName(QStringLiteral("alice"));
    EXPECT_TRUE(db.findWithUid(QString(), 10).isEmpty());
}
