/*
 * Turns incoming notices into marks in SqliteDataManager and later turns unread marks into screens
 * or alerts. A remote payload with a notice code is saved and announced; the group codes 2001,
 * 2002 and 2003 are not stored, only passed on to observers while the app is active.
 * launchFromPushInfo then asks the same store what is unread, so the two halves share no state of
 * their own and meet only through the store and user defaults.
 */
#include "app/shell/PushRouting.h"

#include "app/base/AppLog.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "app/screens/PushOpenedScreen.h"
#include "app/screens/SpeRefreshAndLoadViewController.h"
#include "app/screens/TaskNoticeAlert.h"
#include "feed/dongtaiTableViewController.h"
#include "news/TNewsViewController.h"
#include "rewards/MyTaskViewController.h"
#include "services/SqliteDataManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/push/BPush.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

// The store is queried with these numbers, while payloads are matched against the text codes in
// isNoticeCode, so the two sets must be changed together.
constexpr int kClassDynamics = 1001;
constexpr int kMyTasks = 1004;
constexpr int kNews = 1011;

// Opens the screen in its own stack over the window's root.
void present(plat::ViewController* screen)
{
    auto* stack = new plat::NavigationController(screen);
    stack->setModalTransitionStyle(plat::ViewController::ModalTransitionStyle::CrossDissolve);
    plat::Window* window = plat::Window::keyWindow();
    plat::ViewController* root = window ? window->rootViewController() : nullptr;
    // Nothing has taken over the new stack at this point, so it is deleted here instead of being
    // presented.
    if (!root) {
        qCInfo(lcApp, "no window to open the pushed notice in");
        delete stack;
        return;
    }
    root->presentViewController(stack, true);
}

} // namespace

bool PushRouting::isNoticeCode(const QString& code)
{
    static const QStringList codes{QStringLiteral("1011"), QStringLiteral("1001"), QStringLiteral("1002"),
                                   QStringLiteral("1003"), QStringLiteral("1004")};
    return codes.contains(code);
}

void PushRouting::didReceiveRemoteNotification(plat::Application* application, const QVariantMap& payload)
{
    const QVariant rawCode = payload.value(QStringLiteral("code"));
    // A nil code becomes the empty text, which matches no known code: the payload is then only
    // logged, whatever the application state.
    const QString code = plat::isNil(rawCode) ? QString() : plat::stringValue(rawCode);
    const bool active = application->applicationState() == plat::Application::State::Active;
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();

    if (isNoticeCode(code)) {
        if (!active)
            plat::UserDefaults::standard().setObject(QStringLiteral("1"), KEY_LAUNCH_FROM_PUSH);
        BPush::handleNotification(payload);
        QVariantMap mark;
        mark.insert(QStringLiteral("code"), code);
        // A key that the payload lacks still enters the mark, with an invalid QVariant as its
        // value.
        for (const QString& key :
             {QStringLiteral("note"), QStringLiteral("id"), QStringLiteral("extension1"), QStringLiteral("extension2")})
            mark.insert(key, payload.value(key));
        SqliteDataManager& store = SqliteDataManager::sharedInstance();
        // Must come before both the post and the isHasNewNoti query below, since observers and the
        // query look at what is stored.
        store.saveNewNoti(mark);
        center.postNotificationName(KEY_FORCE_UNREAD_NUM);
        // Asks the store and not the code just received, so a 1001 push also raises the local
        // notice while an earlier news mark is still unread.
        if (store.isHasNewNoti(kNews)) {
            plat::LocalNotification notice;
            notice.alertAction = QStringLiteral("查看");
            notice.userInfo = payload;
            application->presentLocalNotificationNow(notice);
        }
        return;
    }

    // Group changes leave no mark behind, so one that arrives while the app is not active is
    // dropped and not replayed later.
    if (!active) {
        qCInfo(lcApp, "push with code %s ignored while the app is not active", qPrintable(code));
        return;
    }
    if (code == QLatin1String("2001"))
        center.postNotificationName(UPDATE_CONTACTS_NEW_GROUP, payload);
    else if (code == QLatin1String("2002") || code == QLatin1String("2003"))
        center.postNotificationName(GROUP_DISSOLVE_IDENTIFIER, payload);
    else
        qCInfo(lcApp, "push with unknown code %s ignored", qPrintable(code));
}

void PushRouting::didReceiveLocalNotification(plat::Application* application,
                                              const plat::LocalNotification& notification)
{
    if (!SqliteDataManager::sharedInstance().isHasNewNoti(kNews))
        return;
    // The same key names both the stored flag and the notification; the flag is set first so that
    // an observer reading it during the post finds it.
    plat::UserDefaults::standard().setObject(QStringLiteral("1"), KEY_NEWS_LOCAL_NOTIFICATION);
    application->cancelLocalNotification(notification);
    plat::NotificationCenter::defaultCenter().postNotificationName(KEY_NEWS_LOCAL_NOTIFICATION);
}

void PushRouting::launchFromPushInfo()
{
    SqliteDataManager& store = SqliteDataManager::sharedInstance();

    // The push flags are consulted only once the store reports an unread mark, and a notice held
    // back here keeps its mark for a later call.
    if (store.isHasNewNoti(kClassDynamics) && PushOpenedScreen::flagsSet()) {
        // Marked as read before the screen is built, so another call does not open the feed again
        // for the same mark.
        store.setNotiToMaxIdWith(kClassDynamics);
        auto* feed = new dongtaiTableViewController();
        feed->setUserimid(LoginUserUtil::userId());
        feed->setMyType(QStringLiteral("0"));
        feed->setHidesBottomBarWhenPushed(true);
        feed->setRestorationIdentifier(QStringLiteral("RootController"));
        present(feed);
    }

    TaskNoticeAlert::raiseIfUnread(TaskNoticeAlert::kNewTask);
    TaskNoticeAlert::raiseIfUnread(TaskNoticeAlert::kTaskFinished);

    if (store.isHasNewNoti(kMyTasks) && PushOpenedScreen::flagsSet()) {
        store.setNotiToMaxIdWith(kMyTasks);
        auto* tasks = new MyTaskViewController();
        tasks->setHidesBottomBarWhenPushed(true);
        present(tasks);
    }

    if (store.isHasNewNoti(kNews) && PushOpenedScreen::flagsSet()) {
        store.setNotiToMaxIdWith(kNews);
        auto* news = SpeRefreshAndLoadViewController::create<TNewsViewController>(plat::TableViewStyle::Plain, true,
                                                                                  true, false);
        news->setHidesBottomBarWhenPushed(true);
        present(news);
    }
}
