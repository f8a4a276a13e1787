#include "platform/foundation/AppFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace plat {

namespace {
QString& homeOverride()
{
    static QString path;
    return path;
}
} // namespace

QString AppFolders::home()
{
    if (!homeOverride().isEmpty())
        return ensured(homeOverride());
    const QString fromEnv = qEnvironmentVariable("VARI_ZIDU_HOME");
    if (!fromEnv.isEmpty())
        return ensured(fromEnv);
    return ensured(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vari_zidu");
}

QString AppFolders::documents() { return ensured(home() + "/Documents"); }
QString AppFolders::library() { return ensured(home() + "/Library"); }
QString AppFolders::preferences() { return ensured(library() + "/Preferences"); }
QString AppFolders::caches() { return ensured(library() + "/Caches"); }
QString AppFolders::temporary() { return ensured(home() + "/tmp"); }

void AppFolders::setHome(const QString& path) { homeOverride() = QDir::cleanPath(path); }

QString AppFolders::ensured(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

} // namespace plat
