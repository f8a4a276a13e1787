#pragma once

#include <QObject>

namespace plat {

// Whether the network can be reached, and over what. One object per process,
// living on the main thread; statusChanged is emitted there whenever the
// status changes.
//
// The status comes from Qt's network information backend when one can be
// loaded; without one the network counts as reachable over WiFi. Tests set
// the status with setStatusForTesting(), which also stops the backend's
// changes from reaching the app for the rest of the process.
class Reachability : public QObject {
    Q_OBJECT
public:
    enum Status { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    Q_ENUM(Status)

    static Reachability& shared();

    Status status() const { return status_; }
    bool isReachable() const { return status_ != NotReachable; }
    bool isReachableViaWiFi() const { return status_ == ReachableViaWiFi; }
    bool isReachableViaWWAN() const { return status_ == ReachableViaWWAN; }

    // Whether the system has a way to `host` now, whatever the status says:
    // loopback, or a route (a LAN without a gateway, a VPN). With no default
    // route the backend reports no network, yet a broker on 127.0.0.1 or on
    // the school's LAN is there. A name is looked up first, off the
    // caller's thread (platform/net/HostLookup): until its answer comes
    // there counts as no way, and the answer serves the calls of the next
    // few seconds. Any thread; answers at once; sends nothing.
    static bool hasRouteTo(const QString& host);

    static void setStatusForTesting(Status status);

signals:
    void statusChanged(plat::Reachability::Status status);

private:
    Reachability();
    void followBackend();
    void update(Status status);

    Status status_ = ReachableViaWiFi;
    bool pinnedForTesting_ = false;
};

} // namespace plat
