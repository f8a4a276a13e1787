#pragma once

#include "im/IMServerManager.h"
#include "tests/support/AppTest.h"
#include "tests/support/ClockPace.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/MqttTestBroker.h"

#include <QObject>
#include <QStringList>

#include <optional>

// A screen in the delegate slot: records what reaches it, and whether on
// the main thread.
class RecordingScreen : public QObject, public IMServerManagerDelegate {
public:
    void onReceivedNewMessageCallback(const ADTChatMessage& message) override;
    void OnGetHistoryMessages(const QList<ADTChatMessage>& messages) override;
    void Msg(const VYMessagePtr& message, int sendStatus, float progress) override;
    void levelMeterChanged(int level) override;

    QList<ADTChatMessage> received;
    QList<QList<ADTChatMessage>> pages;
    QStringList sends; // "<kit id> <state>"
    bool onMain = true;

private:
    void note();
};

// The chat sign-in manager of teacher 4711 against loopback stand-ins of the
// terminal server (`server`) and the kit's HTTP server (`chatServer`, which
// accepts the sign-in as identity "1023_4711" with session "s1"), and the
// test broker; the kit's clock runs ten times faster.
class ImTest : public testsupport::AppTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static IMServerManager& chat() { return IMServerManager::sharedInstance(); }
    // The sign-in reply of the kit's HTTP server.
    static QByteArray loginReply(int userid, const QString& identity, const QString& session = "s1");
    // Signs in through the manager and waits until the broker accepted.
    void signIn();
    // Signs out and waits until the kit has let go of the connection.
    void signOut();
    // Runs the event loop until what the kit's database thread had to do
    // is done and handed over, and the main queue has drained.
    static void settle();
    // Sends a row through the manager as the chat screen does: the row as
    // the manager took it, with a picture's files once made, or nothing when
    // the send was refused.
    static std::optional<ADTChatMessage> sendThroughManager(const ADTChatMessage& row);
    // Requests of the kit's HTTP server on one path.
    QList<testsupport::StandInRequest> chatRequests(const QString& path) const;

    // Every stored chat row of the user, oldest first, as
    // "chat|content type|state|own|opposite|body|media path|duration".
    static QStringList storedRows();
    // The stored row with that kit id, in the same form.
    static QString storedRow(const QString& id);

    testsupport::HttpStandIn server;
    testsupport::HttpStandIn chatServer;
    testsupport::MqttTestBroker broker;
    RecordingScreen delegate;
    // The kit's clock runs ten times faster.
    testsupport::ClockPace kitPace{10};
};
