#include "imkit/connection/TGSession.h"

#include "imkit/util/VYKitLog.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HostLookup.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"

#include <QDateTime>

#include <algorithm>
#include <mutex>

#include <cstdlib>

const QString TGSession::kDidConnect = QStringLiteral("ActionMessage_DidConnect");
const QString TGSession::kDidDisConnect = QStringLiteral("ActionMessage_DidDisConnect");
const QString TGSession::kRecieveMessage = QStringLiteral("ActionMessage_RecieveMessage");

namespace {

constexpr double kServiceTick = 1.0;
constexpr double kBackgroundServiceTick = 5.0;
constexpr double kSendTick = 0.5;
// While a CONNACK is awaited, a new attempt is made on every 11th tick.
constexpr int kTicksBeforeNewAttempt = 10;
// With the broker out of reach and nothing to send, the ticks skipped
// between two attempts double from none up to this (an attempt at least
// every 30 s in the foreground): each attempt wakes the app and its
// network; a text handed meanwhile is tried for at the next tick.
constexpr int kMostTicksSkipped = 29;
constexpr int kNoConnection = 4; // the MQTT library's "no socket"

plat::SerialQueue& networkQueue()
{
    static plat::SerialQueue* queue = new plat::SerialQueue(QStringLiteral("kit.session.network"));
    return *queue;
}

} // namespace

// Tags the calls of one client, so that a late report of a client already
// released (a PUBACK, a disconnection) cannot change the state kept for its
// successor.
class TGSessionClientDelegate : public MosquittoClientDelegate {
public:
    TGSessionClientDelegate(TGSession* session, quint64 generation) : session_(session), generation_(generation) {}
    void didConnect(int32_t code) override { session_->onConnect(generation_, code); }
    void didDisconnect(int32_t code) override { session_->onDisconnect(generation_, code); }
    void didPublish(uint64_t messageId) override { session_->onPublish(generation_, messageId); }
    void didReceiveMessage(const QByteArray& payload, const QString& topic) override
    {
        session_->didReceiveMessage(payload, topic);
    }
    void didReceiveMessages(const QList<Received>& messages) override { session_->onReceive(generation_, messages); }
    void didSeeLog(const QString& text) override { session_->didSeeLog(text); }

private:
    TGSession* session_;
    quint64 generation_;
};

TGSession* TGSession::instance()
{
    static TGSession* session = new TGSession;
    return session;
}

TGSession::TGSession() : queue_(networkQueue()), retryWaits_(1, kMostTicksSkipped, true)
{
    serviceTimer_ = std::make_unique<TGTimer>(
        kServiceTick, true, [this] { checkIfNeedToConnect(); }, queue_);
    runTimer_ = std::make_unique<TGTimer>(
        kSendTick, true, [this] { sendIfAny(); }, queue_);
    dispatchOnNetworkQueue([this] { serviceTimer_->start(); });

    auto& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(nullptr, QString::fromLatin1(plat::Application::DidEnterBackgroundNotification),
                       [this](const plat::Notification&) { didEnterBackground(); });
    center.addObserver(nullptr, QString::fromLatin1(plat::Application::WillEnterForegroundNotification),
                       [this](const plat::Notification&) { willEnterForeground(); });
    plat::AppFolders::whenHomeMoves([this] { followHome(); });
}

// The connection belongs to the sign-in of the home's user: when the home
// moves, it is dropped (requests held fail, as at a sign-out) and the
// session starts over as at launch, with no credentials, requests numbered
// from 1 and no time difference learnt. The broker's address, the handlers
// and what the network and the life cycle reported stay.
void TGSession::followHome()
{
    // Nothing is logged here: the kit log is moving to the new home's files,
    // where a line of this move would come before the home's first one.
    queue_.sync([this] {
        dropConnection();
        isSuspended_ = false;
        connectAttempts_ = 0;
        retrySoon();
        clientUserId_.clear();
        tokenCounter_ = 0;
        seqid_ = 0;
        timeDifference_ = 0;
        timeOffsetFromUTC_ = 0;
    });
    QMutexLocker lock(&settingsMutex_);
    userId_.clear();
    sessionId_.clear();
}

TGSession::~TGSession() = default;

// Watching starts with the first go(): nothing is attempted before it, and a
// process that only asks the standard time never loads a network backend.
void TGSession::startWatchingNetwork()
{
    // The reachability object lives on the main thread and reports there.
    plat::mainQueue().async([this] {
        plat::Reachability& reachability = plat::Reachability::shared();
        QObject::connect(&reachability, &plat::Reachability::statusChanged, &reachability,
                         [this](plat::Reachability::Status status) { networkReachabilityCallback(status); });
        networkReachabilityCallback(reachability.status());
    });
}

