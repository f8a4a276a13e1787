#include "services/SDBManager.h"

#include "services/ServicesLog.h"

#include "platform/foundation/AppFolders.h"

#include <QFileInfo>

SDBManager& SDBManager::defaultDBManager()
{
    static SDBManager* manager = [] {
        auto* made = new SDBManager;
        made->initializeDBWithName(QStringLiteral("userInfo.sqlite"));
        return made;
    }();
    return *manager;
}

int SDBManager::initializeDBWithName(const QString& name)
{
    if (name.isEmpty())
        return -1;
    path_ = plat::AppFolders::documents() + QLatin1Char('/') + name;
    const int existed = QFileInfo::exists(path_) ? 1 : 0;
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
