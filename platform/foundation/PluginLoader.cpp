/*
 * Picks a plugin path, loads the library and gives out its root object only when that object
 * answers to the requested interface id, which is what the header's typed cast then relies on.
 */
#include "platform/foundation/PluginLoader.h"

#include "platform/foundation/FoundationLog.h"

#include <QElapsedTimer>
#include <QPluginLoader>

namespace plat {

QObject* loadPluginRoot(const QString& what, const char* environmentVariable, const QString& builtPath,
                        const char* interfaceId)
{
    QString path = qEnvironmentVariable(environmentVariable);
    // A variable that is set but empty counts as unset.
    if (path.isEmpty())
        path = builtPath;
    QElapsedTimer clock;
    clock.start();
    // The library stays loaded after the loader goes, for the process.
    QPluginLoader loader(path);
    QObject* root = loader.instance();
    // A library can load well and still be another kind of plugin, so the warning below tells the
    // two failures apart.
    if (root && root->qt_metacast(interfaceId)) {
        qCInfo(lcPlatform).noquote() << what << "loaded from" << path << "in" << clock.elapsed() << "ms";
        return root;
    }
    qCWarning(lcPlatform).noquote() << what << "is not available:"
                                    << (root ? QStringLiteral("%1 is not such a plugin").arg(path)
                                             : loader.errorString());
    return nullptr;
}

} // namespace plat