void TGSession::DestroyAll()
{
    instance()->clear();
    MosquittoClient::destroy();
}

// --- settings ---------------------------------------------------------------

void TGSession::setHost(const QString& host)
{
    QMutexLocker lock(&settingsMutex_);
    host_ = host;
}

void TGSession::setPort(qint32 port)
{
    QMutexLocker lock(&settingsMutex_);
    port_ = port;
}

void TGSession::setUserId(const QString& userId)
{
    QMutexLocker lock(&settingsMutex_);
    userId_ = userId;
}

void TGSession::setSessionId(const QString& sessionId)
{
    QMutexLocker lock(&settingsMutex_);
    sessionId_ = sessionId;
}

void TGSession::setActionMessageBlock(ActionMessageBlock block)
{
    QMutexLocker lock(&settingsMutex_);
    actionMessageBlock_ = std::move(block);
}

void TGSession::setReceiveBlock(ReceiveBlock block)
{
    QMutexLocker lock(&settingsMutex_);
    receiveBlock_ = std::move(block);
}

void TGSession::raise(const QString& name, const QVariant& object)
{
    ActionMessageBlock block;
    {
        QMutexLocker lock(&settingsMutex_);
        block = actionMessageBlock_;
    }
    if (block)
        block(name, object);
}

// --- queue ------------------------------------------------------------------

void TGSession::dispatchOnNetworkQueue(plat::Task block)
{
    if (queue_.isCurrent())
        block();
    else
        queue_.async(std::move(block));
}

bool TGSession::isCurrentQueueNetworkQueue() const
{
    return queue_.isCurrent();
}

TGSession::State TGSession::state()
{
    State state;
    queue_.sync([&] {
        state.hasClient = mqttClient_ != nullptr;
        state.needsConnection = needsConnection_;
        state.isOffline = isOffline_;
        state.isConnecting = isConnecting_;
        state.isWaitingForFirstData = isWaitingForFirstData_;
        state.networkStatus = networkStatus_;
        state.queued = static_cast<int>(requestQueue_.size());
        state.running = static_cast<int>(runningDic_.size());
        state.successMarkers = static_cast<int>(successDic_.size());
        state.sendTimerScheduled = runTimer_->isScheduled();
        state.serviceTimeout = serviceTimer_->timeout();
    });
    return state;
}

// --- starting and stopping --------------------------------------------------

void TGSession::go()
{
    std::call_once(watchingNetwork_, [this] { startWatchingNetwork(); });
    dispatchOnNetworkQueue([this] {
        VYKitLog(QStringLiteral("TGSession go"));
        needsConnection_ = true;
        retrySoon();
        QString userId;
        {
            QMutexLocker lock(&settingsMutex_);
            userId = userId_;
        }
        // A client made for another identity cannot carry this one: the next
        // tick makes a new client.
        if (mqttClient_ && clientUserId_ != userId) {
            releaseClient();
            failRunning();
        }
        if (!runTimer_->isScheduled())
            runTimer_->start();
    });
}

void TGSession::clear()
{
    queue_.sync([this] {
        VYKitLog(QStringLiteral("TGSession clear"));
        keepWhatMayHaveArrived();
        dropConnection();
    });
}

// Network queue only. A sign-out ends the connection as an app that ends
// does: a publish the connection wrote may have reached the broker, so it
// is neither failed nor sent but stays being sent (so the kit's store keeps
// it, and the next sign-in sends it again; a peer that has it keeps one
// copy). One the broker acknowledged meanwhile is sent; what never went out
// fails with the rest.
void TGSession::keepWhatMayHaveArrived()
{
    if (!mqttClient_ || runningDic_.isEmpty())
        return;
    mqttClient_->disconnect(); // what is written goes out before the DISCONNECT
    QList<quint64> ids = runningDic_.keys();
    std::sort(ids.begin(), ids.end());
    int kept = 0;
    for (quint64 id : ids) {
        switch (mqttClient_->fateOf(id)) {
        case MosquittoClient::Fate::Acknowledged:
            SendMsgResult(runningDic_.take(id), true);
            break;
        case MosquittoClient::Fate::MayHaveArrived:
            runningDic_.remove(id);
            ++kept;
            break;
        case MosquittoClient::Fate::NeverSent:
            break;
        }
    }
    if (kept > 0)
        VYKitLog(QStringLiteral("%1 publishes written to the connection stay being sent").arg(kept));
}

