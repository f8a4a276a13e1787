#pragma once

#include "familyschool/SMSMsg.h"

#include <QList>
#include <QObject>

#include <optional>

namespace plat {
struct Notification;
}

// Notifications between the messages-tab list, the search, the detail and
// the compose screen.

// A page of a box listing arrived; object: the list of SMSMsg. It names the
// screen that asked for it (and the box), so that each screen takes only its
// own pages: see messagepages.
inline constexpr char ListDataChangedNotification[] = "ListDataChangedNotification";
// The message a detail screen is about to show; object: the SMSMsg.
inline constexpr char SMSDetailNotification[] = "SMSDetailNotification";
// A reply or forward of a message begins; object: the SMSMsg.
inline constexpr char SMSReplyNotification[] = "SMSReplyNotification";
inline constexpr char SMSForwardNotification[] = "SMSForwardNotification";

namespace messagepages {

// Posts ListDataChangedNotification with a page asked for by `requester`
// for its box `box`.
void post(const QObject* requester, int box, const QList<SMSMsg>& page);

struct Page {
    int box = 0;
    QList<SMSMsg> messages;
};
// The page a notification carries when `screen` asked for it; none for a
// page another screen asked for.
std::optional<Page> pageFor(const plat::Notification& notification, const QObject* screen);

} // namespace messagepages
