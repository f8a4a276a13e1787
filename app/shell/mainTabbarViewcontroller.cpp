/*
 * Builds the tabs and ties application-wide notifications to actions on them. The constructor
 * installs the shell operations, syncs the contacts, wraps each root screen in a navigation
 * controller and registers three observers. viewDidLoad then takes over the window, adds the
 * observer for a lost chat sign-in, asks for the notice ids and handles a waiting push. Later work
 * arrives through the notification centre.
 */
#include "app/shell/mainTabbarViewcontroller.h"

#include "app/base/AppLog.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/screens/basenavigationViewController.h"
#include "app/shell/EditMyViewTableViewController.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/ShellOperations.h"
#include "familyschool/NewParentMainViewController.h"
#include "im/friendmainViewController.h"
#include "im/talkmainViewController.h"
#include "news/AppViewController.h"
#include "services/NewestGroupList.h"
#include "services/SpeHttpClicent.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

mainTabbarViewcontroller::mainTabbarViewcontroller()
{
    // Must come before saveContacts, which reaches the contact sync through the function installed
    // here.
    ShellOperations::install();
    globinfo::saveContacts();

    // The order here is the tab order, and loadmyview relies on it.
    const QList<plat::ViewController*> roots{
        new talkmainViewController(),
        new friendmainViewController(),
        new NewParentMainViewController(),
        SpeRefreshAndLoadViewController::create<AppViewController>(plat::TableViewStyle::Plain, true, false, false),
        new EditMyViewTableViewController(plat::TableViewStyle::Grouped),
    };
    QList<plat::ViewController*> tabs;
    for (plat::ViewController* root : roots)
        tabs << new basenavigationViewController(root);
    setViewControllers(tabs, true);

    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(this, UPDATE_CONTACTS_NEW_GROUP,
                       [this](const plat::Notification& notification) { updateNewGroup(notification); });
    center.addObserver(this, loadtomyview, [this](const plat::Notification&) { loadmyview(); });
    center.addObserver(this, UPDATE_CONTACTS, [this](const plat::Notification&) { updateMyContacts(); });
}

void mainTabbarViewcontroller::viewDidLoad()
{
    plat::TabBarController::viewDidLoad();
    if (plat::Window* window = plat::Window::keyWindow())
        window->setRootViewController(this);
    plat::NotificationCenter::defaultCenter().addObserver(this, KEY_RELOGIN_ACCOUNT_USED,
                                                          [this](const plat::Notification&) { loginOut(); });
    requestNoticeMaxIds();
    // Comes last, when the tabs exist and this controller has been made the root of the key
    // window, if there is one.
    globinfo::launchFromPushInfo();
}

// Stores the newest id of each notice type in the user defaults, under the type number as key. The
// callbacks do not capture the controller, so an answer that comes after its end touches no dead
// object.
void mainTabbarViewcontroller::requestNoticeMaxIds()
{
    SpeHttpClicent::sharedClient().getNotiAllTypeMsgMaxId(
        [](const QVariant& reply) {
            // Any result but 1 leaves the stored ids as they are and posts nothing.
            if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) != 1)
                return;
            const QVariant maxids = plat::valueForKey(reply, QStringLiteral("maxids"));
            plat::UserDefaults& defaults = plat::UserDefaults::standard();
            if (maxids.typeId() == QMetaType::QVariantMap) {
                const QVariantMap ids = maxids.toMap();
                for (auto it = ids.cbegin(); it != ids.cend(); ++it)
                    defaults.setObject(it.value(), QString::number(plat::intValue(it.key())));
            }
            // Posted after the ids are stored, so an observer that reads the defaults finds the
            // new values. It is also posted when maxids is not a map.
            plat::NotificationCenter::defaultCenter().postNotificationName(KEY_FORCE_UNREAD_NUM);
        },
        [](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcApp, "getmaxid failed: %s", qPrintable(error.description));
        });
}

// Shows the alert text found under aps in the payload, then fetches the group by the payload's id.
// The fetch does not wait for the alert to be closed, and its failures are only logged.
void mainTabbarViewcontroller::updateNewGroup(const plat::Notification& notification)
{
    const QVariant payload = notification.object;
    plat::AlertView::show(QStringLiteral("提示"),
                          plat::stringValue(plat::valueForKey(plat::valueForKey(payload, QStringLiteral("aps")),
                                                              QStringLiteral("alert"))),
                          QStringLiteral("确定"));
    NewestGroupList::fetchGroup(plat::stringValue(plat::valueForKey(payload, QStringLiteral("id"))),
                                [](const NewestGroupList::Answer& answer) {
                                    if (answer.kind == NewestGroupList::Answer::Failed)
                                        qCInfo(lcApp, "new group fetch failed: %s", qPrintable(answer.error));
                                    else if (answer.kind == NewestGroupList::Answer::Superseded)
                                        qCInfo(lcApp, "new group not stored: a newer group list was asked");
                                });
}

void mainTabbarViewcontroller::loadmyview()
{
    // Counted from zero over the roots in the constructor: 3 is AppViewController. A tab added or
    // moved before it changes this number.
    setSelectedIndex(3);
}

void mainTabbarViewcontroller::updateMyContacts()
{
    globinfo::saveContacts();
}

void mainTabbarViewcontroller::loginOut()
{
    // Set before the early return below, so each notice marks the user as signed out even if no
    // page is presented for it.
    LoginUserUtil::setSignedOut(true);
    // A second notice while the login page is already back changes nothing.
    if (presentedViewController())
        return;
    // The alert is raised from the presentation's callback, so that it appears over the login page
    // and not under it.
    presentViewController(new LoginPageViewController(), true, [] {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("当前登录状态失效，请您重新登录！"),
                              QStringLiteral("OK"));
    });
}
