/*
 * Starts SpeSqliteUpdateManager with schema lists of different versions and checks the SQLite file
 * and the record that it leaves behind. Constructing a manager opens the store named by dbName,
 * creates or extends the tables in dbTables and, when that has worked, writes the list to
 * pathLocalSetting(). The next construction decides by that record whether its own list is newer,
 * so the upgrade tests build managers one after another over the same home folder. Plain
 * plat::Database connections and edits of the record file set up the states in between.
 */
#include "tests/support/AppTest.h"

#include "services/SpeSqliteUpdateManager.h"

#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/PropertyList.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Columns = QList<QPair<QString, QString>>; // name, declaration

// Gives one dbTables entry: the table name mapped to a list of one-pair maps, such as t -> [{a:
// TEXT}, {b: INTEGER}]. The columns need a list because a QVariantMap sorts its keys and would
// lose their order.
QVariantMap tableEntry(const QString& name, const Columns& columns)
{
    QVariantList list;
    for (const auto& [column, declaration] : columns)
        list << QVariantMap{{column, declaration}};
    return QVariantMap{{name, list}};
}

// The file name is fixed, so lists of different versions made here all act on the same store.
QVariantMap setting(qint64 version, const QList<QVariantMap>& tables)
{
    QVariantList list;
    for (const QVariantMap& table : tables)
        list << table;
    return QVariantMap{{QStringLiteral("dbName"), QStringLiteral("store.sqlite")},
                       {QStringLiteral("dbVersion"), version},
                       {QStringLiteral("dbTables"), list}};
}

// Each table's columns as PRAGMA table_info gives them: "name type notnull
// default pk", in order, and every table's name.
QStringList schemaOf(plat::Database& db)
{
    // Built from the columns themselves and not from the stored CREATE text, because ALTER TABLE
    // edits that text and can leave it different from a fresh CREATE with the same columns.
    QStringList schema;
    for (const QVariantMap& table :
         db.executeQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
             .value_or(std::vector<QVariantMap>{})) {
        const QString name = table.value(QStringLiteral("name")).toString();
        schema << QStringLiteral("table ") + name;
        for (const QVariantMap& column :
             db.executeQuery(QStringLiteral("SELECT * FROM pragma_table_info(?) ORDER BY cid"), {name})
                 .value_or(std::vector<QVariantMap>{}))
            schema << QStringLiteral("  %1 %2 %3 %4 %5")
                          .arg(column.value("name").toString(), column.value("type").toString(),
                               column.value("notnull").toString(), column.value("dflt_value").toString(),
                               column.value("pk").toString());
    }
    // For indexes the stored SQL is compared as well, so an index over other columns under the
    // same name is noticed. One that SQLite made by itself has no SQL and shows an empty text.
    for (const QVariantMap& index :
         db.executeQuery(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name"))
             .value_or(std::vector<QVariantMap>{}))
        schema << QStringLiteral("index %1: %2").arg(index.value("name").toString(), index.value("sql").toString());
    return schema;
}

} // namespace

class StoreSchemaTest : public testsupport::AppTest {
protected:
    // Must name the same file as dbName in setting(), so that a test can open or delete the store
    // without a manager.
    static QString storePath() { return plat::AppFolders::documents() + QStringLiteral("/store.sqlite"); }
    // Read from disk on each call, so it shows what the next start would find.
    static QVariant recordedSetting() { return plat::PropertyList::read(SpeSqliteUpdateManager::pathLocalSetting()); }
};