// Network queue only.
void TGSession::dropConnection()
{
    needsConnection_ = false;
    runTimer_->invalidate();
    releaseClient();
    isConnecting_ = true;
    // A marker kept from this connection must not complete a later
    // request that happens to draw the same message id.
    successDic_.clear();
    failRunning();
    const QList<TGRPCRequestPtr> queued = std::exchange(requestQueue_, {});
    for (const TGRPCRequestPtr& request : queued)
        SendMsgResult(request, false);
}

void TGSession::releaseClient()
{
    if (!mqttClient_)
        return;
    mqttClient_->disconnect();
    mqttClient_->setDelegate(nullptr);
    mqttClient_.reset();
    clientDelegate_.reset();
    ++clientGeneration_;
}

void TGSession::failRunning()
{
    QList<quint64> ids = runningDic_.keys();
    std::sort(ids.begin(), ids.end());
    for (quint64 id : ids)
        SendMsgResult(runningDic_.take(id), false);
}

void TGSession::reconnect()
{
    queue_.sync([this] {
        VYKitLog(QStringLiteral("TGSession reconnect"));
        if (mqttClient_) {
            mqttClient_->disconnect();
            mqttClient_->setHost(QString());
        }
        needsConnection_ = true;
        isWaitingForFirstData_ = true;
        isConnecting_ = true;
        retrySoon();
        VYKitLog(QStringLiteral("TGSession reconnect end"));
    });
}

void TGSession::suspendNetwork()
{
    dispatchOnNetworkQueue([this] {
        isSuspended_ = true;
        releaseClient();
        failRunning(); // their client is gone: nothing would re-send them
        isConnecting_ = true;
    });
}

void TGSession::resumeNetwork()
{
    dispatchOnNetworkQueue([this] { isSuspended_ = false; });
}

quint16 TGSession::getNextSeqid()
{
    quint16 current = seqid_.load();
    quint16 next = 0;
    do {
        next = current + 1 == 65535 ? 1 : static_cast<quint16>(current + 1);
    } while (!seqid_.compare_exchange_weak(current, next));
    return next;
}

// --- requests ---------------------------------------------------------------

qint32 TGSession::performRpc(const SorelRequest& request, TGRPCRequest::Completion completion)
{
    return performRpc(request, std::move(completion), {}, true, 0);
}

qint32 TGSession::performRpc(const SorelRequest& request, TGRPCRequest::Completion completion,
                             TGRPCRequest::QuickAck quickAck, bool requiresCompletion, qint32 requestClass)
{
    const qint32 token = ++tokenCounter_;
    dispatchOnNetworkQueue([=, this] {
        auto rpc = std::make_shared<TGRPCRequest>();
        rpc->token = token;
        rpc->requestClass = requestClass;
        rpc->rawRequest = request;
        rpc->completionBlock = completion;
        rpc->quickAckBlock = quickAck;
        rpc->requiresCompletion = requiresCompletion;
        rpc->runningMessageSeqNo = request.seqid;
        requestQueue_.append(rpc);
    });
    return token;
}

void TGSession::cancelRpc(qint32 token, bool)
{
    dispatchOnNetworkQueue([this, token] {
        for (qsizetype i = 0; i < requestQueue_.size(); ++i) {
            if (requestQueue_[i]->token == token) {
                SendMsgResult(requestQueue_.takeAt(i), false);
                return;
            }
        }
    });
}

void TGSession::SendMsgResult(const TGRPCRequestPtr& request, bool success)
{
    if (success && request->quickAckBlock)
        request->quickAckBlock();
    if (request->completionBlock)
        request->completionBlock(request->token, QVariant(), !success);
}

// --- ticks ------------------------------------------------------------------

