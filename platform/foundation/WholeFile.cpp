#include "platform/foundation/WholeFile.h"

#include "platform/foundation/FoundationLog.h"

#include <QSaveFile>

#include <unistd.h>

namespace plat {

bool writeWholeFile(const QString& path, const QByteArray& data, std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatform) << "cannot write" << path << file.errorString();
        return false;
    }
    if (permissions && !file.setPermissions(*permissions)) {
        qCWarning(lcPlatform) << "cannot restrict" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    // QSaveFile buffers what it is given and does not count a failure of the
    // final flush against the commit: a full disk would put an empty or cut
    // file in the old one's place and report success. So flush and sync here
    // and look at the outcome before committing.
    const bool written = file.write(data) == data.size() && file.flush() && ::fsync(file.handle()) == 0;
    if (!written) {
        qCWarning(lcPlatform) << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcPlatform) << "cannot replace" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace plat
