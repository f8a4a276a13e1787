#pragma once

#include "platform/ui/ApplicationDelegate.h"

#include <QVariantMap>

#include <memory>

namespace plat {
class Window;
}

// The application's delegate: start-up into the login page, push-service
// registration, the device token, the chat connection following the life
// cycle, and on every activation the contact sync (while chat is signed in)
// and the three notice polls. Received notices go to PushRouting.
class vari_ziduAppDelegate : public plat::ApplicationDelegate {
public:
    // The push service's API key of the app.
    static constexpr char kPushApiKey[] = "Qm7xT2kR9vLp4Wc8Hn3Zb6Yd";

    vari_ziduAppDelegate();
    ~vari_ziduAppDelegate() override;

    // The options a start is launched with: with a push server configured, a
    // notice it kept while the app was not running is the one the app opens
    // from, as when the user taps it (waits at most `timeoutMs` for it).
    static QVariantMap launchOptionsFromPushServer(int timeoutMs);

    bool didFinishLaunchingWithOptions(plat::Application* application, const QVariantMap& launchOptions) override;
    void applicationWillResignActive(plat::Application* application) override;
    void applicationDidEnterBackground(plat::Application* application) override;
    void applicationWillEnterForeground(plat::Application* application) override;
    void applicationDidBecomeActive(plat::Application* application) override;
    void applicationWillTerminate(plat::Application* application) override;

    void didRegisterUserNotificationSettings(plat::Application* application,
                                             const plat::UserNotificationSettings& settings) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(plat::Application* application,
                                                          const QByteArray& deviceToken) override;
    void didFailToRegisterForRemoteNotificationsWithError(plat::Application* application,
                                                          const QString& error) override;
    void didReceiveRemoteNotification(plat::Application* application, const QVariantMap& userInfo) override;
    void didReceiveLocalNotification(plat::Application* application,
                                     const plat::LocalNotification& notification) override;

    plat::Window* window() const { return window_.get(); }

private:
    static void loadEmojiTables();

    std::unique_ptr<plat::Window> window_;
};
