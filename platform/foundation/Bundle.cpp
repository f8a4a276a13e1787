/*
 * Looks up bundled files by path in Qt's resources and Info.plist values by key, the plist being
 * parsed once and kept.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Values.h"

#include <QFileInfo>

namespace plat {

QString Bundle::pathForResource(const QString& name, const QString& type)
{
    if (name.isEmpty() || name.contains(QStringLiteral("..")))
        return QString(QLatin1String(""));
    QString path = QStringLiteral(":/bundle/") + name;
    // The dot is added only when missing: "png" and ".png" both give "name.png".
    if (!type.isEmpty())
        path += (type.startsWith(u'.') ? QString() : QStringLiteral(".")) + type;
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? path : QString(QLatin1String(""));
}

QVariant Bundle::infoValue(const QString& key)
{
    // Filled on the first call, so a bad plist logs its warning just once.
    static const QVariantMap info = [] {
        bool ok = false;
        const QVariant value = PropertyList::read(QStringLiteral(":/bundle/Info.plist"), &ok);
        if (!ok || !isDictionary(value))
            qCWarning(lcPlatform) << "bundle has no readable Info.plist";
        return value.toMap();
    }();
    return valueForKey(info, key);
}

} // namespace plat
