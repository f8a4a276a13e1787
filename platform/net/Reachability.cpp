#include "platform/net/Reachability.h"

#include "platform/foundation/FoundationLog.h"

#include <QCoreApplication>
#include <QNetworkInformation>

#include <netdb.h>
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
    if (!QNetworkInformation::loadDefaultBackend()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcPlatform) << "no network information backend; the network counts as reachable";
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    status_ = statusFrom(*information);
    auto follow = [this, information] {
        if (!pinnedForTesting_)
            update(statusFrom(*information));
    };
    connect(information, &QNetworkInformation::reachabilityChanged, this, follow);
    connect(information, &QNetworkInformation::transportMediumChanged, this, follow);
}

bool Reachability::hasRouteTo(const QString& host)
{
    const QByteArray name = host.toUtf8();
    if (name.isEmpty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(name.constData(), "9", &hints, &addresses) != 0 || !addresses)
        return false;
    // A datagram socket's connect picks the route and sends nothing: it
    // fails when the system has none.
    bool routed = false;
    for (addrinfo* a = addresses; a && !routed; a = a->ai_next) {
        const int probe = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (probe < 0)
            continue;
        routed = ::connect(probe, a->ai_addr, a->ai_addrlen) == 0;
        ::close(probe);
    }
    freeaddrinfo(addresses);
    return routed;
}

void Reachability::setStatusForTesting(Status status)
{
    Reachability& reachability = shared();
    reachability.pinnedForTesting_ = true;
    reachability.update(status);
}

void Reachability::update(Status status)
{
    if (status == status_)
        return;
    status_ = status;
    qCInfo(lcPlatform) << "network reachability:" << status;
    emit statusChanged(status);
}

} // namespace plat
