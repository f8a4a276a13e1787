/*
 * Packs a page of messages into a notification together with its requester and box, and unpacks it
 * only for the screen that asked.
 */
#include "familyschool/MessageNotifications.h"

#include "platform/foundation/NotificationCenter.h"

namespace {

const QString kRequester = QStringLiteral("requester");
const QString kBox = QStringLiteral("box");

} // namespace

void messagepages::post(const QObject* requester, int box, const QList<SMSMsg>& page)
{
    // The requester travels as a plain number that is only compared, so the notification never
    // reaches into the screen.
    plat::NotificationCenter::defaultCenter().postNotificationName(
        ListDataChangedNotification, QVariant::fromValue(page),
        {{kRequester, QVariant::fromValue(quintptr(requester))}, {kBox, box}});
}

std::optional<messagepages::Page> messagepages::pageFor(const plat::Notification& notification, const QObject* screen)
{
    if (notification.userInfo.value(kRequester).value<quintptr>() != quintptr(screen)
        || !notification.object.canConvert<QList<SMSMsg>>())
        return std::nullopt;
    return Page{notification.userInfo.value(kBox).toInt(), notification.object.value<QList<SMSMsg>>()};
}
