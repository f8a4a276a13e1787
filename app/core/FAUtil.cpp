#include "FAUtil.h"

#include "TextBytes.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/foundation/Values.h"

#include <QSysInfo>

#include <atomic>

double FAUtil::systemVersion()
{
    // 0 means "not read yet"; a race only reads the same value twice.
    static std::atomic<double> kept{0};
    double version = kept.load(std::memory_order_relaxed);
    if (version == 0) {
        // The version text's leading number, as the platform reads it ("7.1.2" is 7.1).
        version = plat::doubleValue(QSysInfo::productVersion());
        kept.store(version, std::memory_order_relaxed);
    }
    return version;
}

QString FAUtil::md5ForString(const QString& text)
{
    if (text.isEmpty())
        return QString();
    return plat::Hex::encode(plat::Digest::md5(utf8UpToFirstZero(text)), plat::HexCase::Lower);
}
