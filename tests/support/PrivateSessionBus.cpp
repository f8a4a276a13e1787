/*
 * Gives a test its own D-Bus session bus and plays the desktop's notification service on it. The
 * daemon prints its address, which the service connects to and the app's notices are then pointed
 * at. Calls to the service are recorded in public lists for the test to read, and a click travels
 * back as a signal.
 */
#include "tests/support/PrivateSessionBus.h"

#include "platform/ui/DesktopNotices.h"

#include <QDBusMessage>
#include <QFile>

#include <algorithm>

namespace testsupport {

// Each early return leaves the address empty, which is how callers learn that there is no bus.
PrivateSessionBus::PrivateSessionBus()
{
    // The session configuration without its service folders, so that no
    // notification daemon installed on the machine is started on demand.
    const QString config = folder_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(folder_.path())
                   .toUtf8());
    // Closing flushes the text, so the daemon started next reads a complete configuration.
    file.close();
    // Without forking, the daemon stays the child that the destructor ends. Descriptor 1 is its
    // standard output, where the address is read below.
    if (!daemon_.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")}))
        return;
    daemon_.waitForLine(10000);
    address_ = QString::fromUtf8(daemon_.takeLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    // Runs before the members go, so the daemon ends while the folder holding its socket still
    // exists.
    daemon_.terminate(5000);
}

// Qt keeps connections by name, so the object's own address in it gives two living services
// separate connections.
NoticeService::NoticeService(const QString& busAddress)
    : connectionName_(QStringLiteral("test-notice-service-%1").arg(quintptr(this)))
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName_);
    registered_ =
        bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.Notifications"))
        && bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots);
}

NoticeService::~NoticeService()
{
    QDBusConnection::disconnectFromBus(connectionName_);
}

uint NoticeService::Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                           const QString& body, const QStringList& actions, const QVariantMap&, int)
{
    Notice notice;
    // An id is kept only if it was shown before; 0 or an unknown one gets the list's size plus
    // one. After banners 1 and 2, replacing 1 answers 1 but still adds an entry, so the next new
    // banner is 4.
    const bool replaces = std::any_of(notices.cbegin(), notices.cend(),
                                      [&](const Notice& n) { return replacesId != 0 && n.id == replacesId; });
    notice.id = replaces ? replacesId : uint(notices.size() + 1);
    notice.replacesId = replacesId;
    notice.appName = appName;
    notice.icon = icon;
    notice.summary = summary;
    notice.body = body;
    notice.actions = actions;
    notices.append(notice);
    return notice.id;
}

void NoticeService::CloseNotification(uint id)
{
    // The notice itself stays in the list, so its id can still be replaced.
    closed.append(id);
}

QStringList NoticeService::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void NoticeService::click(uint id)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                   QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    // Looks up the connection opened by the constructor; the signal is sent without waiting for
    // anyone to receive it.
    QDBusConnection(connectionName_).send(signal);
}

DesktopBanners::DesktopBanners() : service_(std::make_unique<NoticeService>(bus_.address()))
{
    // Comes last, when the service has already tried to take its name on the bus.
    plat::DesktopNotices::shared().useBusAt(bus_.address());
}

DesktopBanners::~DesktopBanners()
{
    // Done while the service and the bus still live, as members are destroyed after this body.
    plat::DesktopNotices::shared().useBusAt(QString());
}

} // namespace testsupport
