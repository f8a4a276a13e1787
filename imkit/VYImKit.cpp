#include "imkit/VYImKit.h"

#include "imkit/connection/TGSession.h"
#include "imkit/connection/TGTimer.h"
#include "imkit/http/MQHttpRquestManager.h"
#include "imkit/messages/PayloadFields.h"
#include "imkit/mqtt/Protocol.h"
#include "imkit/store/MTDatabase.h"
#include "imkit/util/SorelUtil.h"
#include "imkit/util/VYKitLog.h"
#include "imkit/voice/SorelVoiceMsgEngine.h"
#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Values.h"
#include "platform/net/FormFields.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

constexpr int kAttempts = 3;
// How long a sign-out lets what was handed before it go out first.
constexpr double kSignOutWaitSeconds = 3.0;
// A broker that keeps refusing the session is asked again after 1, 2, 4, …
// seconds, at most a minute apart.
constexpr double kLongestReloginDelay = 60.0;
// A server time that took this long to arrive tells nothing.
constexpr qint64 kSlowestTimeReply = 60;
// How long a sign-in waits for a sign-out the server does not answer: as
// long as a connect may take.
constexpr double kSignOutAnswerSeconds = double(mqtt::kConnectTimeoutSeconds);

QString formDescription(const plat::FormFields& fields)
{
    return QStringLiteral("{") + plat::formFieldsForLog(fields) + QStringLiteral("}");
}

} // namespace

VYImKit::VYImKit()
    : session(TGSession::instance())
    , messageStoring_([this] { session->reconnect(); },
                      [this] { tellListeners([](WendoImKitDelegate& listener) { listener.storeCannotOpen(); }); })
{
    SorelVoiceMsgEngine::Instance()->setAutoLoudSpeakerMode(true);
    MQHttpRquestManager::getInstance();
    plat::AppFolders::whenHomeMoves([this] { followHome(); });
}

// The sign-in belongs to the home's user: when the home moves, the kit is
// signed out on this side as at launch (the session dropped the connection
// and failed its publishes before this runs); a sign-in on its way ends
// here. Addresses and listeners stay.
void VYImKit::followHome()
{
    std::optional<WaitingSignIn> waiting;
    {
        QMutexLocker lock(&mutex_);
        ++signInGeneration_;
        waiting = std::exchange(waitingSignIn_, std::nullopt);
        badge_ = false;
        userid_ = 0;
        account_.clear();
        password_.clear();
        token_.clear();
        prefix_.clear();
        userIdf_.clear();
        reloginAttempts_ = 0;
        signOutWait_.reset();
    }
    sendFileDispatchQueue().sync([this] {
        for (const auto& request : std::as_const(requestDict_))
            MQHttpRquestManager::getInstance()->cancelRequestByToken(request);
        requestDict_.clear();
        sendMessage_.clear();
        delayedSendMessage_.clear();
        chatLines_.clear();
        signedOut_ = true;
        tellIfHandedWent();
    });
    if (waiting && waiting->completion)
        plat::mainQueue().async([completion = std::move(waiting->completion)] { completion(-1); });
}

VYImKit* VYImKitInstance()
{
    static VYImKit* kit = new VYImKit;
    return kit;
}

// --- core -------------------------------------------------------------------

qint32 VYImKit::getStandardTime() const
{
    return session->GetStandardTime();
}

qint64 VYImKit::nextSendingTime()
{
    const qint64 now = plat::now().toMSecsSinceEpoch() + static_cast<qint64>(session->timeDifference()) * 1000;
    qint64 last = lastSendingTime_.load();
    qint64 next = 0;
    do {
        // A clock set back by more than a second is followed, not outrun.
        next = now <= last && last - now < 1000 ? last + 1 : now;
    } while (!lastSendingTime_.compare_exchange_weak(last, next));
    return next;
}

plat::SerialQueue& VYImKit::sendFileDispatchQueue()
{
    static plat::SerialQueue* queue = new plat::SerialQueue(QStringLiteral("MQ.messenger.sendfile"));
    return *queue;
}

bool VYImKit::isCurrentQueueSendFileQueue()
{
    return sendFileDispatchQueue().isCurrent();
}

void VYImKit::dispatchOnSendFileQueue(plat::Task block)
{
    plat::SerialQueue& queue = sendFileDispatchQueue();
    if (queue.isCurrent())
        block();
    else
        queue.async(std::move(block));
}

