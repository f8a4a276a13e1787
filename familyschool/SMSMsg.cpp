/*
 * Builds one message value from one entry of a listing reply, reading each field as text.
 */
#include "SMSMsg.h"

#include "platform/foundation/Values.h"

SMSMsg SMSMsg::fromDictionary(const QVariantMap& entry)
{
    auto text = [&entry](const char* key) { return plat::stringValue(plat::valueForKey(entry, QLatin1String(key))); };
    SMSMsg msg;
    msg.msg_id = text("msg_id");
    msg.content = text("content");
    msg.timestamp = text("timestamp");
    msg.sendername = text("sendername");
    msg.senderid = text("sendUserId");
    msg.msg_type = text("msg_type");
    msg.student_id = text("student_id");
    msg.receiver = text("receiver");
    msg.cnt = text("cnt");
    // Not the id handed on when a message is favoured; that one is `senderid`.
    msg.senderidd = text("senderid");
    msg.receviceid = text("receviceid");
    msg.weburl = text("weburl");
    return msg;
}