TEST_F(StoreSchemaTest, FirstStartCreatesEveryBundledTableWithItsColumnsInOrder)
{
    SpeSqliteUpdateManager manager(SpeSqliteUpdateManager::bundledSetting());
    ASSERT_NE(manager.dbHandle(), nullptr);
    EXPECT_TRUE(QFile::exists(manager.pathLocalDB()));
    plat::Database& db = *manager.dbHandle();

    // The columns that the store's statements name, in the order rows are
    // laid out; texts and integers as they must compare.
    const QList<QPair<QString, QStringList>> expected = {
        {"messageTable",
         {"ID INTEGER", "m_chatId TEXT", "m_strOppositeSideName TEXT", "m_strMessageBody TEXT", "m_isFromSelf INTEGER",
          "m_messageStatus INTEGER", "m_strTime TEXT", "m_oppositeChaterId TEXT", "m_contentType INTEGER",
          "m_chatType INTEGER", "mediaPath TEXT", "loginUserId TEXT", "duration INTEGER", "timeTitleState INTEGER",
          "belongToDuration TEXT", "msgId TEXT", "fileId TEXT", "isNeedTop TEXT"}},
        {"contactGroupTable",
         {"groupId TEXT", "id TEXT", "groupName TEXT", "hasshortdn TEXT", "schoolname TEXT", "role TEXT", "type TEXT",
          "loginUserId TEXT", "membersCount TEXT", "msgSet TEXT"}},
        {"contactGroupMemeberTable",
         {"groupId TEXT", "userId TEXT", "name TEXT", "mid TEXT", "remoteId TEXT", "type TEXT", "role TEXT", "dn TEXT",
          "shortdn TEXT", "loginUserId TEXT", "loginType TEXT", "loginUserType TEXT"}},
        {"newNotiMsgTable", {"code TEXT", "note TEXT", "id TEXT", "extension1 TEXT", "extension2 TEXT", "userid TEXT"}},
    };
    // The expected columns are written out above instead of being taken from bundledSetting(), so
    // an accidental change of the bundled list fails here. Comparing whole lists catches a
    // missing, extra, moved or retyped column.
    for (const auto& [table, columns] : expected) {
        SCOPED_TRACE(table.toStdString());
        QStringList actual;
        for (const QVariantMap& column :
             db.executeQuery(QStringLiteral("SELECT name, type FROM pragma_table_info(?) ORDER BY cid"), {table})
                 .value_or(std::vector<QVariantMap>{}))
            actual << column.value("name").toString() + QLatin1Char(' ') + column.value("type").toString();
        EXPECT_EQ(actual, columns);
    }
    EXPECT_EQ(recordedSetting(), QVariant(SpeSqliteUpdateManager::bundledSetting()));
    // The recorded version now equals that of the list, so nothing is left to do.
    EXPECT_FALSE(manager.isNeedUpadte());
}