QString VYImKit::loginUrl() const
{
    return QStringLiteral("http://%1/ClientAPI/checkuserpwd").arg(httpServerAddress());
}

QString VYImKit::logoutUrl() const
{
    return QStringLiteral("http://%1/ClientAPI/cancellationuserinfo").arg(httpServerAddress());
}

QString VYImKit::uploadUrl() const
{
    return QStringLiteral("http://%1/ClientAPI/uploadfile").arg(httpServerAddress());
}

QString VYImKit::getTimeUrl() const
{
    return QStringLiteral("http://%1/ClientAPI/gettime").arg(httpServerAddress());
}

// --- identity ---------------------------------------------------------------

bool VYImKit::badge() const
{
    QMutexLocker lock(&mutex_);
    return badge_;
}
qint32 VYImKit::userid() const
{
    QMutexLocker lock(&mutex_);
    return userid_;
}
QString VYImKit::account() const
{
    QMutexLocker lock(&mutex_);
    return account_;
}
QString VYImKit::password() const
{
    QMutexLocker lock(&mutex_);
    return password_;
}
QString VYImKit::token() const
{
    QMutexLocker lock(&mutex_);
    return token_;
}
QString VYImKit::prefix() const
{
    QMutexLocker lock(&mutex_);
    return prefix_;
}
QString VYImKit::userIdf() const
{
    QMutexLocker lock(&mutex_);
    return userIdf_;
}

QString VYImKit::httpServerAddress() const
{
    QMutexLocker lock(&mutex_);
    return httpServerAddress_;
}

// --- server time ------------------------------------------------------------

void VYImKit::setHttpServerAddress(const QString& address)
{
    {
        QMutexLocker lock(&mutex_);
        httpServerAddress_ = address;
    }
    requestTimeDifference();
}

void VYImKit::requestTimeDifference()
{
    const qint32 start = static_cast<qint32>(plat::now().toSecsSinceEpoch());
    {
        QMutexLocker lock(&mutex_);
        startTime_ = start;
    }
    MQHttpRquestManager::getInstance()->doRequestRawHttp(
        getTimeUrl(), kAttempts, {},
        [this](const QString&, const QVariant& reply) {
            if (!plat::isDictionary(reply))
                return;
            VYKitLog(plat::description(reply));
            const qint32 serverTime = plat::intValue(plat::valueForKey(reply, QStringLiteral("time")));
            if (serverTime <= 0)
                return;
            const qint32 now = static_cast<qint32>(plat::now().toSecsSinceEpoch());
            qint32 sent = 0;
            {
                QMutexLocker lock(&mutex_);
                sent = startTime_;
            }
            if (std::llabs(static_cast<qint64>(sent) - now) < kSlowestTimeReply)
                session->setTimeDifference(serverTime - now);
        },
        nullptr);
}

// --- sign-in ----------------------------------------------------------------

void VYImKit::connectHost(const QString& host, qint32 port, const std::weak_ptr<WendoImKitConnectDelegate>& delegate)
{
    session->setHost(host);
    session->setPort(port);
    QMutexLocker lock(&mutex_);
    connectListener_ = delegate;
}

QString VYImKit::credentialsLocked() const
{
    return QStringList{account_, password_, token_, badge_ ? QStringLiteral("1") : QStringLiteral("0")}.join('\n');
}

void VYImKit::login(const QString& account, const QString& password, const QString& tokenID, bool badge,
                    Completion complition)
{
    if (account.isEmpty() || password.isEmpty()) {
        if (complition)
            plat::mainQueue().async([complition] { complition(-1); });
        return;
    }
    const QString passwordText = plat::Hex::encode(plat::Digest::md5(password.toUtf8()), plat::HexCase::Lower);
    quint64 generation = 0;
    bool goesNow = false;
    quint64 boundWait = 0;
    plat::Task hurried;
    std::optional<WaitingSignIn> superseded;
    {
        QMutexLocker lock(&mutex_);
        account_ = account;
        password_ = SorelUtil::makePwd(passwordText, account);
        token_ = tokenID;
        badge_ = badge;
        reloginAttempts_ = 0;
        generation = ++signInGeneration_;
        // Another account's sign-out still waiting for her sends goes now.
        if (signOutWait_ && signOutWait_->account != account) {
            *signOutWait_->hurried = true;
            ++signOutsUnderWay_;
            hurried = std::exchange(signOutWait_, std::nullopt)->go;
        }
        // Two sign-ins on their way at once could be taken by the server in
        // the other order, which keeps the session it issued last; and the
        // sign-out's answer would tear down this sign-in's connection.
        goesNow = !signInOnItsWay_ && signOutsUnderWay_ == 0;
        if (goesNow) {
            signInOnItsWay_ = SignInOnItsWay{generation, credentialsLocked()};
        } else {
            superseded =
                std::exchange(waitingSignIn_, WaitingSignIn{std::move(complition), generation, credentialsLocked()});
            if (signOutsUnderWay_ > 0 && boundedSignOutWait_ == 0)
                boundWait = boundedSignOutWait_ = ++signOutWaits_;
        }
    }
    if (hurried)
        dispatchOnSendFileQueue(std::move(hurried));
    if (goesNow) {
        signIn(std::move(complition), generation);
        return;
    }
    if (superseded && superseded->completion)
        plat::mainQueue().async([completion = std::move(superseded->completion)] { completion(-1); });
    if (boundWait != 0)
        plat::after(TGTimer::milliseconds(kSignOutAnswerSeconds), [this, boundWait] { signOutsUnanswered(boundWait); });
}

