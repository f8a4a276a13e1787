#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace plat {

// Banners drawn by the desktop's notification service (the freedesktop
// org.freedesktop.Notifications interface on the session bus): the
// application shows a local notice here while its window is away. The bus is
// reached on the first banner, not at start-up. Without a bus or a service
// nothing is drawn and the log says so once.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    static DesktopNotices& shared();

    // Asks the service for a banner with the app's icon; `key` names it in
    // clicked(). `action` labels the banner's button where the service draws
    // one (a click on the banner itself does the same). A banner still shown
    // under the same key is replaced in place, not doubled.
    void show(quint64 key, const QString& title, const QString& body, const QString& action);
    // Takes the banner named `key` away, when it is still shown.
    void withdraw(quint64 key);

    // The bus the banners go to: by default the session bus
    // (DBUS_SESSION_BUS_ADDRESS, else the user's runtime folder); tests name
    // a private one. Banners shown before are forgotten.
    void useBusAt(const QString& address);

signals:
    // The user clicked the banner named `key`.
    void clicked(quint64 key);

private slots:
    void actionInvoked(uint id, const QString& action);
    void notificationClosed(uint id, uint reason);

private:
    DesktopNotices() = default;
    bool connectBus();
    QString iconPath();
    void sayUnavailable(const QString& why);
    void close(uint id);
    void notify(quint64 key, uint replacing, const QStringList& content);

    QString address_;
    QString connection_;
    bool connected_ = false;
    int connections_ = 0;
    bool saidUnavailable_ = false;
    QString iconPath_;
    QHash<uint, quint64> shown_;
    QSet<quint64> withdrawn_;
    // Keys asked for and not yet answered with an id, each with the content
    // of a later show() that is to replace it once the id is known.
    QHash<quint64, QStringList> pending_;
};

} // namespace plat
