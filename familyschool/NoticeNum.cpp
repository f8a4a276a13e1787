/*
 * Turns decoded service replies into plain text records; both fromDict() functions read every
 * field through textOf().
 */
#include "familyschool/NoticeNum.h"

#include "platform/foundation/Values.h"

namespace {

// Gives a null string for a missing key and for an explicit null, so a caller can tell an absent
// count from a sent "0". Other values become their text form.
QString textOf(const QVariant& dict, const char* key)
{
    const QVariant value = plat::valueForKey(dict, QString::fromLatin1(key));
    return plat::isNil(value) || plat::isNull(value) ? QString() : plat::description(value);
}

} // namespace

NoticeNum NoticeNum::fromDict(const QVariant& reply)
{
    NoticeNum n;
    n.result = textOf(reply, "result");
    n.desc = textOf(reply, "desc");
    n.homemsg_count = textOf(reply, "homemsg_count");
    n.jobmsg_count = textOf(reply, "jobmsg_count");
    n.safemsg_count = textOf(reply, "safemsg_count");
    n.notice_count = textOf(reply, "notice_count");
    n.homework_count = textOf(reply, "homework_count");
    n.score_count = textOf(reply, "score_count");
    n.remark_count = textOf(reply, "remark_count");
    return n;
}

textItemq textItemq::fromDict(const QVariant& entry)
{
    textItemq t;
    t.id = textOf(entry, "id");
    t.name = textOf(entry, "name");
    t.province_add = textOf(entry, "province_add");
    t.tel = textOf(entry, "tel");
    t.order_status = textOf(entry, "order_status");
    t.order_des = textOf(entry, "order_des");
    return t;
}
