#pragma once

#include "imkit/MosquittoClient.h"
#include "imkit/connection/TGRPCRequest.h"
#include "imkit/connection/TGTimer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/RetryWaits.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace plat {
class SerialQueue;
}
class TGSessionClientDelegate;

// The kit's one connection to the messaging broker. It decides when the MQTT
// client connects and reconnects (the service tick, every 1 s; 5 s in the
// background; with the broker out of reach and nothing to send, attempts
// come ever more ticks apart, up to 30), publishes queued requests with QoS
// 1 (the send tick, every 0.5 s), completes each request on its PUBACK, and
// hands connection events and received payloads to the facade through one
// callback. Every decision runs on its own serial network queue.
class TGSession : public MosquittoClientDelegate {
public:
    // Event names and objects handed to the action block.
    static const QString kDidConnect;     // number: the CONNACK's return code
    static const QString kDidDisConnect;  // number: the client's disconnect code
    static const QString kRecieveMessage; // bytes: one received payload

    using ActionMessageBlock = std::function<void(const QString& name, const QVariant& object)>;

    static TGSession* instance();
    ~TGSession() override;
    // Signs the connection out: clear(), then forget the client.
    static void DestroyAll();

    // Set by the facade before go(); they take effect on the network queue.
    void setHost(const QString& host);
    void setPort(qint32 port);
    void setUserId(const QString& userId);
    void setSessionId(const QString& sessionId);
    void setActionMessageBlock(ActionMessageBlock block);
    // The payloads read in one network step, on the client's network thread,
    // with the call that acknowledges them to the broker (from any thread,
    // once they are kept; not at all when they could not be). Without it,
    // each payload is raised as kRecieveMessage and acknowledged at once.
    using ReceiveBlock = std::function<void(const QList<QByteArray>& payloads, std::function<void()> acknowledge)>;
    void setReceiveBlock(ReceiveBlock block);

    // Wants the connection and starts the send tick.
    void go();

    // Queues a publish; answers its token at once (the first token is 1).
    qint32 performRpc(const SorelRequest& request, TGRPCRequest::Completion completion);
    qint32 performRpc(const SorelRequest& request, TGRPCRequest::Completion completion, TGRPCRequest::QuickAck quickAck,
                      bool requiresCompletion, qint32 requestClass);
    // Fails the first request with that token that is still queued; a
    // published one is left to its PUBACK.
    void cancelRpc(qint32 token, bool notifyServer);

    // Local whole seconds since 1970 plus the server difference.
    qint32 GetStandardTime() const;
    // Keeps d (server minus local seconds) when it differs from the kept
    // difference by more than 10 s.
    void setTimeDifference(qint32 d);
    qint32 timeDifference() const { return timeDifference_.load(); }

    // Signs the connection out: a request whose publish was written to it
    // may have reached the broker and is left without a result (being sent,
    // as when the app ends), one acknowledged meanwhile succeeds, and every
    // other one still held fails; waits for the network queue (never call
    // it from there).
    void clear();
    void reconnect();
    void suspendNetwork();
    void resumeNetwork();
    quint16 getNextSeqid();

    // The application's life cycle: nothing is published in the background
    // and the connection is checked every 5 s there.
    void didEnterBackground();
    void willEnterForeground();
    // A network status: 0 none, 1 cellular, 2 Wi-Fi or wired.
    void networkReachabilityCallback(qint32 status);

    // Runs the block on the network queue: at once when already there.
    void dispatchOnNetworkQueue(plat::Task block);
    bool isCurrentQueueNetworkQueue() const;

    // MosquittoClientDelegate
    void didConnect(int32_t code) override;
    void didDisconnect(int32_t code) override;
    void didPublish(uint64_t messageId) override;
    void didReceiveMessage(const QByteArray& payload, const QString& topic) override;
    void didReceiveMessages(const QList<Received>& messages) override;
    void didSeeLog(const QString& text) override;

    // What tests look at, read on the network queue.
    struct State {
        bool hasClient = false;
        bool needsConnection = false;
        bool isOffline = false;
        bool isConnecting = false;
        bool isWaitingForFirstData = false;
        qint32 networkStatus = -1;
        int queued = 0;
        int running = 0;
        int successMarkers = 0;
        bool sendTimerScheduled = false;
        double serviceTimeout = 0;
    };
    State state();

private:
    friend class TGSessionClientDelegate;
    TGSession();
    void followHome();
    void dropConnection();
    void keepWhatMayHaveArrived();
    void startWatchingNetwork();
    void raise(const QString& name, const QVariant& object);
    void onConnect(quint64 generation, int32_t code);
    void onDisconnect(quint64 generation, int32_t code);
    void onPublish(quint64 generation, uint64_t messageId);
    void onReceive(quint64 generation, const QList<Received>& messages);
    void acknowledge(quint64 generation, const QList<Received>& messages);
    void checkIfNeedToConnect();
    void retrySoon();
    void sendIfAny();
    void SendMsgResult(const TGRPCRequestPtr& request, bool success);
    void releaseClient();
    void failRunning();

    plat::SerialQueue& queue_;
    std::unique_ptr<TGTimer> serviceTimer_;
    std::unique_ptr<TGTimer> runTimer_;

    // Network queue only.
    std::unique_ptr<MosquittoClient> mqttClient_;
    std::unique_ptr<TGSessionClientDelegate> clientDelegate_;
    std::atomic<quint64> clientGeneration_{0}; // counts released clients
    QString clientUserId_;                     // the client id the client was made with
    bool isOffline_ = true;
    bool isConnecting_ = true;
    bool isWaitingForFirstData_ = true;
    bool needsConnection_ = false;
    bool isSuspended_ = false;
    qint32 networkStatus_ = -1;
    int connectAttempts_ = 0;
    // With the broker out of reach, attempts come less and less often: the
    // ticks the next one still waits, and the waits after each failure.
    int retryWaitTicks_ = 0;
    plat::RetryWaits retryWaits_;
    QList<TGRPCRequestPtr> requestQueue_;
    QHash<quint64, TGRPCRequestPtr> runningDic_;
    QHash<quint64, bool> successDic_;

    // Written by the facade, read on the network queue.
    mutable QMutex settingsMutex_;
    QString host_ = QStringLiteral("192.168.1.1");
    qint32 port_ = 2443;
    QString userId_;
    QString sessionId_;
    ActionMessageBlock actionMessageBlock_;
    ReceiveBlock receiveBlock_;

    std::atomic<qint32> timeDifference_{0};
    std::atomic<qint32> timeOffsetFromUTC_{0};
    std::atomic<qint32> newNetworkStatus_{0};
    std::atomic<qint32> tokenCounter_{0};
    std::atomic<quint16> seqid_{0};
    std::once_flag watchingNetwork_;
};
