/*
 * Plays the life cycle of a phone app on top of a Qt application and passes its events to one
 * delegate. Qt's state changes drive a small state machine (inactive, active, background), whose
 * steps each accept only one starting state. Notifications go straight to the delegate when the
 * user is at the window; otherwise they may become desktop banners, kept in tables by number until
 * a click or the user's return. Scheduling, token requests and window events finish through zero
 * or timed single shots, so they need a running event loop.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DesktopOpener.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/foundation/WholeFile.h"
#include "platform/ui/DesktopNotices.h"
#include "platform/ui/Font.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/Window.h"
#include "platform/ui/Workspaces.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace plat {

namespace {
// One pointer for the process: init() sets it for the first Application made, and the destructor
// clears it only if it points to the object being destroyed.
Application*& instanceRef()
{
    static Application* app = nullptr;
    return app;
}
// Has to stay a multiple of 4, because installToken() fills the bytes as 32-bit numbers.
constexpr int kDeviceTokenSize = 32;
} // namespace

Application::Application(int& argc, char** argv)
{
    // Must come before init(), which connects to qApp. A QApplication made by someone else is used
    // and not owned.
    if (!QApplication::instance())
        ownedApp_ = std::make_unique<QApplication>(argc, argv);
    init();
}

Application::Application()
{
    // Makes no QApplication, so one must exist already; sharedApplication() checks that before it
    // uses this constructor.
    init();
}

void Application::init()
{
    if (instanceRef())
        qCWarning(lcUi) << "a second Application was made; the first one stays the shared one";
    else
        instanceRef() = this;
    Font::installApplicationFont();
    installChineseTranslations();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &Application::followQtState);
    connect(&DesktopNotices::shared(), &DesktopNotices::clicked, this, &Application::openClickedNotice);
}

void Application::installChineseTranslations()
{
    // The app speaks Chinese; Qt's own dialogs (the picture chooser) should
    // too. Qt's translations of itself come from Debian's
    // qt6-translations-l10n; without them the dialogs stay in English.
    static bool installed = false;
    if (installed)
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = true;
    } else {
        qCInfo(lcUi) << "Qt's Chinese translations are not installed; its dialogs speak English";
        // The flag stays false here, so the next Application made tries to load the translations
        // again.
        delete translator;
    }
}

ApplicationDelegate::~ApplicationDelegate()
{
    Application* app = instanceRef();
    // A delegate that dies first takes itself out, so the shared application does not call into a
    // destroyed object.
    if (app && app->delegate_ == this)
        app->delegate_ = nullptr;
}

Application::~Application()
{
    if (instanceRef() == this)
        instanceRef() = nullptr;
}

Application* Application::sharedApplication()
{
    // Made on first use and owned by the QApplication through its parent. Without a QApplication
    // and without an earlier Application the answer is null.
    if (!instanceRef() && QApplication::instance()) {
        auto* app = new Application();
        app->setParent(QApplication::instance());
    }
    return instanceRef();
}

int Application::run(ApplicationDelegate* delegate, const QVariantMap& launchOptions)
{
    launch(delegate, launchOptions);
    // Connected after the launch, so the background and terminate steps run when the event loop is
    // about to quit. The answer of launch() does not stop the loop from starting.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Application::terminate);
    return QApplication::exec();
}

// Works once per object. The delegate hears of the launch first, then of the notice that started
// the app, and only then that the app is active. Its answer is handed back but does not change
// these steps.
bool Application::launch(ApplicationDelegate* delegate, const QVariantMap& launchOptions)
{
    if (launched_) {
        qCWarning(lcUi) << "the application was launched already";
        return false;
    }
    launched_ = true;
    delegate_ = delegate;
    state_ = State::Inactive;
    const bool answer = delegate_ ? delegate_->didFinishLaunchingWithOptions(this, launchOptions) : true;
    // Started by a notice: the phone hands it to the receive handler as well,
    // after the launch and while the app is not yet active.
    const QVariant notice = launchOptions.value(QString::fromLatin1(LaunchOptionsRemoteNotificationKey));
    if (delegate_ && notice.typeId() == QMetaType::QVariantMap)
        delegate_->didReceiveRemoteNotification(this, notice.toMap());
    simulateBecomeActive();
    return answer;
}

void Application::setState(State state)
{
    if (state_ == state)
        return;
    // Stored before the signal, so listeners that ask for the state get the new one.
    state_ = state;
    emit applicationStateChanged(state);
}

void Application::setApplicationIconBadgeNumber(int number)
{
    // Negative numbers count as 0, so -3 clears the badge.
    number = std::max(0, number);
    if (badge_ == number)
        return;
    badge_ = number;
    emit applicationIconBadgeNumberChanged(number);
}

Window* Application::keyWindow() const
{
    return Window::keyWindow();
}

// Any state but active counts as away. In the active state the user is away if the key window is
// hidden or minimised, or if the focus is not in that window or in one opened over it.
bool Application::isUserAway() const
{
    if (state_ != State::Active)
        return true;
    const Window* window = keyWindow();
    // With no key window there is nothing to come back to, so an active app counts as attended and
    // notices go straight to the delegate.
    if (!window)
        return false;
    if (!window->isVisible() || window->isMinimized())
        return true;
    // In front when the window with the focus is the key window or one of
    // its own (a dialog opened over it).
    for (const QWindow* focus = QGuiApplication::focusWindow(); focus; focus = focus->transientParent()) {
        if (focus == window->windowHandle())
            return false;
    }
    // Also reached when no window of this app has the focus, since the loop then has no start.
    return true;
}

// From active to inactive only. As in the other steps, the state changes before the delegate is
// told, and a call from any other state does nothing.
void Application::simulateResignActive()
{
    if (state_ != State::Active || terminated_)
        return;
    setState(State::Inactive);
    if (delegate_)
        delegate_->applicationWillResignActive(this);
}

void Application::simulateEnterBackground()
{
    if (state_ != State::Inactive || !launched_ || terminated_)
        return;
    setState(State::Background);
    if (delegate_)
        delegate_->applicationDidEnterBackground(this);
    // Observers hear of it after the delegate has finished its own work.
    NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(DidEnterBackgroundNotification));
}

void Application::simulateEnterForeground()
{
    if (state_ != State::Background || terminated_)
        return;
    // Coming from the background ends in inactive; simulateBecomeActive() is a separate step,
    // which leaves room to deliver an opened notice in between.
    setState(State::Inactive);
    if (delegate_)
        delegate_->applicationWillEnterForeground(this);
    NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(WillEnterForegroundNotification));
}

void Application::simulateBecomeActive()
{
    if (state_ != State::Inactive || !launched_ || terminated_)
        return;
    setState(State::Active);
    if (delegate_)
        delegate_->applicationDidBecomeActive(this);
}

void Application::moveToBackground()
{
    // The background can only be entered from inactive, so an active app has to resign first. If
    // it is inactive already, this call does nothing.
    simulateResignActive();
    simulateEnterBackground();
}

void Application::returnToForeground()
{
    simulateEnterForeground();
    simulateBecomeActive();
    // Has to be last: deliverHeldPushes() gives up while the state is anything but active.
    deliverHeldPushes();
}

void Application::terminate()
{
    if (!launched_ || terminated_)
        return;
    // Must run before terminated_ is set, because both background steps refuse to act once it is.
    moveToBackground();
    terminated_ = true;
    if (delegate_)
        delegate_->applicationWillTerminate(this);
}

void Application::followQtState(Qt::ApplicationState state)
{
    // Qt reports states before the launch too; launch() makes the first move to active itself.
    if (!launched_)
        return;
    switch (state) {
    case Qt::ApplicationActive:
        returnToForeground();
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        moveToBackground();
        break;
    case Qt::ApplicationInactive:
        break; // another window took the focus; the phone is still shown
    }
}

// There are three outcomes. A push without text, without permission for alerts or with the user
// present goes to the delegate at once. With the user away and the app in the background it gets a
// banner and also goes to the delegate now. With the user away but the app still active it gets a
// banner and is held.
void Application::receiveRemoteNotification(const QVariantMap& payload)
{
    // The alert may be plain text or a map with a body: both {"aps": {"alert": "Hi"}} and {"aps":
    // {"alert": {"body": "Hi"}}} give "Hi".
    const QVariant alert = payload.value(QStringLiteral("aps")).toMap().value(QStringLiteral("alert"));
    const QString text = alert.typeId() == QMetaType::QVariantMap
                             ? stringValue(alert.toMap().value(QStringLiteral("body")))
                             : stringValue(alert);
    if (!text.isEmpty() && (notificationSettings_.types & UserNotificationSettings::Alert) && isUserAway()) {
        // An active app would act on it as if the user saw it (an alert
        // raised behind a minimised window): it waits for the user instead,
        // as a phone's banner does.
        const quint64 key = nextNotificationId_++;
        const bool held = state_ == State::Active;
        // Stored with the held mark, which tells later code whether the delegate still has to hear
        // of this push.
        pushBanners_.insert(key, PushBanner{payload, held});
        showBanner(key, text, QString());
        if (held) {
            watchForTheUser();
            return;
        }
    }
    if (delegate_)
        delegate_->didReceiveRemoteNotification(this, payload);
}

// Filters the events of one window at a time. If the key window has changed, the filter moves to
// the new one; if there is none, the watch ends.
void Application::watchForTheUser()
{
    Window* window = keyWindow();
    if (watched_ == window)
        return;
    if (watched_)
        watched_->removeEventFilter(this);
    watched_ = window;
    if (window)
        window->installEventFilter(this);
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowStateChange:
    case QEvent::ActivationChange:
        // The user may be back: judged once the window's change settled.
        QTimer::singleShot(0, this, &Application::deliverHeldPushes);
        break;
    default:
        break;
    }
    // The events are only observed; the base class lets them go on to the window.
    return QObject::eventFilter(watched, event);
}

void Application::deliverHeldPushes()
{
    // The window events that lead here also come when the user leaves, so nothing is delivered
    // before this test.
    if (isUserAway())
        return;
    withdrawThreadBanners();
    // Back at the window without a click: held pushes arrive now and their
    // banners go; the others were heard already, and a later click on one
    // only brings the window forward.
    QList<QVariantMap> arrived;
    for (auto it = pushBanners_.cbegin(); it != pushBanners_.cend(); ++it) {
        if (!it->held)
            continue;
        arrived << it->payload;
        DesktopNotices::shared().withdraw(it.key());
    }
    // Emptied before the delegate is called, so a handler that ends up here again finds nothing
    // left to deliver twice.
    pushBanners_.clear();
    if (watched_) {
        watched_->removeEventFilter(this);
        watched_ = nullptr;
    }
    for (const QVariantMap& payload : arrived) {
        if (delegate_)
            delegate_->didReceiveRemoteNotification(this, payload);
    }
}

// Delivers the push while the app is inactive, between leaving and becoming active. From the
// background the first step leads to inactive and resigning is skipped; from active only resigning
// applies.
void Application::openRemoteNotification(const QVariantMap& payload)
{
    simulateEnterForeground();
    if (state_ == State::Active)
        simulateResignActive();
    // While this is above 0, deliverLocal() passes local notices straight on instead of making
    // banners. It is a counter so that one opening inside another does not end the outer one
    // early.
    ++opening_;
    if (delegate_)
        delegate_->didReceiveRemoteNotification(this, payload);
    --opening_;
    simulateBecomeActive();
}

void Application::openLocalNotification(const LocalNotification& notification)
{
    // The argument must not refer to an element of delivered_, since this removal would destroy
    // it. Callers in this class pass copies.
    delivered_.removeIf([&](const LocalNotification& n) { return n.identifier == notification.identifier; });
    simulateEnterForeground();
    if (state_ == State::Active)
        simulateResignActive();
    ++opening_;
    if (delegate_)
        delegate_->didReceiveLocalNotification(this, notification);
    --opening_;
    simulateBecomeActive();
}

void Application::registerUserNotificationSettings(const UserNotificationSettings& settings)
{
    // In force at once, while the delegate hears of it on a later pass of the event loop, with the
    // settings of this very call.
    notificationSettings_ = settings;
    QTimer::singleShot(0, this, [this, settings] {
        if (delegate_)
            delegate_->didRegisterUserNotificationSettings(this, settings);
    });
}

void Application::registerForRemoteNotifications()
{
    // Answers through the delegate after the caller has returned. A token provider, when set,
    // replaces the token kept on disk, and an empty token counts as a failure.
    QTimer::singleShot(0, this, [this] {
        QString error;
        const std::optional<QByteArray> token = tokenProvider_ ? tokenProvider_(&error) : installToken(&error);
        if (!token || token->isEmpty()) {
            registeredForRemote_ = false;
            if (error.isEmpty())
                error = QStringLiteral("no device token");
            qCInfo(lcUi) << "remote notification registration failed:" << error;
            if (delegate_)
                delegate_->didFailToRegisterForRemoteNotificationsWithError(this, error);
            return;
        }
        registeredForRemote_ = true;
        if (delegate_)
            delegate_->didRegisterForRemoteNotificationsWithDeviceToken(this, *token);
    });
}

// Returns the token kept in the library folder, so the same one is used from start to start. A
// file of any other length is ignored and written anew.
std::optional<QByteArray> Application::installToken(QString* error) const
{
    const QString path = AppFolders::library() + QStringLiteral("/device-token");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray token = existing.readAll();
        if (token.size() == kDeviceTokenSize)
            return token;
    }
    QByteArray token(kDeviceTokenSize, Qt::Uninitialized);
    // Counted in 32-bit numbers, not bytes: 32 / 4 = 8 of them fill the token.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), kDeviceTokenSize / 4);
    // A token that could not be saved is not handed out, as the next start would come up with a
    // different one.
    if (!writeWholeFile(path, token)) {
        if (error)
            *error = QStringLiteral("cannot keep the device token in %1").arg(path);
        return std::nullopt;
    }
    return token;
}

void Application::presentLocalNotificationNow(const LocalNotification& notification)
{
    LocalNotification n = notification;
    // Zero stands for a notice not yet numbered; any other number is kept.
    if (n.identifier == 0)
        n.identifier = nextNotificationId_++;
    deliverLocal(n);
}

void Application::scheduleLocalNotification(const LocalNotification& notification)
{
    LocalNotification n = notification;
    // The number goes into the copy, so the caller's notification stays as it was.
    n.identifier = nextNotificationId_++;
    scheduled_.append(n);
    // No valid date means at once. A date 90 seconds ahead gives 90000 milliseconds, and one
    // already past gives a negative wait that is raised to 0.
    const qint64 wait = n.fireDate.isValid() ? QDateTime::currentDateTime().msecsTo(n.fireDate) : 0;
    const int delay = int(std::clamp<qint64>(wait, 0, std::numeric_limits<int>::max()));
    const quint64 id = n.identifier;
    // The timer carries only the number. If the notice has been cancelled meanwhile, fire() finds
    // no entry and does nothing.
    QTimer::singleShot(delay, this, [this, id] { fire(id); });
}

void Application::fire(quint64 identifier)
{
    for (int i = 0; i < scheduled_.size(); ++i) {
        if (scheduled_[i].identifier == identifier) {
            // Taken out before delivery, because the delegate may schedule or cancel others and so
            // change this list.
            const LocalNotification n = scheduled_.takeAt(i);
            deliverLocal(n);
            return;
        }
    }
}

void Application::deliverLocal(const LocalNotification& notification)
{
    // A notice raised while the app opens one the user took is part of what
    // the user opened: it is not left waiting as a banner of its own.
    if (!isUserAway() || opening_ > 0) {
        if (delegate_)
            delegate_->didReceiveLocalNotification(this, notification);
        return;
    }
    // Away: the notice waits for the user, and where alerts are allowed the
    // desktop shows it as a banner, which opens it when clicked. One raised
    // for a push whose banner is up opens with that one instead.
    delivered_.append(notification);
    // Zero leaves the present badge as it is; a notice cannot clear it.
    if (notification.applicationIconBadgeNumber > 0)
        setApplicationIconBadgeNumber(notification.applicationIconBadgeNumber);
    // A push and the local notice raised for it are matched by equal content. An empty userInfo is
    // left out, as it says nothing about where the notice came from.
    const bool pushBannerUp = !notification.userInfo.isEmpty()
                              && std::any_of(pushBanners_.cbegin(), pushBanners_.cend(), [&](const PushBanner& banner) {
                                     return banner.payload == notification.userInfo;
                                 });
    if ((notificationSettings_.types & UserNotificationSettings::Alert) && !pushBannerUp)
        showBanner(notification.identifier, notification.alertBody, notification.alertAction);
}

void Application::showBanner(quint64 key, const QString& body, const QString& action)
{
    // Falls back to Qt's application name when the bundle gives no display name.
    const QString name = stringValue(Bundle::infoValue(QStringLiteral("CFBundleDisplayName")));
    DesktopNotices::shared().show(key, name.isEmpty() ? QCoreApplication::applicationName() : name, body, action);
}

// Looks for the number among the pushes, then the conversation banners, then the delivered local
// notices. If none has it, the click only brings the window forward.
void Application::openClickedNotice(quint64 identifier)
{
    std::optional<PushBanner> clickedPush;
    // Taken out before the window comes forward: the return to the window can deliver and clear
    // the held pushes, and this one would then be lost here or delivered twice.
    if (pushBanners_.contains(identifier))
        clickedPush = pushBanners_.take(identifier);
    bringWindowForward();
    if (threadBanners_.contains(identifier)) {
        // Copied and removed before returnToForeground(), which may withdraw all thread banners
        // and empty both tables.
        const ThreadBanner clicked = threadBanners_.take(identifier);
        threadKeys_.remove(clicked.thread);
        returnToForeground();
        if (clicked.opened)
            clicked.opened();
        return;
    }
    if (clickedPush) {
        if (clickedPush->held) {
            openRemoteNotification(clickedPush->payload);
            return;
        }
        // The app heard of it in the background and routed it then; coming
        // forward shows where it leads, with the notices it raised.
        QList<LocalNotification> raised;
        // Collected as copies first, because openLocalNotification() removes entries from
        // delivered_ and would upset this loop.
        for (const LocalNotification& n : delivered_) {
            if (n.userInfo == clickedPush->payload)
                raised << n;
        }
        // When there are notices, opening them brings the app to the foreground, so this is needed
        // only when the push raised none.
        if (raised.isEmpty())
            returnToForeground();
        for (const LocalNotification& n : raised)
            openLocalNotification(n);
        return;
    }
    for (const LocalNotification& n : delivered_) {
        if (n.identifier == identifier) {
            // The copy outlives the removal inside openLocalNotification(), and the return keeps
            // the loop from going on over the changed list.
            const LocalNotification clicked = n;
            openLocalNotification(clicked);
            return;
        }
    }
}

// Answers false, doing nothing, when the user is at the window. True means the user is away and
// the window asked for attention, even if alerts are not allowed and no banner was shown.
bool Application::showThreadBanner(const QString& thread, const QString& title, const QString& body,
                                   std::function<void()> opened)
{
    if (!isUserAway())
        return false;
    requestUserAttention();
    if (!(notificationSettings_.types & UserNotificationSettings::Alert))
        return true;
    // A thread not seen yet gets an entry of 0 here and then a number. Later messages of the same
    // thread reuse that number, and the callback stored last replaces the earlier one.
    quint64& key = threadKeys_[thread];
    if (key == 0)
        key = nextNotificationId_++;
    threadBanners_.insert(key, ThreadBanner{thread, std::move(opened)});
    const QString name = stringValue(Bundle::infoValue(QStringLiteral("CFBundleDisplayName")));
    const QString appName = name.isEmpty() ? QCoreApplication::applicationName() : name;
    DesktopNotices::shared().show(key, title.isEmpty() ? appName : title, body, QStringLiteral("查看"));
    // Lets the banners be withdrawn when the user comes back without clicking one.
    watchForTheUser();
    return true;
}

void Application::withdrawThreadBanners()
{
    for (auto it = threadBanners_.cbegin(); it != threadBanners_.cend(); ++it)
        DesktopNotices::shared().withdraw(it.key());
    // Cleared together, as each number in threadKeys_ belongs to an entry in threadBanners_. The
    // callbacks are dropped without being called.
    threadBanners_.clear();
    threadKeys_.clear();
}

void Application::bringWindowForward()
{
    Window* window = keyWindow();
    if (!window)
        return;
    // Onto the user's workspace first, so that the activation below finds
    // it there rather than sending the user to another one.
    if (window->windowHandle())
        Workspaces::moveToCurrent(window->windowHandle());
    // Brings a minimised window back, which raising alone would not do.
    window->showNormal();
    window->raise();
    window->activateWindow(); // under X11 Qt asks the window manager (_NET_ACTIVE_WINDOW)
    emit windowBroughtForward();
}

void Application::requestUserAttention()
{
    Window* window = keyWindow();
    // Without a key window there is nothing to mark, and the signal is not sent either.
    if (!window)
        return;
    // Until the window is activated again: Qt clears the hint then.
    QApplication::alert(window, 0);
    emit userAttentionRequested();
}

void Application::cancelLocalNotification(const LocalNotification& notification)
{
    // Matched by number alone. The timer of a scheduled notice still runs out, but fire() then
    // finds nothing.
    scheduled_.removeIf([&](const LocalNotification& n) { return n.identifier == notification.identifier; });
    delivered_.removeIf([&](const LocalNotification& n) { return n.identifier == notification.identifier; });
}

void Application::cancelAllLocalNotifications()
{
    // Banners already on the desktop are not withdrawn here; a click on one finds no notice and
    // only brings the window forward.
    scheduled_.clear();
    delivered_.clear();
}

bool Application::canOpenURL(const QUrl& url) const
{
    // An address without a scheme, such as "example/page", is refused.
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return isSystemScheme(url.scheme()) || claimedSchemes_.contains(url.scheme().toLower());
}

bool Application::isSystemScheme(const QString& scheme)
{
    static const QSet<QString> systemSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                             QStringLiteral("tel"), QStringLiteral("sms")};
    return systemSchemes.contains(scheme.toLower());
}

void Application::setURLSchemeClaimed(const QString& scheme, bool claimed)
{
    // Kept in lower case, as canOpenURL() looks schemes up that way; "MyApp" and "myapp" are the
    // same claim.
    if (claimed)
        claimedSchemes_.insert(scheme.toLower());
    else
        claimedSchemes_.remove(scheme.toLower());
}

bool Application::openURL(const QUrl& url)
{
    if (!canOpenURL(url))
        return false;
    // Recorded before any attempt, so the list also holds addresses that the opener then refuses.
    openedUrls_.append(url);
    if (urlOpener_)
        return urlOpener_(url);
    // The offscreen platform (tests, a machine without a display) starts
    // no program: the address is only recorded.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return true;
    // Handed to the desktop's opener, which keeps the address off the
    // console and answers at once whether a program took it.
    bool taken = false;
    // The callback writes into a local variable, so its answer counts only if it comes before
    // open() returns; until then the result is false.
    DesktopOpener::open(url, this, [&taken](bool answer) { taken = answer; });
    return taken;
}

} // namespace plat
