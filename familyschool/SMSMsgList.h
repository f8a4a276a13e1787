#pragma once

#include "familyschool/SMSMsg.h"

#include <QList>
#include <QVariant>

// The reply of a box listing: `result` and `desc` as the reply gives them
// (the caller compares `result`, as text, with "1"), and one message per
// entry of `msglist` in reply order (none when it is absent or null).
struct SMSMsgList {
    QVariant result;
    QVariant desc;
    QList<SMSMsg> msgList;

    static SMSMsgList fromReply(const QVariant& reply);
    // `result` written as text is "1".
    bool succeeded() const;
};
