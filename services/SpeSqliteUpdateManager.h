#pragma once

#include "platform/db/Database.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// The schema of the app's store comes from a property list shipped in the
// bundle, SpeSqlSetting.plist: the database file name (dbName), the schema
// version (dbVersion) and every table with its columns in order (dbTables:
// an array of one-key dictionaries, table name -> array of one-key
// dictionaries, column name -> declaration) and the indexes that the
// store's statements search by (dbIndexes: an array of one-key
// dictionaries, index name -> [table, column, ...]). A copy of the list in
// Documents records the schema applied on this phone.
//
// Making the manager opens the store's one connection (creating the file),
// creates the tables and indexes that are missing (at every start, so an
// older store gains a new index without a version change) and, when the
// shipped version is newer than the applied one, adds the columns that the
// tables lack. Nothing is ever dropped, renamed or retyped, and no row is
// touched.
class SpeSqliteUpdateManager {
public:
    // The process's manager over the bundle's list, made once, its store
    // reopened when the home moved.
    static SpeSqliteUpdateManager& sharedInstance();
    // Makes sure the shared manager exists (so the schema is applied).
    static bool createOrUpdateDB();
    // The shared manager's connection; null when the database failed to open.
    static plat::Database* db();
    // The bundle's list (empty when it is missing or unreadable).
    static QVariantMap bundledSetting();

    // Runs the start-up steps over the given shipped list.
    explicit SpeSqliteUpdateManager(const QVariantMap& sqlSetting);
    ~SpeSqliteUpdateManager();

    SpeSqliteUpdateManager(const SpeSqliteUpdateManager&) = delete;
    SpeSqliteUpdateManager& operator=(const SpeSqliteUpdateManager&) = delete;

    QVariantList arrTables() const;
    QString DBName() const;
    qint64 currentDBVersion() const;
    QString pathLocalDB() const;
    // Whether the shipped schema is newer than the applied one (or none was
    // applied yet).
    bool isNeedUpadte() const;
    // Creates every shipped table that is missing; true when every statement
    // succeeded, false when there are no tables.
    bool createTable();
    bool createTable(const QVariantMap& tableEntry);
    QVariantList arrIndexes() const;
    // Creates every shipped index that is missing; true when every statement
    // succeeded.
    bool createIndexes();
    // Adds every shipped column that its table lacks, in shipped order; true
    // when every statement succeeded.
    bool updateLocalDB();
    bool execSql(const QString& sql);
    // Closes the store and runs the start-up steps again in the current home.
    void reopen();
    plat::Database* dbHandle() { return m_db.get(); }

    // Where the applied list is recorded.
    static QString pathLocalSetting();

private:
    void startUp();
    void applyUpdate();

    std::unique_ptr<plat::Database> m_db;
    QString m_openedPath; // the file the last start-up opened or tried to
    QVariantMap m_sqlSettingDic;
    QVariantMap m_localSettingDic; // empty when none is stored
    bool m_hasLocalSetting = false;
};