TEST_F(StoreSchemaTest, AnOlderStoreGainsTheAppendedColumnsKeepsItsRowsAndEqualsAFreshOne)
{
    const QVariantMap shipped = SpeSqliteUpdateManager::bundledSetting();
    // The previous version: messageTable and the member table without their
    // last columns, and no notice table yet.
    QVariantMap previous = shipped;
    QVariantList oldTables;
    for (const QVariant& entry : shipped.value("dbTables").toList()) {
        // Each entry holds a single pair, so the first key is the table's name and the first value
        // its columns.
        const QString name = entry.toMap().firstKey();
        QVariantList columns = entry.toMap().first().toList();
        if (name == QLatin1String("newNotiMsgTable"))
            continue;
        // Columns are taken from the end because SQLite can only append new ones; taken from the
        // middle they would come back in another place than in a fresh store. messageTable goes
        // from 18 columns to 15, without msgId, fileId and isNeedTop.
        if (name == QLatin1String("messageTable"))
            columns = columns.mid(0, columns.size() - 3);
        if (name == QLatin1String("contactGroupMemeberTable"))
            columns = columns.mid(0, columns.size() - 2);
        oldTables << QVariantMap{{name, columns}};
    }
    previous["dbTables"] = oldTables;
    // One version lower is enough to make the shipped list count as newer.
    previous["dbVersion"] = shipped.value("dbVersion").toLongLong() - 1;
    previous.remove("dbIndexes"); // indexes came later

    {
        // The scope ends this manager before the upgraded one opens the same file, as a restart of
        // the app would.
        SpeSqliteUpdateManager old(previous);
        ASSERT_NE(old.dbHandle(), nullptr);
        ASSERT_TRUE(old.dbHandle()->executeUpdate(
            QStringLiteral("INSERT INTO messageTable (ID, m_chatId, m_strMessageBody, m_messageStatus, loginUserId) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {qint64(42), QStringLiteral("1023_7"), QStringLiteral("O'Neil's 50% 😀 作业"), 3, QStringLiteral("501")}));
        ASSERT_TRUE(old.dbHandle()->executeUpdate(
            QStringLiteral("INSERT INTO contactGroupMemeberTable (groupId, userId, name) VALUES ('44', '1023_5', "
                           "'王老师')")));
        EXPECT_FALSE(old.dbHandle()->tableExists(QStringLiteral("newNotiMsgTable")));
    }
    QStringList migrated;
    {
        SpeSqliteUpdateManager upgraded(shipped);
        ASSERT_NE(upgraded.dbHandle(), nullptr);
        // Copied out now, because the comparison comes only after the home folder has been
        // changed.
        migrated = schemaOf(*upgraded.dbHandle());
        const auto rows = upgraded.dbHandle()->executeQuery(QStringLiteral("SELECT * FROM messageTable")).value();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].value("ID").toLongLong(), 42);
        EXPECT_EQ(rows[0].value("m_strMessageBody").toString(), QStringLiteral("O'Neil's 50% 😀 作业"));
        // SELECT * includes the added columns, so the key is there for the old row too, though the
        // row was stored without it.
        EXPECT_TRUE(rows[0].contains("isNeedTop"));
        EXPECT_EQ(upgraded.dbHandle()->executeQuery(QStringLiteral("SELECT * FROM contactGroupMemeberTable"))->size(),
                  1u);
        EXPECT_EQ(recordedSetting().toMap().value("dbVersion").toLongLong(), shipped.value("dbVersion").toLongLong());
    }

    // An empty home makes the next manager create its store from nothing. The folder is declared
    // before the manager, so it is deleted only after the manager is gone.
    QTemporaryDir freshHome;
    plat::AppFolders::setHome(freshHome.path());
    SpeSqliteUpdateManager fresh(shipped);
    ASSERT_NE(fresh.dbHandle(), nullptr);
    EXPECT_EQ(migrated, schemaOf(*fresh.dbHandle()));
    // Guards against two empty lists comparing equal, since schemaOf() turns a failed query into
    // no lines. The four bundled tables with their 46 columns alone give 50 lines.
    EXPECT_GT(migrated.size(), 40);
    // The previous list had no dbIndexes, so these indexes were made by the upgrade.
    EXPECT_EQ(migrated.filter(QStringLiteral("index ")).size(), 10);
}

TEST_F(StoreSchemaTest, ColumnsAreAddedEvenWhenTheRecordOfTheAppliedSchemaIsLost)
{
    const QVariantMap v1 = setting(1, {tableEntry("t", {{"a", "TEXT"}})});
    const QVariantMap v2 = setting(2, {tableEntry("t", {{"a", "TEXT"}, {"b", "INTEGER"}, {"c", "TEXT"}})});
    for (const char* record : {"missing", "garbage"}) {
        SCOPED_TRACE(record);
        // The round before left a store that already has all three columns; with it the check
        // would pass without any upgrade.
        QFile::remove(storePath());
        {
            SpeSqliteUpdateManager old(v1);
        }
        // Without a readable record the manager cannot know which list was applied, so it has to
        // go by the columns the table really has: a is there, b and c are added.
        QFile::remove(SpeSqliteUpdateManager::pathLocalSetting());
        if (QByteArray(record) == "garbage") {
            QFile file(SpeSqliteUpdateManager::pathLocalSetting());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The length is given because the text begins with a zero byte, at which a C string
            // would end. 22 covers the two leading bytes, 19 characters and the closing zero. The
            // file is closed at the end of this block, before the manager reads it.
            file.write("\x00\x01not a property list", 22);
        }
        SpeSqliteUpdateManager upgraded(v2);
        ASSERT_NE(upgraded.dbHandle(), nullptr);
        EXPECT_EQ(upgraded.dbHandle()->columnsOf("t"), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(recordedSetting(), QVariant(v2));
    }
}

TEST_F(StoreSchemaTest, AFailedUpgradeIsNotRecordedAndIsTriedAgain)
{
    {
        SpeSqliteUpdateManager old(setting(1, {tableEntry("t", {{"a", "TEXT"}})}));
    }
    {
        // A column that SQLite cannot add to a table with rows.
        plat::Database db(storePath());
        ASSERT_TRUE(db.open());
        // The row matters: a NOT NULL column without a default has no value to give to rows that
        // already exist.
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO t (a) VALUES ('kept')")));
    }
    {
        SpeSqliteUpdateManager broken(
            setting(2, {tableEntry("t", {{"a", "TEXT"}, {"b", "TEXT NOT NULL"}, {"c", "TEXT"}})}));
        // The refused b does not keep c from being added, so a failed upgrade can leave a table
        // partly extended.
        EXPECT_EQ(broken.dbHandle()->columnsOf("t"), (QStringList{"a", "c"}));
        // The record stays at version 1, which is what makes the next start try again.
        EXPECT_EQ(recordedSetting().toMap().value("dbVersion").toLongLong(), 1);
    }
    const QVariantMap mended = setting(2, {tableEntry("t", {{"a", "TEXT"}, {"b", "TEXT"}, {"c", "TEXT"}})});
    SpeSqliteUpdateManager again(mended);
    // Only b is still missing, and it goes to the end: a, c, b. The order of columns can therefore
    // differ from the list, and statements must name their columns instead of counting on
    // positions.
    EXPECT_EQ(again.dbHandle()->columnsOf("t"), (QStringList{"a", "c", "b"}));
    // The mended list has the same version 2 as the broken one; it is applied because the record
    // still says 1.
    EXPECT_EQ(recordedSetting(), QVariant(mended));
    EXPECT_EQ(again.dbHandle()->executeQuery(QStringLiteral("SELECT a FROM t"))->at(0).value("a").toString(),
              QStringLiteral("kept"));
}

TEST_F(StoreSchemaTest, NoChangeForTheSameOrAnOlderListOrChangedColumns)
{
    const QVariantMap v3 = setting(3, {tableEntry("t", {{"a", "TEXT"}, {"b", "TEXT"}})});
    {
        SpeSqliteUpdateManager current(v3);
    }
    // A second start with the same list leaves the record as it is.
    QVariantMap marked = recordedSetting().toMap();
    // A key that no list contains: writing the record again would drop it, so finding it later
    // shows that the file was left alone.
    marked["marker"] = QStringLiteral("kept");
    ASSERT_TRUE(plat::PropertyList::write(SpeSqliteUpdateManager::pathLocalSetting(), marked));
    {
        SpeSqliteUpdateManager again(v3);
    }
    const QVariant recorded = recordedSetting();
    EXPECT_EQ(recorded, QVariant(marked));
    {
        // The app went back a version: nothing is added, the record stays.
        SpeSqliteUpdateManager older(setting(2, {tableEntry("t", {{"a", "TEXT"}, {"b", "TEXT"}, {"z", "TEXT"}})}));
        EXPECT_FALSE(older.isNeedUpadte());
        // Version 2 is below the recorded 3, so z is not added although the table lacks it.
        EXPECT_EQ(older.dbHandle()->columnsOf("t"), (QStringList{"a", "b"}));
        EXPECT_EQ(recordedSetting(), recorded);
    }
    // A newer list that drops or retypes a column changes nothing in the table.
    SpeSqliteUpdateManager newer(setting(4, {tableEntry("t", {{"a", "INTEGER"}})}));
    // Version 4 is above the recorded 3, yet b stays: an upgrade adds columns and removes none.
    // columnsOf() gives names only, so the type of a is not looked at here.
    EXPECT_EQ(newer.dbHandle()->columnsOf("t"), (QStringList{"a", "b"}));
}

TEST_F(StoreSchemaTest, MalformedListsCreateWhatTheyCanAndNeverCrash)
{
    const QVariantMap tables[] = {
        {{"good", QVariantList{QVariantMap{{"x", "TEXT"}}}}},
        {{"two", QVariantList{}}, {"keys", QVariantList{}}},     // not one table name
        {{"empty", QVariantList{}}},                             // no columns
        {{"badcolumn", QVariantList{QStringLiteral("x TEXT")}}}, // a column that is no entry
        {{"quoted\"name", QVariantList{QVariantMap{{"it's", "TEXT"}}}}},
    };
    QVariantMap list = setting(1, {});
    QVariantList entries;
    for (const QVariantMap& table : tables)
        entries << table;
    // An entry that is no map at all, next to the maps with wrong contents.
    entries << QStringLiteral("not a table entry");
    list["dbTables"] = entries;

    SpeSqliteUpdateManager manager(list);
    ASSERT_NE(manager.dbHandle(), nullptr);
    // One bad entry makes the whole result false, but the entries around it are still carried out,
    // as the tables checked next show.
    EXPECT_FALSE(manager.createTable());
    EXPECT_TRUE(manager.dbHandle()->tableExists("good"));
    EXPECT_TRUE(manager.dbHandle()->tableExists("quoted\"name"));
    // The double quote and the apostrophe must end up as part of the names, so both names have to
    // be quoted as identifiers in the CREATE statement.
    EXPECT_EQ(manager.dbHandle()->columnsOf("quoted\"name"), QStringList{"it's"});
    EXPECT_FALSE(manager.dbHandle()->tableExists("empty"));
    EXPECT_FALSE(manager.dbHandle()->tableExists("badcolumn"));

    // The version is given as text here and must still be read as the number 7. A list without
    // dbTables counts as a failure of createTable(), not as an empty success.
    SpeSqliteUpdateManager noTables(QVariantMap{{"dbName", "other.sqlite"}, {"dbVersion", "7"}});
    EXPECT_EQ(noTables.currentDBVersion(), 7);
    EXPECT_FALSE(noTables.createTable());

    // The braces matter: with round brackets this line would declare a function. Without a dbName
    // no database is opened, and the calls below must answer false instead of using the null
    // handle.
    SpeSqliteUpdateManager nothing{QVariantMap()};
    EXPECT_EQ(nothing.dbHandle(), nullptr);
    EXPECT_FALSE(nothing.execSql(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(nothing.updateLocalDB());
}
