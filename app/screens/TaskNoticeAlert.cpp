/*
 * Raises a task notice's alert at most once by combining the stored read mark with a set kept in
 * memory. The store decides whether the notice is unread; the set matters when the mark cannot be
 * written.
 */
#include "app/screens/TaskNoticeAlert.h"

#include "app/base/AppLog.h"
#include "services/SqliteDataManager.h"

#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"

#include <QSet>
#include <QString>

bool TaskNoticeAlert::raiseIfUnread(int code)
{
    SqliteDataManager& store = SqliteDataManager::sharedInstance();
    if (!store.isHasNewNoti(code))
        return false;
    const auto mark = store.notiMsgWithType(code);
    const QString note = mark ? plat::stringValue(mark->value(QStringLiteral("note"))) : QString();
    const QString id = mark ? plat::stringValue(mark->value(QStringLiteral("id"))) : QString();
    static QSet<QString>* const raised = new QSet<QString>;
    // Code 1002 with id 15 gives "1002/15", so equal ids under different codes stay apart.
    const QString key = QString::number(code) + QLatin1Char('/') + id;
    // On failure the notice stays unread in the store, and without the set each later call would
    // raise it again.
    if (!store.setNotiToMaxIdWith(code)) {
        qCWarning(lcApp, "notice %d cannot be marked read", code);
        if (raised->contains(key))
            return false;
    }
    raised->insert(key);
    // Any code other than kNewTask gets the finished title.
    plat::AlertView::show(code == kNewTask ? QStringLiteral("您有新任务") : QStringLiteral("任务完成"), note,
                          QStringLiteral("OK"));
    return true;
}