void VYImKit::signInWaiting()
{
    std::optional<WaitingSignIn> waiting;
    bool newest = false;
    {
        QMutexLocker lock(&mutex_);
        if (signInOnItsWay_ || signOutsUnderWay_ > 0 || !waitingSignIn_)
            return;
        waiting = std::exchange(waitingSignIn_, std::nullopt);
        newest = waiting->generation == signInGeneration_;
        if (newest)
            signInOnItsWay_ = SignInOnItsWay{waiting->generation, waiting->credentials};
    }
    if (newest) {
        VYKitLog(QStringLiteral("signing in as asked while signing in or out"));
        signIn(std::move(waiting->completion), waiting->generation);
    } else if (waiting->completion) {
        // Signed out since it was asked.
        plat::mainQueue().async([completion = std::move(waiting->completion)] { completion(-1); });
    }
}

void VYImKit::signOutEnded()
{
    {
        QMutexLocker lock(&mutex_);
        if (--signOutsUnderWay_ > 0)
            return;
        boundedSignOutWait_ = 0;
    }
    signInWaiting();
}

void VYImKit::signIn(Completion completion, quint64 generation)
{
    plat::FormFields fields;
    {
        QMutexLocker lock(&mutex_);
        fields = {
            {QStringLiteral("account"), account_},
            {QStringLiteral("userpwd"), password_},
            {QStringLiteral("deviceno"), plat::Device::identifierForVendor()},
            {QStringLiteral("devicetype"), QStringLiteral("0")},
            {QStringLiteral("devicetoken"), token_.isNull() ? QStringLiteral("") : token_},
            {QStringLiteral("nobadge"), !badge_},
        };
    }
    VYKitLog(QStringLiteral("parm:") + formDescription(fields));
    // The request record counts the attempts; its answer may come before
    // the record is kept here, so the two meet under a lock of their own.
    struct Attempts {
        std::mutex lock;
        std::shared_ptr<MQHttpRequset> request;
    };
    auto attempts = std::make_shared<Attempts>();
    const QString url = loginUrl();
    std::lock_guard kept(attempts->lock);
    attempts->request = MQHttpRquestManager::getInstance()->doRequestRawHttp(
        url, kAttempts, fields,
        [this, generation, attempts, completion = std::move(completion)](const QString&, const QVariant& reply) {
            int tried = 1;
            {
                std::lock_guard taken(attempts->lock);
                if (attempts->request)
                    tried = attempts->request->retryCount;
            }
            loginReplied(reply, completion, generation, reply.isValid() ? tried - 1 : tried);
        },
        nullptr);
}

