#pragma once

#include <QVariantMap>

namespace plat {
class Application;
struct LocalNotification;
} // namespace plat

// What the app does with pushed notices: a received payload becomes the
// notice mark of its code (news, class dynamics, tasks) or, while the app is
// active, a group change for the contacts; a waiting notice later opens its
// screen or shows its alert (launchFromPushInfo). Main thread only.
class PushRouting {
public:
    // A remote notification delivered in the application's current state.
    static void didReceiveRemoteNotification(plat::Application* application, const QVariantMap& payload);
    // A local notification (the news notice) delivered to the app.
    static void didReceiveLocalNotification(plat::Application* application,
                                            const plat::LocalNotification& notification);
    // Shows what waits: the feed, the task list or the news history when
    // their notice is unread and the app was opened from a push, and the
    // new-task and task-finished alerts whenever theirs is unread. Each
    // notice it handles is marked read.
    static void launchFromPushInfo();

    // Whether the text is one of the notice codes kept as marks.
    static bool isNoticeCode(const QString& code);
};