void TGSession::checkIfNeedToConnect()
{
    if (!needsConnection_ || isSuspended_)
        return;
    QString host;
    QString userId;
    QString sessionId;
    qint32 port = 0;
    {
        QMutexLocker lock(&settingsMutex_);
        host = host_;
        userId = userId_;
        sessionId = sessionId_;
        port = port_;
    }
    // "No network" is the platform's word for no default route: a broker on
    // loopback or on a network the system still has a route to is tried.
    if (isOffline_ && !plat::Reachability::hasRouteTo(host))
        return;
    if (!mqttClient_) {
        mqttClient_ = std::make_unique<MosquittoClient>(userId);
        clientUserId_ = userId;
        mqttClient_->setPort(static_cast<uint16_t>(port));
        clientDelegate_ = std::make_unique<TGSessionClientDelegate>(this, clientGeneration_);
        mqttClient_->setDelegate(clientDelegate_.get());
        // A received message is acknowledged once it is stored (onReceive).
        mqttClient_->setDeferredAcknowledgement(true);
        isConnecting_ = true;
        isWaitingForFirstData_ = true;
    }
    if (!isConnecting_ && !isWaitingForFirstData_)
        return;
    if (!isConnecting_ && connectAttempts_ < kTicksBeforeNewAttempt) {
        ++connectAttempts_;
        return;
    }
    const bool somethingWaits = !requestQueue_.isEmpty() || !runningDic_.isEmpty();
    if (retryWaitTicks_ > 0 && !somethingWaits) {
        --retryWaitTicks_;
        return;
    }
    retryWaitTicks_ = retryWaits_.next();
    VYKitLog(QStringLiteral("trying to connect start"));
    // Every attempt carries the credentials of the latest sign-in: a broker
    // that refused the old session id would otherwise refuse for ever.
    mqttClient_->setUsername(userId);
    mqttClient_->setPassword(sessionId);
    // ... and the broker's latest address: a client made before the address
    // was set (the sign-in can answer first) would otherwise keep knocking
    // at the built-in one.
    const bool moved = mqttClient_->host() != host || mqttClient_->port() != static_cast<uint16_t>(port);
    mqttClient_->setPort(static_cast<uint16_t>(port));
    const int32_t rc =
        mqttClient_->host().isEmpty() || moved ? mqttClient_->connectToHost(host) : mqttClient_->reconnect();
    VYKitLog(QStringLiteral("trying to connect end %1").arg(rc));
    if (rc == 0)
        isConnecting_ = false;
    isWaitingForFirstData_ = true;
    connectAttempts_ = 0;
}

// Network queue only: the next attempt comes at the next tick.
void TGSession::retrySoon()
{
    retryWaitTicks_ = 0;
    retryWaits_.reset();
}

void TGSession::sendIfAny()
{
    if (isConnecting_ || !mqttClient_ || !needsConnection_)
        return;
    const QList<TGRPCRequestPtr> queued = std::exchange(requestQueue_, {});
    for (const TGRPCRequestPtr& request : queued) {
        int32_t code = 0;
        const int32_t mid =
            mqttClient_->publishData(request->rawRequest.data, request->rawRequest.topic, 1, false, &code);
        if (mid == 0) {
            SendMsgResult(request, false);
            continue;
        }
        // A message the client could not write now (its socket is down) is
        // still kept by the client and goes out after the reconnection: it
        // stays pending under its id like one that went out.
        if (code == kNoConnection)
            VYKitLog(QStringLiteral("publish %1 waits for the reconnection").arg(mid));
        const quint64 id = static_cast<quint64>(mid);
        if (successDic_.remove(id)) {
            SendMsgResult(request, true);
            continue;
        }
        // Ids wrap after 65535; one still waiting under the same id would
        // otherwise never end.
        if (const TGRPCRequestPtr stale = runningDic_.take(id))
            SendMsgResult(stale, false);
        runningDic_.insert(id, request);
    }
}

// --- the client's reports ---------------------------------------------------

void TGSession::didConnect(int32_t code)
{
    onConnect(clientGeneration_.load(), code);
}

void TGSession::didDisconnect(int32_t code)
{
    onDisconnect(clientGeneration_.load(), code);
}

void TGSession::didPublish(uint64_t messageId)
{
    onPublish(clientGeneration_.load(), messageId);
}

void TGSession::onConnect(quint64 generation, int32_t code)
{
    VYKitLog(QStringLiteral("didConnect %1").arg(code));
    dispatchOnNetworkQueue([this, generation, code] {
        if (generation != clientGeneration_)
            return;
        needsConnection_ = false;
        if (code == 0) {
            needsConnection_ = true;
            isWaitingForFirstData_ = false;
            isConnecting_ = false;
            retrySoon();         // a connection lost later is tried for at once
            successDic_.clear(); // markers of the last connection mean nothing now
        }
        raise(kDidConnect, code);
    });
}

void TGSession::onDisconnect(quint64 generation, int32_t code)
{
    VYKitLog(QStringLiteral("didDisconnect %1").arg(code));
    dispatchOnNetworkQueue([this, generation, code] {
        if (generation == clientGeneration_) {
            isConnecting_ = true;
            isWaitingForFirstData_ = true;
        }
        raise(kDidDisConnect, code);
    });
}

