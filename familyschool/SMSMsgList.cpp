/*
 * Turns a parsed listing reply into a status and its messages.
 */
#include "SMSMsgList.h"

#include "platform/foundation/Values.h"

SMSMsgList SMSMsgList::fromReply(const QVariant& reply)
{
    SMSMsgList list;
    list.result = plat::valueForKey(reply, QStringLiteral("result"));
    list.desc = plat::valueForKey(reply, QStringLiteral("desc"));
    const QVariant entries = plat::valueForKey(reply, QStringLiteral("msglist"));
    // An absent or null `msglist` is no array and leaves the list empty.
    if (plat::isArray(entries)) {
        for (const QVariant& entry : entries.toList()) {
            // Other entries are skipped, so the list can be shorter than `msglist`.
            if (plat::isDictionary(entry))
                list.msgList.append(SMSMsg::fromDictionary(entry.toMap()));
        }
    }
    return list;
}

bool SMSMsgList::succeeded() const
{
    return plat::description(result) == QLatin1String("1");
}