void VYImKit::loginReplied(const QVariant& reply, const Completion& completion, quint64 generation, int lostAttempts)
{
    // A reply without a result is no sign-in: taking it for code 0 would
    // start a connection for user 0 with an empty identity.
    const QVariant result = plat::valueForKey(reply, QStringLiteral("result"));
    qint32 code = plat::isDictionary(reply) && !plat::isNil(result) ? plat::intValue(result) : -1;
    Completion answered = completion;
    Completion supersededCompletion;
    {
        QMutexLocker lock(&mutex_);
        const std::optional<SignInOnItsWay> onItsWay = std::exchange(signInOnItsWay_, std::nullopt);
        if (lostAttempts > 0)
            signInMayBeOvertaken_ = true;
        if (generation != signInGeneration_) {
            // Asked anew while this answer was on its way: the sign-in
            // waiting for it, asking the same with no sign-out since, has
            // its session here, the one the server issued last. Else
            // (signed out, or another account) it must not sign the kit in.
            const bool same = code == 0 && onItsWay && onItsWay->generation == generation && waitingSignIn_
                              && waitingSignIn_->generation == signInGeneration_
                              && waitingSignIn_->credentials == onItsWay->credentials
                              && lastSignOutGeneration_ < generation && signOutsUnderWay_ == 0;
            if (same) {
                WaitingSignIn joined = *std::exchange(waitingSignIn_, std::nullopt);
                supersededCompletion = std::exchange(answered, std::move(joined.completion));
                VYKitLog(QStringLiteral("the sign-in asked meanwhile takes this answer"));
            } else {
                code = -1;
            }
        }
    }
    if (supersededCompletion)
        plat::mainQueue().async([supersededCompletion] { supersededCompletion(-1); });
    // The session id is the user's password at the broker.
    VYKitLog(
        QStringLiteral("login reply %1: %2").arg(code).arg(plat::replyForLog(reply, {QStringLiteral("sessionid")})));
    if (code == 0) {
        const qint32 userid = plat::intValue(plat::valueForKey(reply, QStringLiteral("userid")));
        const QString identity = plat::stringValue(plat::valueForKey(reply, QStringLiteral("identification")));
        const QVariant prefixValue = plat::valueForKey(reply, QStringLiteral("prefix"));
        const QString prefix = plat::isText(prefixValue) ? prefixValue.toString() : QString();
        const QString userIdf =
            !prefix.isEmpty() && identity.startsWith(prefix) ? identity.mid(prefix.size()) : identity;
        {
            QMutexLocker lock(&mutex_);
            userid_ = userid;
            prefix_ = prefix;
            userIdf_ = userIdf;
        }
        MTDatabase::initDatabaseWithName(QStringLiteral("MQTTIM%1").arg(userid));
        messageStoring_.storeOpened();
        dispatchOnSendFileQueue([this] { signedOut_ = false; });
        sendUnacknowledged();
        takeSessionEvents();
        session->setUserId(identity);
        session->setSessionId(plat::stringValue(plat::valueForKey(reply, QStringLiteral("sessionid"))));
        session->go();
    }
    if (answered)
        plat::mainQueue().async([answered, code] { answered(code); });
    signInWaiting();
}

// The session is the process's one connection, not the facade's own: each
// sign-in takes its events, so that they reach this facade whatever used
// the session before.
void VYImKit::takeSessionEvents()
{
    session->setActionMessageBlock(
        [this](const QString& name, const QVariant& object) { actionMessage(name, object); });
    session->setReceiveBlock([this](const QList<QByteArray>& payloads, std::function<void()> acknowledge) {
        received(payloads, std::move(acknowledge));
    });
}

// The broker refused the session (CONNACK 5): sign in again with what the
// last sign-in kept, waiting longer after each refusal in a row.
void VYImKit::signInAgain()
{
    double delay = 0;
    quint64 generation = 0;
    {
        QMutexLocker lock(&mutex_);
        if (reloginAttempts_ > 0)
            delay = std::min(kLongestReloginDelay, static_cast<double>(1 << std::min(reloginAttempts_ - 1, 6)));
        ++reloginAttempts_;
        generation = signInGeneration_;
    }
    VYKitLog(QStringLiteral("the broker refused the session: signing in again in %1 s").arg(delay));
    plat::after(TGTimer::milliseconds(delay), [this, generation] {
        {
            QMutexLocker lock(&mutex_);
            if (generation != signInGeneration_)
                return; // signed out or in anew meanwhile
            if (signOutsUnderWay_ > 0 || signInOnItsWay_)
                return; // the sign-in on its way, or waiting, brings a new session
            signInOnItsWay_ = SignInOnItsWay{generation, credentialsLocked()};
        }
        signIn(nullptr, generation);
    });
}

bool VYImKit::signInAgainIfOvertaken()
{
    quint64 generation = 0;
    {
        QMutexLocker lock(&mutex_);
        if (!std::exchange(signInMayBeOvertaken_, false))
            return false;
        generation = signInGeneration_;
    }
    VYKitLog(QStringLiteral("the broker took a later session: an unanswered sign-in may have reached the server "
                            "late; signing in again"));
    plat::after(0, [this, generation] {
        {
            QMutexLocker lock(&mutex_);
            if (generation != signInGeneration_ || signOutsUnderWay_ > 0 || signInOnItsWay_)
                return; // signed out or in anew meanwhile, or a sign-in brings a new session
            signInOnItsWay_ = SignInOnItsWay{generation, credentialsLocked()};
        }
        signIn(nullptr, generation);
    });
    return true;
}

