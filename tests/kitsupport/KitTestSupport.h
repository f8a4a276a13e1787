#pragma once

#include "imkit/VYImKit.h"
#include "tests/kitsupport/StoreTestSupport.h"
#include "tests/support/ClockPace.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/MqttTestBroker.h"

#include <QStringList>

#include <memory>
#include <mutex>

// A listener that records what reaches it, and whether on the main thread.
class RecordingListener : public WendoImKitDelegate {
public:
    void completionSendMessage(const VYMessagePtr& message) override { record("sent", message); }
    void recevieMessage(const VYMessagePtr& message) override { record("received", message); }
    void storeCannotOpen() override { record("store cannot open", nullptr); }

    // "sent <status>", "received <text>" or "store cannot open", in arrival
    // order (messages() holds only the messages).
    QStringList events() const;
    QList<VYMessagePtr> messages() const;
    bool allOnMainThread() const;

private:
    void record(const char* kind, const VYMessagePtr& message);
    mutable std::mutex mutex_;
    QStringList events_;
    QList<VYMessagePtr> messages_;
    bool onMain_ = true;
};

class RecordingConnectDelegate : public WendoImKitConnectDelegate {
public:
    void didConnect(qint32 code) override { record(QStringLiteral("connect %1").arg(code)); }
    void didDisConnect(qint32 code) override { record(QStringLiteral("disconnect %1").arg(code)); }
    QStringList events() const;
    bool allOnMainThread() const;

private:
    void record(const QString& event);
    mutable std::mutex mutex_;
    QStringList events_;
    bool onMain_ = true;
};

// The kit against the loopback IM HTTP stand-in and the test broker, with
// the kit clock ten times faster.
class KitTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The sign-in reply of user `userid` with identification <prefix><id>.
    static QByteArray loginReply(int userid, const QString& prefix, const QString& id, const QString& session = "s1");
    // Signs in and waits for the accepted connection and the user's open store.
    void signIn(int userid, const QString& id, const QString& prefix = "p");
    // Signs out and waits for its completion.
    void signOut();
    // The requests the stand-in received on that path, in order.
    QList<testsupport::StandInRequest> requestsTo(const QString& path) const;
    // Rows (as the sqlite3 command prints them) of the messages in a store.
    QStringList storedMessages(int userid);

    testsupport::HttpStandIn server;
    testsupport::MqttTestBroker broker;
    VYImKit* kit = nullptr;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    std::shared_ptr<RecordingConnectDelegate> connection = std::make_shared<RecordingConnectDelegate>();
    QList<qint32> loginCodes;
    // The kit's clock runs ten times faster.
    testsupport::ClockPace kitPace{10};
};
