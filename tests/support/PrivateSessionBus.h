#pragma once

#include "tests/support/ToolRun.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace testsupport {

// A message bus of the test's own (dbus-daemon, the session kind, on a socket
// in a temporary folder, with no services to start on demand), stopped when
// this goes. address() is empty when the daemon did not start.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    QString address() const { return address_; }

private:
    QTemporaryDir folder_;
    ChildProcess daemon_;
    QString address_;
};

// The desktop's notification service as a test plays it: registered on a
// bus as org.freedesktop.Notifications, it keeps every banner asked for and
// sends the signal of a click. A banner asked for in place of one it showed
// keeps that one's id, as the desktop's service answers.
class NoticeService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        uint id = 0;
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        uint replacesId = 0; // the banner this one took the place of
    };

    // False from registered() when the name or the object could not be had.
    explicit NoticeService(const QString& busAddress);
    ~NoticeService() override;
    bool registered() const { return registered_; }

    QList<Notice> notices;
    // The banners the app took away, by id.
    QList<uint> closed;
    // The user clicks banner `id` (its "default" action).
    void click(uint id);

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

private:
    QString connectionName_;
    bool registered_ = false;
};

// A private bus with the test's notification service on it, and the app's
// desktop notices pointed at that bus while this lives.
class DesktopBanners {
public:
    DesktopBanners();
    ~DesktopBanners();
    // False when the bus or the service could not be had.
    bool ready() const { return !bus_.address().isEmpty() && service_->registered(); }
    NoticeService& service() { return *service_; }

private:
    PrivateSessionBus bus_;
    std::unique_ptr<NoticeService> service_;
};

} // namespace testsupport
