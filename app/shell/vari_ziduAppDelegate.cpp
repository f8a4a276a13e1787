#include "app/shell/vari_ziduAppDelegate.h"

#include "app/base/AppLog.h"
#include "app/base/FontSizeUtil.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NSDictionary_Log.h"
#include "app/base/NotificationKeys.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/shell/ContactSync.h"
#include "app/shell/GuideViewController.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/NoticePolls.h"
#include "app/shell/PushRouting.h"
#include "app/shell/ShellOperations.h"
#include "emoji/EmojiManager.h"
#include "emoji/EmojiShifterUtil.h"
#include "emoji/EmojiTable.h"
#include "emoji/InputContentInChatViewManger.h"
#include "im/IMServerManager.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/push/BPush.h"
#include "platform/push/PushService.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QUrl>

namespace {

// Whether the chat connection may follow the life cycle: not after the user
// signed out, when the stored login belongs to the account that left.
bool mayResumeChat()
{
    return !LoginUserUtil::isSignedOut();
}

} // namespace

vari_ziduAppDelegate::vari_ziduAppDelegate() = default;
void vari_ziduAppDelegate::usePushServer()
{
    plat::PushService::shared().setServerAddress(QUrl(ServerConstants::pushURL()));
}

vari_ziduAppDelegate::~vari_ziduAppDelegate() = default;

bool vari_ziduAppDelegate::didFinishLaunchingWithOptions(plat::Application* application,
                                                         const QVariantMap& launchOptions)
{
    NSDictionary_Log::install();
    ShellOperations::install();
    FontSizeUtil::setEmojiCodeLookup([](const QString& code) { return !EmojiShifterUtil::getOrginal(code).isNull(); });

    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // Both flags belong to one launch: left at "1" by an earlier one, they
    // would send later screens down the path of a notice nobody opened.
    defaults.setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH);
    defaults.setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);

    plat::UserNotificationSettings settings;
    settings.types = plat::UserNotificationSettings::Badge | plat::UserNotificationSettings::Sound
                     | plat::UserNotificationSettings::Alert;
    application->registerUserNotificationSettings(settings);

    const QVariantMap payload = launchOptions.value(plat::Application::LaunchOptionsRemoteNotificationKey).toMap();
    BPush::registerChannel({}, QString::fromLatin1(kPushApiKey), 1, {}, {}, {}, true);

    launchFromNotice(payload);

    application->setApplicationIconBadgeNumber(0);
    if (plat::isNil(defaults.objectForKey(KEY_ALLOW_SOUND_MESSAGECOMING)))
        defaults.setObject(QStringLiteral("1"), KEY_ALLOW_SOUND_MESSAGECOMING);

    loadEmojiTables();

    window_ = std::make_unique<plat::Window>();
    window_->setBackgroundColor(QColor(255, 255, 255));
    window_->makeKeyAndVisible();
    auto* navigation = new plat::NavigationController(new LoginPageViewController());
    window_->setRootViewController(navigation);
    if (GuideViewController::needShowYinDao())
        navigation->presentViewController(new GuideViewController(), false, [] {});
    // A notice the push server kept while the app was not running comes
    // over the network after the window is up: nothing waits for it.
    plat::PushService::shared().takeLaunchNotification(kKeptNoticeWindowMs, &vari_ziduAppDelegate::openKeptNotice);
    return true;
}

void vari_ziduAppDelegate::launchFromNotice(const QVariantMap& payload)
{
    // At launch only a code sent as text counts.
    const QVariant code = payload.value(QStringLiteral("code"));
    if (code.typeId() == QMetaType::QString && PushRouting::isNoticeCode(code.toString())) {
        BPush::handleNotification(payload);
        plat::UserDefaults& defaults = plat::UserDefaults::standard();
        defaults.setObject(QStringLiteral("1"), KEY_LAUNCH_FROM_PUSH);
        defaults.setObject(QStringLiteral("1"), KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);
    }
}

