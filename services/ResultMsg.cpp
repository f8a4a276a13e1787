/*
 * Picks the result code and text out of a reply, leaving both unconverted.
 */
#include "services/ResultMsg.h"

#include "platform/foundation/Values.h"

ResultMsg ResultMsg::fromDict(const QVariantMap& reply)
{
    return ResultMsg{plat::valueForKey(reply, QStringLiteral("result")),
                     plat::valueForKey(reply, QStringLiteral("desc"))};
}
