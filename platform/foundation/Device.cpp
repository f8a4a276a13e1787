/*
 * Hands out one identifier per library folder: the stored record is read and normalised, and when
 * it is missing or unreadable a fresh random UUID is written in its place. A damaged record is set
 * aside before the write, because both use the same path.
 */
#include "platform/foundation/Device.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/SetAside.h"
#include "platform/foundation/WholeFile.h"

#include <QFile>
#include <QUuid>

#include <mutex>

namespace plat {

QString Device::identifierForVendor()
{
    static std::mutex mutex;
    // Without the lock, two threads at first use could each make an identifier and return
    // different ones.
    std::lock_guard lock(mutex);
    const QString path = AppFolders::library() + QStringLiteral("/.identifierForVendor");
    QString aside;
    QFile kept(path);
    if (kept.open(QIODevice::ReadOnly)) {
        const QUuid stored = QUuid::fromString(QString::fromLatin1(kept.readAll().trimmed()));
        if (!stored.isNull())
            return stored.toString(QUuid::WithoutBraces).toUpper();
        kept.close();
        // The old record is kept beside the new one: an identifier the
        // servers know the device by is not thrown away unseen.
        aside = setAsideDamagedFile(path, QStringLiteral("unreadable vendor identifier"));
    }
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // A failed write still returns the new identifier, which then lasts only for this call.
    if (!writeWholeFile(path, made.toLatin1()))
        qCWarning(lcPlatform) << "the vendor identifier cannot be kept";
    if (!aside.isEmpty())
        qCWarning(lcPlatform).noquote() << "a new vendor identifier" << made << "replaces the unreadable one kept as"
                                        << aside;
    return made;
}

} // namespace plat
