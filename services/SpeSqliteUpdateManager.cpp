/*
 * Opens the app's SQLite store and brings its tables, columns and indexes up to a schema held in a
 * property list. A start-up reads the list recorded by an earlier upgrade, opens the database file
 * and, while it opens, creates missing tables and indexes. It then compares the recorded version
 * with the shipped one, and adds missing columns if the shipped one is newer or none is recorded.
 * The order matters: columns are added to tables that already exist, indexes are tried again after
 * the columns, and the list is recorded last. The shared manager goes through these steps again
 * when the Documents path has changed.
 */
#include "services/SpeSqliteUpdateManager.h"

#include "services/ServicesLog.h"
#include "services/StoreStatements.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"

#include <QFileInfo>

namespace {

// Base name of two files: the list shipped in the bundle and the applied copy in Documents.
const QString kSettingName = QStringLiteral("SpeSqlSetting");

// A one-key dictionary of the list: its key and value; an empty key for
// anything else.
std::pair<QString, QVariant> soleEntry(const QVariant& entry)
{
    if (!plat::isDictionary(entry))
        return {};
    const QVariantMap map = entry.toMap();
    if (map.size() != 1)
        return {};
    return {map.firstKey(), map.first()};
}

// Makes a name safe to place in SQL as an identifier: inner quotes are doubled, so a"b becomes
// "a""b".
QString quotedName(const QString& name)
{
    QString doubled = name;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

} // namespace

SpeSqliteUpdateManager& SpeSqliteUpdateManager::sharedInstance()
{
    // Held by a pointer that is not deleted, so the connection is not closed by static destruction
    // at exit.
    static SpeSqliteUpdateManager* const manager = new SpeSqliteUpdateManager(bundledSetting());
    // The store is the current home's: opened anew when the home moved.
    if (manager->m_openedPath != manager->pathLocalDB())
        manager->reopen();
    return *manager;
}

bool SpeSqliteUpdateManager::createOrUpdateDB()
{
    sharedInstance();
    return true;
}

plat::Database* SpeSqliteUpdateManager::db()
{
    return sharedInstance().dbHandle();
}

// An empty result leaves DBName() empty, and startUp() then stops before it opens anything.
QVariantMap SpeSqliteUpdateManager::bundledSetting()
{
    const QString path = plat::Bundle::pathForResource(kSettingName, QStringLiteral("plist"));
    if (path.isEmpty()) {
        qCWarning(lcServices) << "the bundle has no store schema list";
        return {};
    }
    bool ok = false;
    const QVariant list = plat::PropertyList::read(path, &ok);
    if (!ok || !plat::isDictionary(list)) {
        qCWarning(lcServices) << "the bundle's store schema list is unreadable";
        return {};
    }
    return list.toMap();
}

QString SpeSqliteUpdateManager::pathLocalSetting()
{
    return plat::AppFolders::documents() + QLatin1Char('/') + kSettingName + QStringLiteral(".plist");
}

SpeSqliteUpdateManager::SpeSqliteUpdateManager(const QVariantMap& sqlSetting) : m_sqlSettingDic(sqlSetting)
{
    startUp();
}

SpeSqliteUpdateManager::~SpeSqliteUpdateManager() = default;

// The old connection is closed before the new one is made. A pointer taken from dbHandle() earlier
// must not be used after this call.
void SpeSqliteUpdateManager::reopen()
{
    m_db.reset();
    startUp();
}

void SpeSqliteUpdateManager::startUp()
{
    const QString path = pathLocalDB();
    // Recorded before any step can fail: sharedInstance() compares this path, so a failed open is
    // not repeated at every call, but only once the path changes.
    m_openedPath = path;
    bool readable = false;
    const QVariant stored =
        QFileInfo::exists(pathLocalSetting()) ? plat::PropertyList::read(pathLocalSetting(), &readable) : QVariant();
    // A missing file, an unreadable one and one that is not a dictionary all count as no schema
    // applied, which makes isNeedUpadte() true.
    m_hasLocalSetting = readable && plat::isDictionary(stored);
    m_localSettingDic = m_hasLocalSetting ? stored.toMap() : QVariantMap();
    qCInfo(lcServices).noquote() << QStringLiteral("DB路径=%1").arg(path);

    if (DBName().isEmpty()) {
        qCWarning(lcServices) << "创建数据库失败"
                              << "(the schema list names no database file)";
        return;
    }
    m_db = std::make_unique<plat::Database>(path);
    // Run at every open, and again on the new file that replaces a damaged one.
    m_db->setPreparation([this](plat::Database& db) {
        // Every row is its own transaction (the app stores one row per call):
        // a write-ahead log makes such commits cheap while keeping the file
        // whole through any crash.
        if (!db.executeStatements(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;")))
            qCWarning(lcServices).noquote() << "the store keeps its rollback journal:" << db.lastErrorMessage();
        // Tables come first because the indexes name them. Both calls reach the connection through
        // m_db, which is already assigned when open() runs this block. Their results are not
        // passed on: a failed table or index is logged, and the store still opens.
        createTable();
        createIndexes();
        return true;
    });
    if (!m_db->open()) {
        // A null handle is how callers of db() learn that the open failed.
        m_db.reset();
        qCWarning(lcServices) << "创建数据库失败";
        return;
    }
    if (isNeedUpadte())
        applyUpdate();
}

void SpeSqliteUpdateManager::applyUpdate()
{
    // The applied list is recorded only once every column is in place, so
    // that a failed step is tried again at the next start.
    const bool upgraded = updateLocalDB();
    createIndexes(); // an index may name a column only just added
    if (upgraded) {
        // The copy in memory changes only after the file is written, so the two agree. If the
        // write fails, the next start repeats the upgrade, which skips the columns already
        // present.
        if (plat::PropertyList::write(pathLocalSetting(), m_sqlSettingDic)) {
            m_localSettingDic = m_sqlSettingDic;
            m_hasLocalSetting = true;
        } else {
            qCWarning(lcServices) << "cannot record the applied store schema";
        }
    } else {
        qCWarning(lcServices) << "the store schema upgrade is incomplete; it is tried again at the next start";
    }
}

QVariantList SpeSqliteUpdateManager::arrTables() const
{
    const QVariant tables = m_sqlSettingDic.value(QStringLiteral("dbTables"));
    return plat::isArray(tables) ? tables.toList() : QVariantList();
}

QString SpeSqliteUpdateManager::DBName() const
{
    return plat::stringValue(m_sqlSettingDic.value(QStringLiteral("dbName")));
}

qint64 SpeSqliteUpdateManager::currentDBVersion() const
{
    return plat::longLongValue(m_sqlSettingDic.value(QStringLiteral("dbVersion")));
}

// Worked out from the current Documents folder at each call, which is how sharedInstance() notices
// a move.
QString SpeSqliteUpdateManager::pathLocalDB() const
{
    return plat::AppFolders::documents() + QLatin1Char('/') + DBName();
}

bool SpeSqliteUpdateManager::isNeedUpadte() const
{
    if (!m_hasLocalSetting)
        return true;
    // Recorded 3 and shipped 4 needs an upgrade; 4 and 4 does not, nor does recorded 5 with
    // shipped 4, so an older list leaves a newer store alone.
    return plat::longLongValue(m_localSettingDic.value(QStringLiteral("dbVersion"))) < currentDBVersion();
}

bool SpeSqliteUpdateManager::createTable()
{
    const QVariantList tables = arrTables();
    if (tables.isEmpty()) {
        qCWarning(lcServices) << "the store schema list has no tables";
        return false;
    }
    bool all = true;
    // The call stands to the left of "&& all", so one failed table does not keep the later ones
    // from being tried.
    for (const QVariant& entry : tables)
        all = createTable(entry.toMap()) && all;
    return all;
}

// Turns {t: [{a: INTEGER}, {b: TEXT}]} into CREATE TABLE IF NOT EXISTS "t"("a" INTEGER,"b" TEXT).
// The declaration goes in unquoted, as SQL. A table that exists keeps its columns; new ones come
// from updateLocalDB().
bool SpeSqliteUpdateManager::createTable(const QVariantMap& tableEntry)
{
    const auto [table, columns] = soleEntry(tableEntry);
    QStringList definitions;
    for (const QVariant& column : columns.toList()) {
        const auto [name, declaration] = soleEntry(column);
        if (name.isEmpty()) {
            qCWarning(lcServices).noquote() << "a column entry of table" << table << "is not one name";
            return false;
        }
        definitions << quotedName(name) + QLatin1Char(' ') + plat::stringValue(declaration);
    }
    if (table.isEmpty() || definitions.isEmpty()) {
        qCWarning(lcServices).noquote() << "a table entry without name or columns:" << table;
        return false;
    }
    return execSql(
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1(%2)").arg(quotedName(table), definitions.join(QLatin1Char(','))));
}

QVariantList SpeSqliteUpdateManager::arrIndexes() const
{
    const QVariant indexes = m_sqlSettingDic.value(QStringLiteral("dbIndexes"));
    return plat::isArray(indexes) ? indexes.toList() : QVariantList();
}

// Turns {i: [t, a, b]} into CREATE INDEX IF NOT EXISTS "i" ON "t"("a","b"). SQLite goes by the
// index name alone here, so a changed definition takes effect on existing stores only under a new
// name.
bool SpeSqliteUpdateManager::createIndexes()
{
    bool all = true;
    for (const QVariant& entry : arrIndexes()) {
        const auto [name, definition] = soleEntry(entry);
        const QVariantList parts = plat::isArray(definition) ? definition.toList() : QVariantList();
        QStringList columns;
        for (qsizetype i = 1; i < parts.size(); ++i)
            columns << quotedName(plat::stringValue(parts.at(i)));
        // Having a column means that parts has at least two items, so parts.first() below is
        // valid.
        if (name.isEmpty() || columns.isEmpty()) {
            qCWarning(lcServices).noquote() << "an index entry without name, table or columns:" << name;
            all = false;
            continue;
        }
        all = execSql(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                          .arg(quotedName(name), quotedName(plat::stringValue(parts.first())),
                               columns.join(QLatin1Char(','))))
              && all;
    }
    return all;
}

bool SpeSqliteUpdateManager::updateLocalDB()
{
    if (!m_db)
        return false;
    bool all = true;
    for (const QVariant& entry : arrTables()) {
        const auto [table, columns] = soleEntry(entry);
        if (table.isEmpty())
            continue;
        // SQLite ignores the case of column names, so both sides are compared in lower case;
        // otherwise a list entry "Name" would be added beside an existing "name" and fail.
        QStringList present;
        for (const QString& name : m_db->columnsOf(table))
            present << name.toLower();
        if (present.isEmpty()) { // the table could not be made; createTable logged why
            all = false;
            continue;
        }
        for (const QVariant& column : columns.toList()) {
            const auto [name, declaration] = soleEntry(column);
            if (name.isEmpty() || present.contains(name.toLower()))
                continue;
            // SQLite puts the new column last and refuses some declarations here, such as PRIMARY
            // KEY, UNIQUE, or NOT NULL without a default. A column shipped for existing tables has
            // to keep to that.
            const bool added = execSql(QStringLiteral("alter table %1 add column %2 %3")
                                           .arg(quotedName(table), quotedName(name), plat::stringValue(declaration)));
            // Remembered so that a column listed twice is added once.
            if (added)
                present << name.toLower();
            all = added && all;
        }
    }
    return all;
}

bool SpeSqliteUpdateManager::execSql(const QString& sql)
{
    return storestatements::exec(m_db.get(), sql);
}
