#pragma once

#include <QString>
#include <QVariant>

// The reply of the notice-count command: the outcome and the number of
// unread messages of each kind, each text as the service sent it (a missing
// key leaves its field empty).
struct NoticeNum {
    QString result;
    QString desc;
    QString homemsg_count;
    QString jobmsg_count;
    QString safemsg_count;
    QString notice_count;
    QString homework_count;
    QString score_count;
    QString remark_count;

    static NoticeNum fromDict(const QVariant& reply);
};

// A record with order fields, filled the same way.
struct textItemq {
    QString id;
    QString name;
    QString province_add;
    QString tel;
    QString order_status;
    QString order_des;

    static textItemq fromDict(const QVariant& entry);
};
