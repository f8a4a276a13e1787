#pragma once

#include <QString>
#include <QVariant>

// The records of the rewards replies. Every field is a text named as the
// reply key that fills it; counts and flags are read through their integer
// value, so a JSON number and a text of digits serve alike.

struct giftTaskItem {
    QString endDate;
    QString taskid;
    QString awardType;
    QString awardNum;
    QString awardName;
    QString finish;
    QString describe;
    QString taskcode;
    QString taskorder;
    QString totalActionNum;
    QString finishActionNum;
    QString isAccepted;
    QString isExchanged;
    QString isGetOints;
    QString beginDate;
    QString taskName;

    // One reply entry; keys that name no field are logged and skipped.
    static giftTaskItem fromEntry(const QVariant& entry);
};

struct taskDetailItem {
    QString taskCode;
    QString finish;
    QString taskId;
    QString taskOrder;
    QString times;
    QString actionName;
    QString userid;
    QString finishTimes;

    static taskDetailItem fromEntry(const QVariant& entry);
};

struct ExchangeItem {
    QString award_name;
    QString id;
    QString data_usage;
    QString exchange_time;
    QString award_type;
    QString exchange_date;

    static ExchangeItem fromEntry(const QVariant& entry);
};

struct LiuliangItem {
    QString id;
    QString describe;
    QString data;
    QString award_type;

    static LiuliangItem fromEntry(const QVariant& entry);
};

// The gift box's three values as a record; the gift box keeps them in
// fields of its own, so nothing makes one.
struct gainLiuliangItem {
    QString data_remaining;
    QString data_usage;
    QString data;

    static gainLiuliangItem fromEntry(const QVariant& entry);
};