void VYImKit::logout(Completion completion)
{
    quint64 generation = 0;
    {
        // A sign-in still on its way, or one waiting after a refusal, ends here.
        QMutexLocker lock(&mutex_);
        generation = ++signInGeneration_;
        lastSignOutGeneration_ = generation;
    }
    const qint32 signedIn = userid();
    if (signedIn == 0) {
        if (completion)
            plat::mainQueue().async([completion] { completion(0); });
        return;
    }
    // What the user sent before the sign-out goes out first (a text just
    // sent, a picture uploading and what its chat handed behind it), for a
    // while at most: a sign-out the screens ask for (the app going to the
    // background, a notice opened) must not fail it.
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto hurried = std::make_shared<bool>(false);
    plat::Task go = [this, once, hurried, signedIn, generation, completion = std::move(completion)] {
        if (once->exchange(true))
            return;
        {
            QMutexLocker lock(&mutex_);
            if (signOutWait_ && signOutWait_->hurried == hurried)
                signOutWait_.reset();
            if (!*hurried) {
                if (generation != signInGeneration_) {
                    // Signed in anew as the same account meanwhile: that
                    // sign-in has the connection and what was handed.
                    if (completion)
                        plat::mainQueue().async([completion] { completion(0); });
                    return;
                }
                ++signOutsUnderWay_; // a hurrying sign-in counted it already
            }
        }
        signOut(signedIn, completion);
    };
    {
        QMutexLocker lock(&mutex_);
        signOutWait_ = SignOutWait{account_, hurried, go};
    }
    whenHandedWent(std::move(go));
}

void VYImKit::signOut(qint32 signedIn, Completion completion)
{
    auto telling = std::make_shared<SignOutTelling>();
    telling->completion = std::move(completion);
    signOutsTelling_.push_back(telling);
    telling->request = MQHttpRquestManager::getInstance()->doRequestRawHttp(
        logoutUrl(), kAttempts, {{QStringLiteral("userid"), signedIn}},
        [this, telling](const QString&, const QVariant&) { endSignOut(telling); }, nullptr);
}

void VYImKit::endSignOut(const std::shared_ptr<SignOutTelling>& telling)
{
    if (telling->ended)
        return;
    telling->ended = true;
    std::erase(signOutsTelling_, telling);
    {
        QMutexLocker lock(&mutex_);
        userid_ = 0;
    }
    const Completion completion = telling->completion;
    dispatchOnSendFileQueue([this, completion] {
        for (const auto& request : std::as_const(requestDict_))
            MQHttpRquestManager::getInstance()->cancelRequestByToken(request);
        requestDict_.clear();
        // Ends every request still held (failed, unless the broker
        // may have it: that one stays being sent); those results
        // come back through the publish result after this block. A
        // message handed from now on fails at once: no connection
        // would ever take it.
        signedOut_ = true;
        TGSession::DestroyAll();
        sendMessage_.clear();
        delayedSendMessage_.clear();
        failChatLines();
        // Done once those failures are stored: a process that ends
        // after signing out keeps every message in its history, and
        // a sign-in waiting for this sign-out resends from there.
        sendFileDispatchQueue().async([this, completion] {
            messageStoring_.whenStored([this, completion] {
                signOutEnded();
                if (completion)
                    plat::mainQueue().async([completion] { completion(0); });
            });
        });
    });
}

void VYImKit::signOutsUnanswered(quint64 wait)
{
    dispatchOnSendFileQueue([this, wait] {
        {
            QMutexLocker lock(&mutex_);
            if (boundedSignOutWait_ != wait || !waitingSignIn_)
                return;
        }
        // The server may never answer (the network dropped the request):
        // the user wants chat back, and the kit signs out here as it does
        // whatever the answer. Its request goes no more, so no later
        // attempt ends the new session at the server.
        const std::vector<std::shared_ptr<SignOutTelling>> unanswered = signOutsTelling_;
        for (const std::shared_ptr<SignOutTelling>& telling : unanswered) {
            VYKitLog(QStringLiteral("the server did not answer the sign-out in %1 s: signed out here")
                         .arg(kSignOutAnswerSeconds));
            MQHttpRquestManager::getInstance()->cancelRequestByToken(telling->request);
            endSignOut(telling);
        }
    });
}