void TGSession::onPublish(quint64 generation, uint64_t messageId)
{
    VYKitLog(QStringLiteral("didPublish %1").arg(messageId));
    dispatchOnNetworkQueue([this, generation, messageId] {
        if (generation != clientGeneration_)
            return;
        if (const TGRPCRequestPtr request = runningDic_.take(messageId))
            SendMsgResult(request, true);
        else
            successDic_.insert(messageId, true);
    });
}

void TGSession::didReceiveMessages(const QList<Received>& messages)
{
    onReceive(clientGeneration_.load(), messages);
}

// On the client's network thread. The batch goes on at once and the thread
// returns to its socket: the receiver stores on its own queue and
// acknowledges from there.
void TGSession::onReceive(quint64 generation, const QList<Received>& messages)
{
    ReceiveBlock block;
    {
        QMutexLocker lock(&settingsMutex_);
        block = receiveBlock_;
    }
    if (!block) {
        for (const Received& message : messages)
            didReceiveMessage(message.payload, message.topic);
        acknowledge(generation, messages);
        return;
    }
    QList<QByteArray> payloads;
    payloads.reserve(messages.size());
    for (const Received& message : messages) {
        VYKitLog(QStringLiteral("didReceiveMessage %1: %2").arg(message.topic).arg(message.payload.size()));
        payloads.append(message.payload);
    }
    block(payloads, [this, generation, messages] { acknowledge(generation, messages); });
}

// The PUBACKs go out on the connection the messages came on; a client
// released meanwhile (or a connection replaced) takes none, and the broker
// delivers them again.
void TGSession::acknowledge(quint64 generation, const QList<Received>& messages)
{
    dispatchOnNetworkQueue([this, generation, messages] {
        if (generation != clientGeneration_ || !mqttClient_)
            return;
        mqttClient_->acknowledge(messages);
    });
}

void TGSession::didReceiveMessage(const QByteArray& payload, const QString& topic)
{
    VYKitLog(QStringLiteral("didReceiveMessage %1: %2").arg(topic).arg(payload.size()));
    // The client's buffer ends with this call: the event carries a copy.
    raise(kRecieveMessage, QByteArray(payload.constData(), payload.size()));
}

void TGSession::didSeeLog(const QString& text)
{
    VYKitLog(text);
}

// --- network and life cycle -------------------------------------------------

void TGSession::networkReachabilityCallback(qint32 status)
{
    newNetworkStatus_ = status;
    VYKitLog(QStringLiteral("Network status: %1").arg(status));
    dispatchOnNetworkQueue([this, status] {
        if (status == networkStatus_)
            return;
        const bool first = networkStatus_ == -1;
        isOffline_ = status == 0;
        networkStatus_ = status;
        if (!first)
            plat::HostLookup::forgetAnswers();
        // The platform's first word is no change of network: a connection
        // already made (to a broker the system has a route to) stays.
        if (first && mqttClient_)
            return;
        isConnecting_ = true;
        isWaitingForFirstData_ = true;
        retrySoon();
        // A network that came back (or changed) is tried now, not at the
        // next tick: a connect under way on the old one is replaced.
        checkIfNeedToConnect();
    });
}

void TGSession::didEnterBackground()
{
    dispatchOnNetworkQueue([this] {
        runTimer_->invalidate();
        serviceTimer_->resetTimeout(kBackgroundServiceTick);
    });
}

void TGSession::willEnterForeground()
{
    plat::mainQueue().async([this] { networkReachabilityCallback(plat::Reachability::shared().status()); });
    dispatchOnNetworkQueue([this] {
        if (needsConnection_ && !runTimer_->isScheduled())
            runTimer_->start();
        serviceTimer_->resetTimeout(kServiceTick);
    });
}

// --- time -------------------------------------------------------------------

qint32 TGSession::GetStandardTime() const
{
    return static_cast<qint32>(plat::now().toSecsSinceEpoch() + timeDifference_.load());
}

void TGSession::setTimeDifference(qint32 d)
{
    const qint32 kept = timeDifference_.load();
    const bool stored = std::llabs(static_cast<qint64>(d) - kept) > 10;
    if (stored)
        timeDifference_.store(d);
    const qint32 offset = timeDifference_.load() + QDateTime::currentDateTime().offsetFromUtc();
    const qint32 oldOffset = timeOffsetFromUTC_.exchange(offset);
    const bool moved = std::llabs(static_cast<qint64>(offset) - oldOffset) > 10;
    VYKitLog(QStringLiteral("===== Time Difference: %1, Offset: %2, Dispatch: %3")
                 .arg(timeDifference_.load())
                 .arg(offset)
                 .arg(stored || moved ? 1 : 0));
}
