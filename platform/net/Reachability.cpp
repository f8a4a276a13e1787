/*
 * Keeps one process-wide network status and answers separately whether a given host has a route.
 * Backend changes pass through statusFrom() into update(), which drops repeats and emits the rest;
 * a status set for testing enters at update() too and shuts the backend's out. hasRouteTo() uses
 * none of that state: it takes a lookup shared between callers by name, and probes the addresses
 * found with datagram sockets.
 */
#include "platform/net/Reachability.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/net/HostLookup.h"

#include <QCoreApplication>
#include <QNetworkInformation>

#include <chrono>
#include <map>
#include <mutex>

#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

Reachability::Status statusFrom(const QNetworkInformation& information)
{
    switch (information.reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return Reachability::NotReachable;
    case QNetworkInformation::Reachability::Unknown:
        // A backend that cannot tell is no reason to stop the app from trying.
        return Reachability::ReachableViaWiFi;
    // Any other state counts as reachable, even one limited to the local network; any medium but
    // cellular, a cable included, is reported as WiFi.
    default:
        return information.transportMedium() == QNetworkInformation::TransportMedium::Cellular
                   ? Reachability::ReachableViaWWAN
                   : Reachability::ReachableViaWiFi;
    }
}

} // namespace

Reachability& Reachability::shared()
{
    static Reachability* instance = [] {
        auto* created = new Reachability();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // The first caller may be on another thread. The move comes before setParent(), since
            // a QObject and its parent must live in the same thread.
            created->moveToThread(app->thread());
            created->setParent(app);
        }
        return created;
    }();
    return *instance;
}

Reachability::Reachability()
{
    followBackend();
}

void Reachability::followBackend()
{
    // The second load is tried only when the first fails. If both do, status_ keeps its initial
    // ReachableViaWiFi and nothing is connected.
    if (!QNetworkInformation::loadDefaultBackend()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcPlatform) << "no network information backend; the network counts as reachable";
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    // Set directly, not through update(): the object is still being constructed, so nobody could
    // be connected to statusChanged yet.
    status_ = statusFrom(*information);
    auto follow = [this, information] {
        if (!pinnedForTesting_)
            update(statusFrom(*information));
    };
    // Both signals matter, as a switch from WiFi to cellular may leave the reachability unchanged.
    // When both fire for one change, update() ignores the second if the status is the same.
    connect(information, &QNetworkInformation::reachabilityChanged, this, follow);
    connect(information, &QNetworkInformation::transportMediumChanged, this, follow);
}

namespace {

// A name's latest lookup, asked by an earlier call: its answer serves the
// calls that follow for a while (a caller asks again at its next attempt).
constexpr auto kAnswerKept = std::chrono::seconds(10);

// Returns the one lookup shared by callers asking for this name, starting it if there is none. The
// caller gets its own shared_ptr, so the lookup outlives the removal of its entry by a later call.
std::shared_ptr<HostLookup> lookupOf(const std::string& name)
{
    struct Asked {
        std::shared_ptr<HostLookup> lookup;
        std::chrono::steady_clock::time_point at;
    };
    static std::mutex mutex;
    static std::map<std::string, Asked>* const asked = new std::map<std::string, Asked>;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    // Each call sweeps out old entries of all names, which keeps the map from growing for good. A
    // lookup still running stays however old it is, so repeated calls don't start a second one.
    std::erase_if(*asked, [now](const auto& entry) {
        return entry.second.lookup->done() && now - entry.second.at > kAnswerKept;
    });
    Asked& latest = (*asked)[name];
    if (!latest.lookup) {
        latest.lookup = HostLookup::start(name, 9, SOCK_DGRAM);
        latest.at = now;
    }
    return latest.lookup;
}

} // namespace

bool Reachability::hasRouteTo(const QString& host)
{
    const std::string name = host.toStdString();
    if (name.empty())
        return false;
    const std::shared_ptr<HostLookup> lookup = lookupOf(name);
    if (!lookup->done())
        return false;
    // A datagram socket's connect picks the route and sends nothing: it
    // fails when the system has none.
    for (const HostLookup::Address& a : lookup->addresses()) {
        // A family the system cannot open a socket for is skipped, and the next address is tried.
        const int probe = socket(a.family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0)
            continue;
        // One routed address is enough: on a network with IPv4 only, a host's IPv6 address fails
        // here and its IPv4 address can still give true.
        const bool routed = ::connect(probe, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0;
        ::close(probe);
        if (routed)
            return true;
    }
    return false;
}

void Reachability::setStatusForTesting(Status status)
{
    Reachability& reachability = shared();
    // Pinned before the update, so that a backend change handled from here on cannot overwrite the
    // test's status.
    reachability.pinnedForTesting_ = true;
    reachability.update(status);
}

void Reachability::update(Status status)
{
    if (status == status_)
        return;
    // Stored before the signal goes out, so a slot that reads status() sees the new value.
    status_ = status;
    qCInfo(lcPlatform) << "network reachability:" << status;
    emit statusChanged(status);
}

} // namespace plat