// The notice the app was started from, learnt after the launch: the flags as
// a launch from it sets them, then the routing hears of it as of a notice the
// user opened, which stores its mark and lets a waiting screen open it.
void vari_ziduAppDelegate::openKeptNotice(const QVariantMap& payload)
{
    launchFromNotice(payload);
    plat::Application::sharedApplication()->openRemoteNotification(payload);
}

void vari_ziduAppDelegate::loadEmojiTables()
{
    InputContentInChatViewManger& emoji = InputContentInChatViewManger::sharedInstance();
    emoji.setGlobal_TopicEmoji(EmojiTable::fromBundle(QStringLiteral("EmotionImage")));
    emoji.setGlobal_WebEmoji(EmojiTable::fromBundle(QStringLiteral("webEmoji")));
    // The face table too, so no face keyboard waits for the bundle later.
    EmojiManager::sharedInstance();
}

void vari_ziduAppDelegate::didRegisterUserNotificationSettings(plat::Application* application,
                                                               const plat::UserNotificationSettings&)
{
    application->registerForRemoteNotifications();
}

void vari_ziduAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(plat::Application* application,
                                                                            const QByteArray& deviceToken)
{
    BPush::registerDeviceToken(deviceToken);
    BPush::bindChannelWithCompleteHandler([](const QVariant& result, const QVariant& error) {
        if (!plat::isNil(error))
            qCInfo(lcApp, "push channel binding failed: %s", qPrintable(plat::description(error)));
        if (plat::isNil(result))
            return;
        BPush::setTag(QStringLiteral("Mytag"), [](const QVariant& tagResult, const QVariant&) {
            qCInfo(lcApp, "push tag set: %s", qPrintable(plat::description(tagResult)));
        });
    });
    plat::UserDefaults::standard().setObject(QString::fromLatin1(deviceToken.toHex()), KEY_PUSH_DEVICE_TOKEN);
    application->setApplicationIconBadgeNumber(0);
}

void vari_ziduAppDelegate::didFailToRegisterForRemoteNotificationsWithError(plat::Application* application,
                                                                            const QString& error)
{
    application->setApplicationIconBadgeNumber(0);
    plat::UserDefaults::standard().setObject(QString(""), KEY_PUSH_DEVICE_TOKEN);
    qCInfo(lcApp, "remote notification registration failed: %s", qPrintable(error));
}

void vari_ziduAppDelegate::didReceiveRemoteNotification(plat::Application* application, const QVariantMap& userInfo)
{
    PushRouting::didReceiveRemoteNotification(application, userInfo);
}

void vari_ziduAppDelegate::didReceiveLocalNotification(plat::Application* application,
                                                       const plat::LocalNotification& notification)
{
    PushRouting::didReceiveLocalNotification(application, notification);
}

void vari_ziduAppDelegate::applicationWillResignActive(plat::Application*)
{
    IMServerManager::sharedInstance().logoutFromIMServer();
}

void vari_ziduAppDelegate::applicationDidEnterBackground(plat::Application*)
{
    IMServerManager::sharedInstance().logoutFromIMServer();
}

void vari_ziduAppDelegate::applicationWillEnterForeground(plat::Application*)
{
    if (mayResumeChat())
        IMServerManager::sharedInstance().loginIM();
}

void vari_ziduAppDelegate::applicationDidBecomeActive(plat::Application* application)
{
    // Nothing here shows on the first screen: at launch it waits until that
    // screen is painted, and is left to the next activation when the app
    // resigned meanwhile.
    plat::Window::afterFirstPaint([application] {
        if (application->applicationState() != plat::Application::State::Active)
            return;
        // Chat was signed out when the app resigned: when it had been signed
        // in, the contact sync refreshes the groups and signs it in again.
        if (mayResumeChat() && IMServerManager::sharedInstance().wasImLogined())
            ContactSync::saveContacts();
        NoticePolls::run();
    });
    application->setApplicationIconBadgeNumber(0);
}

void vari_ziduAppDelegate::applicationWillTerminate(plat::Application*)
{
    IMServerManager::sharedInstance().logoutFromIMServer();
}
