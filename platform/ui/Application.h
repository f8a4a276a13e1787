#pragma once

#include "platform/ui/ApplicationDelegate.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QApplication;

namespace plat {

class Window;

// The application: one per process, over Qt's QApplication. It runs the
// delegate's launch, keeps the life-cycle state (active, inactive,
// background) and the icon badge, registers for remote notifications and
// keeps local ones.
//
// On a desktop, hiding the window the way a phone's home button does (Qt's
// hidden or suspended application) sends the app to the background and
// showing it again brings it back; minimising it or giving the keyboard focus
// to another window is not a resignation (the chat stays signed in), but the
// user is then away (isUserAway): notices become desktop banners. Tests
// drive the life cycle with the simulate...() hooks, in the phone's order.
class Application : public QObject {
    Q_OBJECT
public:
    enum class State { Active, Inactive, Background };
    enum class StatusBarStyle { Default, LightContent };

    // Launch-option keys.
    static constexpr const char* LaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
    static constexpr const char* LaunchOptionsLocalNotificationKey = "UIApplicationLaunchOptionsLocalNotificationKey";
    // Posted on the notification centre after the delegate heard of it.
    static constexpr const char* DidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* WillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";

    // Makes the QApplication unless one exists already (tests make theirs).
    Application(int& argc, char** argv);
    ~Application() override;

    // The process's application; made over the existing QApplication on
    // first use when nobody made one.
    static Application* sharedApplication();

    // Launches (didFinishLaunchingWithOptions, then the first activation)
    // and runs the event loop until the app quits; answers the loop's exit
    // code. The delegate must outlive the call.
    int run(ApplicationDelegate* delegate, const QVariantMap& launchOptions = {});
    // The launch alone, without the loop (tests, and run()). Answers what
    // the delegate answered.
    bool launch(ApplicationDelegate* delegate, const QVariantMap& launchOptions = {});
    ApplicationDelegate* delegate() const { return delegate_; }

    State applicationState() const { return state_; }
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int number);
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style) { statusBarStyle_ = style; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }

    Window* keyWindow() const;
    // Whether the user is not looking at the app: it is not active, or its
    // key window is hidden, minimised or behind a window of another program.
    // Notices that reach the app then are shown as desktop banners. Without
    // a window the life-cycle state alone decides.
    bool isUserAway() const;

    // Remote notifications. Registration answers on a later pass of the event
    // loop through the delegate: a device token (by default one fixed per
    // install, 32 bytes kept in the app's Library folder) or an error.
    void registerUserNotificationSettings(const UserNotificationSettings& settings);
    UserNotificationSettings currentUserNotificationSettings() const { return notificationSettings_; }
    void registerForRemoteNotifications();
    void unregisterForRemoteNotifications() { registeredForRemote_ = false; }
    bool isRegisteredForRemoteNotifications() const { return registeredForRemote_; }
    // Where device tokens come from (a push stand-in, or a test); answering
    // no token fails the registration with the text put in `error`.
    using DeviceTokenProvider = std::function<std::optional<QByteArray>(QString* error)>;
    void setDeviceTokenProvider(DeviceTokenProvider provider) { tokenProvider_ = std::move(provider); }

    // Local notifications. A notification that fires while the user looks at
    // the app, or while the app opens a notice the user took, goes to the
    // delegate at once; otherwise it waits in the delivered list until the
    // user opens it (openLocalNotification), and once alerts are registered
    // the desktop's notification service shows it (DesktopNotices): a click
    // on that banner brings the window forward and opens it.
    void presentLocalNotificationNow(const LocalNotification& notification);
    void scheduleLocalNotification(const LocalNotification& notification);
    void cancelLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    QList<LocalNotification> scheduledLocalNotifications() const { return scheduled_; }
    QList<LocalNotification> deliveredLocalNotifications() const { return delivered_; }

    // A banner of the app's own for news of a `thread` (one chat), shown
    // only while the user is away: the thread's banner stays one, each
    // newer banner taking the place of the one before. It asks for the
    // user's attention (requestUserAttention) and, where alerts are
    // registered, is a desktop banner whose click brings the window forward
    // and runs `opened`. The user's return to the window withdraws every
    // thread's banner. Answers whether the user was away.
    bool showThreadBanner(const QString& thread, const QString& title, const QString& body,
                          std::function<void()> opened);

    // Brings the key window in front of the user: shown again when hidden
    // or minimised, raised and given the focus (through the window manager's
    // active-window request under X11), and moved to the workspace the user
    // is on where the window manager allows it. Every banner click does it.
    void bringWindowForward();
    // Marks the key window as asking for the user (the window manager's
    // urgency hint) until the user comes to it.
    void requestUserAttention();

    // Opens an address with the desktop's handler and answers whether a
    // program took it (on the offscreen platform it is only recorded, and
    // the answer is yes); tests can put their own opener. Every address
    // that is opened is recorded, in order.
    bool openURL(const QUrl& url);
    // Whether some program takes the address: web, mail, phone and message
    // addresses always; another scheme (an installed app's own) only once a
    // program has claimed it.
    bool canOpenURL(const QUrl& url) const;
    // The schemes the system answers for every app (web, mail, phone,
    // message), in any case.
    static bool isSystemScheme(const QString& scheme);
    QList<QUrl> openedURLs() const { return openedUrls_; }
    void setURLOpener(std::function<bool(const QUrl&)> opener) { urlOpener_ = std::move(opener); }
    // A program claims (or gives up) a scheme, as installing (or removing)
    // an app that answers it does. Schemes compare without case.
    void setURLSchemeClaimed(const QString& scheme, bool claimed);

    // Life-cycle test hooks, each one step of the phone's sequence; a step
    // that does not apply in the current state does nothing.
    void simulateResignActive();
    void simulateEnterBackground();
    void simulateEnterForeground();
    void simulateBecomeActive();
    // Resign active, then enter the background.
    void moveToBackground();
    // Enter the foreground, then become active.
    void returnToForeground();
    // Resigns and enters the background when needed, then terminates.
    void terminate();
    // A remote notification arriving now, delivered in the current state.
    // While the user is away and alerts are registered, one with an alert
    // text (aps/alert) is also a desktop banner, whose click brings the window
    // forward and takes the phone's route of a tapped banner. An active app
    // whose window is away does not hear of it before that click or before
    // the user looks at the window again (then it is delivered as arriving).
    void receiveRemoteNotification(const QVariantMap& payload);
    // The user opens a remote notification from outside the app: the app
    // comes to the foreground (inactive), receives it, then becomes active.
    void openRemoteNotification(const QVariantMap& payload);
    // The same for a delivered local notification.
    void openLocalNotification(const LocalNotification& notification);

