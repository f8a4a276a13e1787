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

    // Points the push service at the configured push server (the executable
    // does, before the launch). A notice the server kept while the app was
    // not running then opens as a launch from it would, as when the user
    // taps it, once it arrives shortly after the window is up.
    static void usePushServer();
    // How long after the launch a notice kept while away still counts as
    // the one the app was launched from.
    static constexpr int kKeptNoticeWindowMs = 3000;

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
    // What a launch from a notice does beyond handing it to the receive routing.
    static void launchFromNotice(const QVariantMap& payload);
    static void openKeptNotice(const QVariantMap& payload);

    std::unique_ptr<plat::Window> window_;
};
