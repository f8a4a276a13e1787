#pragma once

#include "tests/support/PeerProcess.h"
#include "tests/support/StandinService.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantMap>

namespace appsupport {

// The local stand-in of the whole service for one test, with the app
// pointed at it: every server address (VARI_ZIDU_<ROLE>_URL) names the
// service's own, from start() until the test's process ends.
class LocalService {
public:
    // Starts the service from its seed; false (with what it printed in
    // output()) when it did not come up.
    bool start();
    // Stops the service (a test's way to take every server away at once);
    // true when it ended cleanly.
    bool stop() { return service_.stop(); }
    QJsonObject addresses() const { return addresses_; }
    QByteArray output() const { return output_; }
    // Where the service keeps its state (for its tools: tools/standin/push.py).
    QString stateFolder() const { return service_.stateFolder(); }

    // Replies held back (tools/standin/httpbase.py, Holds): the next `count`
    // requests of `commandtype` are answered as the service stands when they
    // come, but only once releaseHeld() is called; later ones at once. So a
    // test has an earlier request answered after a newer one.
    bool holdReplies(const QString& commandtype, int count = 1) const;
    // The same for the next `count` requests to `path` ("/ClientAPI/…").
    bool holdRepliesToPath(const QString& path, int count = 1) const;
    // The next `count` requests to `path` wait before the service takes
    // them, until released: one sent earlier is then taken after a later
    // one. Holds of one path are taken in the order they were asked.
    bool holdRequestsToPath(const QString& path, int count = 1) const;
    // Lets every held request go (and forgets the holds not yet taken);
    // with `count`, only the `count` held longest.
    bool releaseHeld() const;
    bool releaseHeld(int count) const;
    // Requests whose answer waits for releaseHeld(); -1 when it cannot be read.
    int heldCount() const;

    // Starts the peer test `name` ("Fixture.Test", see PEER_TEST_F) on this
    // service, with `environment` added; the peer calls usePeerService().
    bool startPeer(testsupport::PeerProcess& peer, const QString& name,
                   QProcessEnvironment environment = QProcessEnvironment()) const;

    // Points every server address of the app at `addresses` (the service's
    // roles and their addresses).
    static void use(const QJsonObject& addresses);
    // Inside a peer: points the app at the service of the test that started
    // it; false when none was named.
    static bool usePeerService();

private:
    testsupport::StandinService service_;
    QJsonObject addresses_;
    QByteArray output_;
};

// Signs in through the terminal server as the login screen does
// ("123456" is every seeded account's password) and keeps the reply as the
// sign-in state (the session and the stored login record). Answers the
// server's reply; empty when the sign-in failed or did not answer in time.
QVariantMap signIn(const QString& loginName, const QString& password = QStringLiteral("123456"));

} // namespace appsupport
