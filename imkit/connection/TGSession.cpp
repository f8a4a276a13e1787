#include "imkit/connection/TGSession.h"

#include "imkit/util/VYKitLog.h"
#include "platform/foundation/DateFormatter.h"

#include <cstdlib>

TGSession* TGSession::instance()
{
    static TGSession* session = new TGSession;
    return session;
}

qint32 TGSession::GetStandardTime() const
{
    return static_cast<qint32>(plat::now().toSecsSinceEpoch() + timeDifference_.load());
}

void TGSession::setTimeDifference(qint32 d)
{
    const qint32 kept = timeDifference_.load();
    const bool stored = std::llabs(static_cast<qint64>(d) - kept) > 10;
    if (stored)
        timeDifference_.store(d);
    VYKitLog(QStringLiteral("===== Time Difference: %1, Dispatch: %2").arg(timeDifference_.load()).arg(stored ? 1 : 0));
}
