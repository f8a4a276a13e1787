#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace plat {

class Application;

// A notice the app schedules for itself (shown at its fire date) or
// presents at once.
struct LocalNotification {
    QDateTime fireDate;
    QString alertBody;
    QString alertAction;
    QString soundName;
    int applicationIconBadgeNumber = 0;
    QVariantMap userInfo;
    // Given when the notification is scheduled or presented.
    quint64 identifier = 0;
};

// What the app asks to show for notices: badge, sound, alert.
struct UserNotificationSettings {
    enum Type { None = 0, Badge = 1, Sound = 2, Alert = 4 };
    int types = None;
};

// The application's delegate: start-up, life cycle and notifications. Every
// callback runs on the main thread; all but the launch have empty defaults.
class ApplicationDelegate {
public:
    // A delegate that goes first leaves the application without one, so no
    // later step of the life cycle calls into it.
    virtual ~ApplicationDelegate();

    virtual bool didFinishLaunchingWithOptions(Application* application, const QVariantMap& launchOptions) = 0;
    virtual void applicationWillResignActive(Application* application) {}
    virtual void applicationDidEnterBackground(Application* application) {}
    virtual void applicationWillEnterForeground(Application* application) {}
    virtual void applicationDidBecomeActive(Application* application) {}
    virtual void applicationWillTerminate(Application* application) {}

    virtual void didRegisterUserNotificationSettings(Application* application, const UserNotificationSettings& settings)
    {
    }
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(Application* application,
                                                                  const QByteArray& deviceToken)
    {
    }
    virtual void didFailToRegisterForRemoteNotificationsWithError(Application* application, const QString& error) {}
    virtual void didReceiveRemoteNotification(Application* application, const QVariantMap& userInfo) {}
    virtual void didReceiveLocalNotification(Application* application, const LocalNotification& notification) {}
};

} // namespace plat
