/*
 * Sends three list requests and puts each reply through one shared handler, with a Poll record
 * supplying the keys, date format and notice code that differ between them. The handler looks only
 * at the first item of the list and compares its date with the one kept in user defaults. When
 * that item counts as newer, the mark is saved, the change is announced and the date is stored for
 * the next run to compare against.
 */
#include "app/shell/NoticePolls.h"

#include "app/base/AppLog.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NSDate_stringCompare.h"
#include "app/base/NotificationKeys.h"
#include "services/SpeHttpClicent.h"
#include "services/SqliteDataManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"

namespace {

struct Poll {
    QString listKey;    // the reply's list
    QString dateKey;    // the date text of its first item
    QString dateFormat; // how that text reads
    QString storedKey;  // user-defaults key of the newest date seen
    QString code;       // notice code of the mark
    QString note;
};

const Poll kNewsPoll{QStringLiteral("list"),      QStringLiteral("create_date"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
                     KEY_NEWS_LATEST_UPDATE_TIME, QStringLiteral("1011"),        QStringLiteral("新闻资讯")};
const Poll kDynamicsPoll{
    QStringLiteral("dynamicList"),        QStringLiteral("update_time"), QStringLiteral("yyyy-MM-dd HH:mm:ss"),
    KEY_CLASSDYNAMIC_LASTEST_UPDATE_TIME, QStringLiteral("1001"),        QStringLiteral("班级动态")};
const Poll kTasksPoll{QStringLiteral("msglist"),      QStringLiteral("beginDate"), QStringLiteral("yyyy-MM-dd"),
                      KEY_MYTASK_LASTEST_UPDATE_TIME, QStringLiteral("1004"),      QStringLiteral("班级动态")};

void handle(const Poll& poll, const QVariant& reply)
{
    // A reply without the list, with another type in its place or with an empty list ends here,
    // leaving the mark and the stored date as they were.
    const QVariant list = plat::valueForKey(reply, poll.listKey);
    if (list.typeId() != QMetaType::QVariantList || list.toList().isEmpty())
        return;
    const QVariant date = plat::valueForKey(list.toList().first(), poll.dateKey);
    // A missing or non-text date is no date: nothing is newer.
    if (date.typeId() != QMetaType::QString)
        return;
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    const QString stored = defaults.stringForKey(poll.storedKey);
    if (!NSDate_stringCompare::dateWithDate(date.toString(), stored, poll.dateFormat))
        return;
    // Saved before the post below, so that an observer that reads the store on
    // KEY_FORCE_UNREAD_NUM already finds the mark.
    SqliteDataManager::sharedInstance().saveNewNoti({{QStringLiteral("code"), poll.code},
                                                     {QStringLiteral("id"), QStringLiteral("0")},
                                                     {QStringLiteral("note"), poll.note},
                                                     {QStringLiteral("extension1"), QStringLiteral("extension1")},
                                                     {QStringLiteral("extension2"), QStringLiteral("extension2")}});
    plat::NotificationCenter::defaultCenter().postNotificationName(KEY_FORCE_UNREAD_NUM);
    // Kept as the server's own text, since the next run hands it back to the comparison together
    // with the same format.
    defaults.setObject(date.toString(), poll.storedKey);
}

SpeHttpClicent::SuccessBlock handlerOf(const Poll& poll)
{
    // Captures the record by value, so the block does not depend on the caller's reference when
    // the reply arrives later.
    return [poll](const QVariant& reply) { handle(poll, reply); };
}

SpeHttpClicent::FailedBlock loggerOf(const Poll& poll)
{
    return [poll](const QVariant&, const plat::HttpError& error) {
        qCInfo(lcApp, "notice poll %s failed: %s", qPrintable(poll.code), qPrintable(error.description));
    };
}

} // namespace

void NoticePolls::run()
{
    SpeHttpClicent& client = SpeHttpClicent::sharedClient();
    client.getPushHistoryListMsgId(QStringLiteral("0"), 1, handlerOf(kNewsPoll), loggerOf(kNewsPoll));
    client.getDynamicListMsgid(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"),
                               LoginUserUtil::userId(), handlerOf(kDynamicsPoll), loggerOf(kDynamicsPoll));
    client.get_user_task_list(handlerOf(kTasksPoll), loggerOf(kTasksPoll));
}
