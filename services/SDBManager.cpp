/*
 * Opens and hands out the connection to the remembered-logins database. defaultDBManager sets it
 * up on first use and again after the home moves; the path has to be set by initializeDBWithName
 * before connect or dataBase builds a connection from it.
 */
#include "services/SDBManager.h"

#include "services/ServicesLog.h"

#include "platform/foundation/AppFolders.h"

#include <QFileInfo>

#include <atomic>

SDBManager& SDBManager::defaultDBManager()
{
    static std::atomic<bool> homeMoved{false};
    static SDBManager* manager = [] {
        auto* made = new SDBManager;
        made->initializeDBWithName(QStringLiteral("userInfo.sqlite"));
        plat::AppFolders::whenHomeMoves([] { homeMoved = true; });
        return made;
    }();
    // Opened in the new home when first asked for after it moved.
    if (homeMoved.exchange(false))
        manager->initializeDBWithName(QStringLiteral("userInfo.sqlite"));
    return *manager;
}

int SDBManager::initializeDBWithName(const QString& name)
{
    if (name.isEmpty())
        return -1;
    path_ = plat::AppFolders::documents() + QLatin1Char('/') + name;
    // Checked before connect, because opening creates the file.
    const int existed = QFileInfo::exists(path_) ? 1 : 0;
    // connect keeps an existing object with its old path, so it is dropped first; references from
    // dataBase() end here.
    db_.reset();
    connect();
    return existed;
}

void SDBManager::connect()
{
    if (!db_)
        db_ = std::make_unique<plat::Database>(path_);
    if (!db_->open())
        qCWarning(lcServices).noquote() << "cannot open the remembered-logins database" << path_ << ":"
                                        << db_->lastErrorMessage();
}

plat::Database& SDBManager::dataBase()
{
    if (!db_)
        db_ = std::make_unique<plat::Database>(path_);
    return *db_;
}
