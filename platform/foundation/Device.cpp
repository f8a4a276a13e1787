#include "platform/foundation/Device.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FoundationLog.h"

#include <QFile>
#include <QSaveFile>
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(made.toLatin1()) < 0 || !file.commit())
        qCWarning(lcPlatform) << "the vendor identifier cannot be kept:" << file.errorString();
    return made;
}

} // namespace plat
