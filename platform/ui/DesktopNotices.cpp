/*
 * Shows, replaces and withdraws desktop banners over D-Bus, translating between the caller's keys
 * and the ids the service gives. show() connects when needed, and notify() sends the request
 * without waiting; the key stays in pending_ until the answer brings an id, which then goes into
 * shown_. A show() or withdraw() made in between is noted in pending_ and withdrawn_ and carried
 * out when the answer comes. Clicks and closings arrive as bus signals, which look up the id in
 * shown_.
 */
#include "platform/ui/DesktopNotices.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Values.h"
#include "platform/foundation/WholeFile.h"
#include "platform/ui/UiLog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace plat {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kIconSize = 128;
// A service that has not answered by then is taken as none.
constexpr int kCallTimeoutMs = 5000;

QString sessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    // A systemd user session's bus, where the variable is not passed on.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")))
        return QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus");
    return {};
}

QImage renderedIcon(const QString& resource)
{
    // Other images keep their proportions: 256 x 128 becomes 128 x 64.
    if (!resource.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return QImage(resource).scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QSvgRenderer svg(resource);
    if (!svg.isValid())
        return {};
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before the icon is drawn over
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

} // namespace

DesktopNotices& DesktopNotices::shared()
{
    // Never deleted, so the object outlives static destruction at exit.
    static DesktopNotices* const instance = new DesktopNotices;
    return *instance;
}

void DesktopNotices::useBusAt(const QString& address)
{
    // Only drops the old connection and its records; the next show() connects to the new address.
    // An empty address goes back to the session bus.
    if (connected_)
        QDBusConnection::disconnectFromBus(connection_);
    connected_ = false;
    saidUnavailable_ = false;
    shown_.clear();
    withdrawn_.clear();
    pending_.clear();
    address_ = address;
}

bool DesktopNotices::connectBus()
{
    if (connected_)
        return true;
    const QString address = address_.isEmpty() ? sessionBusAddress() : address_;
    if (address.isEmpty()) {
        sayUnavailable(QStringLiteral("there is no session bus"));
        return false;
    }
    // Each attempt gets a new name, because Qt hands back the existing connection for a name in
    // use. notify() also compares names to spot answers from an earlier bus.
    connection_ = QStringLiteral("vari_zidu-notices-%1").arg(++connections_);
    QDBusConnection bus = QDBusConnection::connectToBus(address, connection_);
    if (!bus.isConnected()) {
        sayUnavailable(bus.lastError().message());
        QDBusConnection::disconnectFromBus(connection_);
        // connected_ stays false, so the next show() tries again.
        return false;
    }
    // Subscribed before the first banner is sent, so that its click or closing is not missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    connected_ = true;
    return true;
}

QString DesktopNotices::iconPath()
{
    // The bundle's icon, as a file the service can read, made again when it
    // went (the caches were cleared, the home moved).
    if (!iconPath_.isNull() && (iconPath_.isEmpty() || QFileInfo::exists(iconPath_)))
        return iconPath_;
    // Empty but not null means "tried, no icon": the check above then returns at once instead of
    // rendering again for each banner. Null means not tried yet.
    iconPath_ = QLatin1String("");
    const QString resource =
        Bundle::pathForResource(stringValue(Bundle::infoValue(QStringLiteral("CFBundleIconFile"))), QString());
    const QImage icon = resource.isEmpty() ? QImage() : renderedIcon(resource);
    if (icon.isNull())
        return iconPath_;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    const QString path = AppFolders::caches() + QStringLiteral("/notice-icon.png");
    if (writeWholeFile(path, png))
        iconPath_ = path;
    return iconPath_;
}

void DesktopNotices::show(quint64 key, const QString& title, const QString& body, const QString& action)
{
    if (!connectBus())
        return;
    const QStringList content{title, body, action.isEmpty() ? title : action};
    if (pending_.contains(key)) {
        // Only the latest content is kept: of three quick calls with one key, the first and the
        // third are sent.
        pending_[key] = content; // sent once the banner asked for has its id
        return;
    }
    // key() gives 0 when no banner is shown under this key, and a replaced id of 0 asks the
    // service for a new banner.
    notify(key, shown_.key(key), content);
}

void DesktopNotices::notify(quint64 key, uint replacing, const QStringList& content)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QString appName = stringValue(Bundle::infoValue(QStringLiteral("CFBundleDisplayName")));
    // The C++ types set the D-Bus signature of the call, so the id must stay a uint and the
    // timeout an int. The actions list holds pairs of identifier and label; a timeout of -1 leaves
    // the duration to the service.
    call << (appName.isEmpty() ? QCoreApplication::applicationName() : appName) << replacing << iconPath()
         << content.at(0) << content.at(1) << QStringList{QStringLiteral("default"), content.at(2)} << QVariantMap()
         << int(-1);
    QDBusConnection bus(connection_);
    // Marks the key as waiting for its id, with empty content meaning that nothing is to follow.
    // This keeps one unanswered request per key.
    pending_.insert(key, {});
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
    const QString connection = connection_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key, connection](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (connection != connection_)
            return; // answered on a bus no longer used
        // Both records are taken out before the branches, since notify() below enters the key into
        // pending_ anew.
        const QStringList later = pending_.take(key);
        const bool withdrawn = withdrawn_.remove(key);
        if (reply.isError()) {
            sayUnavailable(reply.error().message());
            return;
        }
        // Example: show A, withdraw, show B, then the answer 7 for A. Banner 7 is closed and B is
        // sent with 0, as a new banner.
        if (withdrawn) {
            close(reply.value());
            if (!later.isEmpty())
                notify(key, 0, later); // shown again after it was withdrawn
            return;
        }
        // Drops the key's earlier id, in case the service answered with a different one, so that a
        // key has one id at most.
        shown_.remove(shown_.key(key));
        shown_.insert(reply.value(), key);
        if (!later.isEmpty())
            notify(key, reply.value(), later);
    });
}

void DesktopNotices::withdraw(quint64 key)
{
    if (!connected_)
        return;
    if (pending_.contains(key)) {
        // Content from a show() before this call must not appear any more; a show() after it fills
        // the entry again.
        pending_[key].clear();
        withdrawn_.insert(key); // closed when the service answers with its id
        return;
    }
    const uint id = shown_.key(key);
    if (id == 0)
        return;
    shown_.remove(id);
    close(id);
}

void DesktopNotices::close(uint id)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    // The answer is not watched: the banner has already left the records.
    QDBusConnection(connection_).asyncCall(call, kCallTimeoutMs);
}

void DesktopNotices::actionInvoked(uint id, const QString&)
{
    // Any of the banner's actions opens it: it offers one.
    const auto found = shown_.constFind(id);
    // Ids not in shown_ are ignored, such as that of a banner already withdrawn.
    if (found == shown_.constEnd())
        return;
    const quint64 key = found.value();
    // Erased before the signal, because a slot may call show() or withdraw(), which change shown_
    // and would invalidate the iterator.
    shown_.erase(found);
    emit clicked(key);
}

void DesktopNotices::notificationClosed(uint id, uint)
{
    // Forgetting the id makes the next show() with this key ask for a new banner instead of
    // replacing a closed one.
    shown_.remove(id);
}

void DesktopNotices::sayUnavailable(const QString& why)
{
    // Said once until useBusAt() resets the flag, though each show() may fail again.
    if (saidUnavailable_)
        return;
    saidUnavailable_ = true;
    qCInfo(lcUi).noquote() << "no desktop notification service; notices wait in the app:" << why;
}

} // namespace plat