void VYImKit::whenHandedWent(plat::Task then)
{
    auto once = std::make_shared<std::atomic<bool>>(false);
    plat::Task fire = [once, then = std::move(then)] {
        if (!once->exchange(true))
            then();
    };
    dispatchOnSendFileQueue([this, fire] {
        if (sendMessage_.isEmpty() && chatLines_.isEmpty()) {
            fire();
            return;
        }
        VYKitLog(QStringLiteral("signing out once %1 messages in flight and %2 chats behind an upload went")
                     .arg(sendMessage_.size())
                     .arg(chatLines_.size()));
        handedWaiters_.append(fire);
        plat::after(TGTimer::milliseconds(kSignOutWaitSeconds), [this, fire] { dispatchOnSendFileQueue(fire); });
    });
}

// On the send-file queue, whenever a message went (or failed).
void VYImKit::tellIfHandedWent()
{
    if (handedWaiters_.isEmpty() || !sendMessage_.isEmpty() || !chatLines_.isEmpty())
        return;
    for (const plat::Task& waiter : std::exchange(handedWaiters_, {}))
        waiter();
}

// --- listeners --------------------------------------------------------------

void VYImKit::addMessageListener(const std::shared_ptr<WendoImKitDelegate>& listener)
{
    QMutexLocker lock(&mutex_);
    std::erase_if(listeners_, [&](const auto& kept) { return kept.expired() || kept.lock() == listener; });
    listeners_.push_back(listener);
}

void VYImKit::removeMessageListener(const std::shared_ptr<WendoImKitDelegate>& listener)
{
    QMutexLocker lock(&mutex_);
    std::erase_if(listeners_, [&](const auto& kept) { return kept.expired() || kept.lock() == listener; });
}

void VYImKit::tellListeners(const std::function<void(WendoImKitDelegate&)>& call)
{
    plat::mainQueue().async([this, call] {
        std::vector<std::weak_ptr<WendoImKitDelegate>> listeners;
        {
            QMutexLocker lock(&mutex_);
            listeners = listeners_;
        }
        for (const auto& weak : listeners) {
            if (const auto listener = weak.lock())
                call(*listener);
        }
    });
}

void VYImKit::tellConnectDelegate(const std::function<void(WendoImKitConnectDelegate&)>& call)
{
    plat::mainQueue().async([this, call] {
        std::shared_ptr<WendoImKitConnectDelegate> delegate;
        {
            QMutexLocker lock(&mutex_);
            delegate = connectListener_.lock();
        }
        if (delegate)
            call(*delegate);
    });
}

// --- voice ------------------------------------------------------------------

bool VYImKit::startRecording(std::function<void(qint32)> levelBlock)
{
    return SorelVoiceMsgEngine::Instance()->StartRecording(std::move(levelBlock));
}

std::optional<QString> VYImKit::stopRecording(bool cancel, qint32* duration)
{
    return SorelVoiceMsgEngine::Instance()->StopRecording(cancel, duration);
}

bool VYImKit::startPlay(const QString& fileName, quint64 messageId, std::function<void(float)> progressBlock,
                        std::function<void(bool)> statusBlock)
{
    return SorelVoiceMsgEngine::Instance()->StartPlay(fileName, messageId, std::move(progressBlock),
                                                      std::move(statusBlock));
}

void VYImKit::stopPlay()
{
    SorelVoiceMsgEngine::Instance()->StopPlay();
}
void VYImKit::stopAll()
{
    SorelVoiceMsgEngine::StopAll();
}
void VYImKit::setAutoLoudSpeakerMode(bool on)
{
    SorelVoiceMsgEngine::Instance()->setAutoLoudSpeakerMode(on);
}
void VYImKit::setLoudSpeaker(bool on)
{
    SorelVoiceMsgEngine::Instance()->setLoudSpeaker(on);
}
void VYImKit::setForceDisableAutoLock(bool on)
{
    SorelVoiceMsgEngine::Instance()->setForceDisableAutoLock(on);
}

void VYImKit::setAutoBlackScreen(bool blackScreen, bool autoChangeSpeaker)
{
    SorelVoiceMsgEngine::Instance()->setAutoBlackScreen(blackScreen, autoChangeSpeaker);
}
