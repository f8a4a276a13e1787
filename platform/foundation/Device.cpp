#include "platform/foundation/Device.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/WholeFile.h"

#include <QFile>
#include <QUuid>

#include <mutex>

namespace plat {

QString Device::identifierForVendor()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const QString path = AppFolders::library() + QStringLiteral("/.identifierForVendor");
    QFile kept(path);
    if (kept.open(QIODevice::ReadOnly)) {
        const QUuid stored = QUuid::fromString(QString::fromLatin1(kept.readAll().trimmed()));
        if (!stored.isNull())
            return stored.toString(QUuid::WithoutBraces).toUpper();
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!writeWholeFile(path, made.toLatin1()))
        qCWarning(lcPlatform) << "the vendor identifier cannot be kept";
    return made;
}

} // namespace plat
