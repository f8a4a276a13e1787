/*
 * Builds the reward records from the entries of server replies. Each fromEntry pairs reply keys
 * with the members they fill and hands that table, the entry as a map and the record's name to
 * keyvaluefill::fill. A new field therefore needs both a member in the struct and a line in its
 * table; without the line it stays an empty text.
 */
#include "rewards/RewardRecords.h"

#include "services/KeyValueFill.h"

// An entry that is no object becomes an empty map, so there is nothing to fill from. The task list
// shows `taskName`, `awardNum` and the two action counts, passes `taskid` and `describe` on to the
// detail screen, and stores `beginDate`.
giftTaskItem giftTaskItem::fromEntry(const QVariant& entry)
{
    using T = giftTaskItem;
    return keyvaluefill::fill<T>(entry.toMap(),
                                 {{"endDate", &T::endDate},
                                  {"taskid", &T::taskid},
                                  {"awardType", &T::awardType},
                                  {"awardNum", &T::awardNum},
                                  {"awardName", &T::awardName},
                                  {"finish", &T::finish},
                                  {"describe", &T::describe},
                                  {"taskcode", &T::taskcode},
                                  {"taskorder", &T::taskorder},
                                  {"totalActionNum", &T::totalActionNum},
                                  {"finishActionNum", &T::finishActionNum},
                                  {"isAccepted", &T::isAccepted},
                                  {"isExchanged", &T::isExchanged},
                                  {"isGetOints", &T::isGetOints},
                                  {"beginDate", &T::beginDate},
                                  {"taskName", &T::taskName}},
                                 "giftTaskItem");
}

// The spelling differs from giftTaskItem: `taskCode`, `taskId` and `taskOrder` here, `taskcode`,
// `taskid` and `taskorder` there. Lines cannot be copied from one table to the other unchanged.
taskDetailItem taskDetailItem::fromEntry(const QVariant& entry)
{
    using T = taskDetailItem;
    return keyvaluefill::fill<T>(entry.toMap(),
                                 {{"taskCode", &T::taskCode},
                                  {"finish", &T::finish},
                                  {"taskId", &T::taskId},
                                  {"taskOrder", &T::taskOrder},
                                  {"times", &T::times},
                                  {"actionName", &T::actionName},
                                  {"userid", &T::userid},
                                  {"finishTimes", &T::finishTimes}},
                                 "taskDetailItem");
}

// RewardsClient calls this through a template as Item::fromEntry, so the name, the static call and
// the single QVariant argument have to stay the same in the records it lists.
ExchangeItem ExchangeItem::fromEntry(const QVariant& entry)
{
    using T = ExchangeItem;
    return keyvaluefill::fill<T>(entry.toMap(),
                                 {{"award_name", &T::award_name},
                                  {"id", &T::id},
                                  {"data_usage", &T::data_usage},
                                  {"exchange_time", &T::exchange_time},
                                  {"award_type", &T::award_type},
                                  {"exchange_date", &T::exchange_date}},
                                 "ExchangeItem");
}

LiuliangItem LiuliangItem::fromEntry(const QVariant& entry)
{
    using T = LiuliangItem;
    return keyvaluefill::fill<T>(
        entry.toMap(), {{"id", &T::id}, {"describe", &T::describe}, {"data", &T::data}, {"award_type", &T::award_type}},
        "LiuliangItem");
}

// The keys are the same three that RewardsClient::getGainLiuLiangTaskList returns as a plain list,
// where position and not name tells them apart.
gainLiuliangItem gainLiuliangItem::fromEntry(const QVariant& entry)
{
    using T = gainLiuliangItem;
    return keyvaluefill::fill<T>(
        entry.toMap(), {{"data_remaining", &T::data_remaining}, {"data_usage", &T::data_usage}, {"data", &T::data}},
        "gainLiuliangItem");
}
