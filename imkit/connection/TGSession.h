#pragma once

#include <QtGlobal>

#include <atomic>

// Stand-in for the connection manager: only the clock correction that the
// facade core needs; the connection manager's own work replaces it in place.
class TGSession {
public:
    static TGSession* instance();

    // Current whole seconds since 1970 plus the server difference.
    qint32 GetStandardTime() const;

    // Stores d (server minus local seconds) when it differs from the kept
    // difference by more than 10 s.
    void setTimeDifference(qint32 d);

private:
    TGSession() = default;
    std::atomic<qint32> timeDifference_{0};
};