signals:
    void applicationIconBadgeNumberChanged(int number);
    void applicationStateChanged(plat::Application::State state);
    // Sent once bringWindowForward() and requestUserAttention() asked the
    // window system, so that tests can see what a desktop would have done.
    void windowBroughtForward();
    void userAttentionRequested();

private:
    friend class ApplicationDelegate;
    Application();
    void init();
    void setState(State state);
    void fire(quint64 identifier);
    void deliverLocal(const LocalNotification& notification);
    void openClickedNotice(quint64 identifier);
    void showBanner(quint64 key, const QString& body, const QString& action);
    void deliverHeldPushes();
    void withdrawThreadBanners();
    void watchForTheUser();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void followQtState(Qt::ApplicationState state);
    static void installChineseTranslations();
    std::optional<QByteArray> installToken(QString* error) const;

    std::unique_ptr<QApplication> ownedApp_;
    ApplicationDelegate* delegate_ = nullptr;
    bool launched_ = false;
    bool terminated_ = false;
    State state_ = State::Inactive;
    int badge_ = 0;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool idleTimerDisabled_ = false;
    UserNotificationSettings notificationSettings_;
    bool registeredForRemote_ = false;
    DeviceTokenProvider tokenProvider_;
    QList<LocalNotification> scheduled_;
    QList<LocalNotification> delivered_;
    // Remote notifications shown as banners, by banner key; `held` ones have
    // not reached the delegate yet.
    struct PushBanner {
        QVariantMap payload;
        bool held = false;
    };
    QMap<quint64, PushBanner> pushBanners_;
    // Threads' banners: the key of each thread's, and what a click on it runs.
    struct ThreadBanner {
        QString thread;
        std::function<void()> opened;
    };
    QHash<QString, quint64> threadKeys_;
    QMap<quint64, ThreadBanner> threadBanners_;
    // While above zero the app is opening a notice the user took.
    int opening_ = 0;
    // The window watched for the user's return while pushes are held.
    QPointer<Window> watched_;
    quint64 nextNotificationId_ = 1;
    QList<QUrl> openedUrls_;
    std::function<bool(const QUrl&)> urlOpener_;
    QSet<QString> claimedSchemes_;
};

} // namespace plat
