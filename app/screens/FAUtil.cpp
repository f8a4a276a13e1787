#include "app/screens/FAUtil.h"

#include "app/base/FontSizeUtil.h"
#include "app/base/TextBytes.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/foundation/Values.h"
#include "platform/ui/TextView.h"

#include <QSysInfo>

#include <atomic>
#include <cmath>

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

int FAUtil::contentHeightOfTextView(const plat::TextView* textView)
{
    if (!textView)
        return 0;
    // The kit's text views have no content insets of their own; only the
    // text container's 8 points on either side are taken off the width.
    const qreal width = textView->width() - 16;
    qreal height = 16;
    for (const QString& line : textView->text().split(QLatin1Char('\n')))
        height += FontSizeUtil::boundingSize(line, textView->font(), width, false).height();
    return int(std::round(height));
}
