#pragma once

#include "imkit/messages/VYMessage.h"
#include "imkit/store/MessageStoring.h"
#include "platform/dispatch/Dispatch.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MQHttpRequset;
class TGSession;
namespace plat {
class SerialQueue;
}

// Listener of sent and received messages; both are called on the main queue.
class WendoImKitDelegate {
public:
    virtual ~WendoImKitDelegate() = default;
    // A send ended: mStatus 1 sent (the broker acknowledged it), 2 failed.
    // Reported at once, whatever the store does: the state is stored as soon
    // as the store takes it, and waits in memory until then.
    virtual void completionSendMessage(const VYMessagePtr& message) {}
    // A received message, already stored.
    virtual void recevieMessage(const VYMessagePtr& message) {}
    // The user's store cannot take messages now (most often the phone's
    // storage is full: the store cannot be opened, written, or a received
    // file cannot be written): received messages wait unacknowledged, and
    // the states of sent ones in memory, while the kit tries it again. Once
    // until a message is stored again; not for a store that another
    // connection holds busy a while.
    virtual void storeCannotOpen() {}
};

// Listener of the broker connection; called on the main queue.
class WendoImKitConnectDelegate {
public:
    virtual ~WendoImKitConnectDelegate() = default;
    // The CONNACK's return code: 0 accepted, 4 the account is used elsewhere.
    virtual void didConnect(qint32 code) = 0;
    // 0 after the kit's own disconnect, 1 when the keep-alive expired,
    // otherwise the client's error code.
    virtual void didDisConnect(qint32 code) = 0;
};

// The messaging kit's facade: the one object through which the app uses the
// kit. It signs in over the kit's HTTP API, opens the user's store, starts
// the broker connection, sends messages (uploading pictures and files
// first), stores and hands on received ones, and reports every result on
// the main queue.
//
// Threads: the app calls it from the main thread. Its identity and
// credentials are guarded by one lock; the tables of messages in flight
// (sendMessage, requestDict, delayedSendMessage) are touched only on the
// send-file queue.
class VYImKit {
public:
    using Completion = std::function<void(qint32 code)>;
    using MessageBlock = std::function<void(const VYMessagePtr& message)>;
    using ProgressBlock = std::function<void(const VYMessagePtr& message, float progress)>;

    TGSession* session = nullptr;

    // --- core ---------------------------------------------------------------
    // Local whole seconds since 1970 corrected by the server's difference.
    qint32 getStandardTime() const;
    // The standard time in milliseconds for a message about to be sent:
    // 1 ms past the last one when the clock has not moved on, so two
    // messages of this kit never carry one time.
    qint64 nextSendingTime();
    // The serial queue of the kit's transfers and their results.
    plat::SerialQueue& sendFileDispatchQueue();
    bool isCurrentQueueSendFileQueue();
    // Runs the block on the send-file queue: at once when already there.
    void dispatchOnSendFileQueue(plat::Task block);
    QString loginUrl() const;
    QString logoutUrl() const;
    QString uploadUrl() const;
    QString getTimeUrl() const;

    // --- sign-in, connection and listeners ----------------------------------
    // Host or host:port of the kit's HTTP server; then asks the server time.
    void setHttpServerAddress(const QString& address);
    QString httpServerAddress() const;
    void requestTimeDifference();
    // The broker's address and the connect delegate; opens no connection.
    void connectHost(const QString& host, qint32 port, const std::weak_ptr<WendoImKitConnectDelegate>& delegate);
    // Signs in (code 0 on the main queue), opens the user's store and starts
    // the broker connection. -1: no account or password, no usable reply, or
    // a later sign-in or sign-out came first. One sign-in asks the server at
    // a time, so the server takes them in the order asked and the session
    // kept is the one it issued last: one asked while another is on its way
    // waits for that answer, and takes it as its own when it asks the same
    // with no sign-out between (else it asks then). One asked while a
    // sign-out is telling the server goes once that sign-out has torn its
    // connection down, so the sign-out never ends the newer sign-in's; a
    // sign-out the server leaves unanswered for a connect time-out (kit
    // clock) is given up then: it ends here as if answered, and its request
    // goes no more.
    void login(const QString& account, const QString& password, const QString& tokenID, bool badge,
               Completion complition);
    // Signs out: once what was handed before went (or after a few seconds
    // at most), the server is told, transfers are cancelled (a picture or
    // file still uploading ends as failed, reported to the listeners, and so
    // does what its chat handed behind it), the connection is torn down (a publish written to it that the broker has not
    // acknowledged stays being sent, as when the app ends, and goes again at
    // the next sign-in; one never written ends as failed, and so does any
    // handed later, until the next sign-in); then 0, once the states of
    // every sent message are stored (or wait in memory for a failing store).
    void logout(Completion completion);
    void addMessageListener(const std::shared_ptr<WendoImKitDelegate>& listener);
    void removeMessageListener(const std::shared_ptr<WendoImKitDelegate>& listener);

    bool badge() const;
    qint32 userid() const;
    QString account() const;
    QString password() const; // the digest sent at sign-in, never the password
    QString token() const;
    QString prefix() const;
    QString userIdf() const; // becomes the fromid of every sent message

    // --- voice, on the voice engine -----------------------------------------
    bool startRecording(std::function<void(qint32 level)> levelBlock);
    std::optional<QString> stopRecording(bool cancel, qint32* duration);
    bool startPlay(const QString& fileName, quint64 messageId, std::function<void(float)> progressBlock,
                   std::function<void(bool)> statusBlock);
    void stopPlay();
    void stopAll();
    void setAutoLoudSpeakerMode(bool on);
    void setAutoBlackScreen(bool blackScreen, bool autoChangeSpeaker);
    void setLoudSpeaker(bool on);
    void setForceDisableAutoLock(bool on);

    // --- sending, receiving and dispatch ------------------------------------
    void sendeMessage(const VYMessagePtr& message);
    void sendeMessage(const VYMessagePtr& message, ProgressBlock progress);
    // Text, voice and command messages are published at once; pictures and
    // files are uploaded first (success: uploaded and queued for publishing).
    // Messages of one chat go out in the order handed: one handed behind a
    // picture or file of its chat still uploading waits until that went out
    // (or failed), however long the upload takes; other chats do not wait.
    // The outcome reaches every listener through completionSendMessage.
    // A message handed to the connection is kept in the store as being sent
    // (state 0) until the broker acknowledges it; what a process left so is
    // sent again at the next sign-in.
    void sendeMessage(const VYMessagePtr& message, ProgressBlock progress, MessageBlock success, MessageBlock failure);
    void sendRealMessage(const VYMessagePtr& message);
    void uploadFile(quint64 messageId, ProgressBlock progress, MessageBlock success, MessageBlock failure);
    // Cancels a running upload (no callback; what its chat handed behind it
    // goes on) or a publish still queued or waiting behind an upload
    // (reported failed).
    void cancelMessage(const VYMessagePtr& message);
    // The connection manager's events.
    void actionMessage(const QString& name, const QVariant& object);
    void downloadMessageFile(const VYMessagePtr& message, ProgressBlock progress, MessageBlock success,
                             MessageBlock failure);
    void cancelDownload(const VYMessagePtr& message);
    QImage imagedWithFileName(const QString& name) const;

    // The topic a message is published on.
    QString topicOf(const VYMessage& message) const;

    // The payloads of one network read (from the connection manager, on the
    // MQTT network thread): read, stored in one transaction (tried again
    // while the store fails, see MessageStoring), handed to the listeners,
    // and then acknowledged through `acknowledge`. Returns at once.
    void received(const QList<QByteArray>& payloads, std::function<void()> acknowledge);

private:
    friend VYImKit* VYImKitInstance();
    VYImKit();
    void followHome();

    // Asks the server; the caller made it the sign-in on its way.
    void signIn(Completion completion, quint64 generation);
    // The sign-in waiting goes, once none is on its way and no sign-out
    // tells the server; one that is no longer the newest answers -1.
    void signInWaiting();
    // A sign-out that told the server is done with the connection: a
    // sign-in asked meanwhile goes now, if it is still the newest.
    void signOutEnded();
    void loginReplied(const QVariant& reply, const Completion& completion, quint64 generation, int lostAttempts);
    // The broker refused the session as used elsewhere (CONNACK 4): true
    // when that may be an attempt of the kit's own that the server took
    // late, and the kit signs in again (once) instead of giving up.
    bool signInAgainIfOvertaken();
    // Sign-in credentials as one text: two sign-ins asking the same have one.
    QString credentialsLocked() const;
    void signInAgain();
    void takeSessionEvents();
    void publish(const VYMessagePtr& message, const QByteArray& data);
    void sendUnacknowledged();
    void publishEnded(const VYMessagePtr& message, qint32 token, bool failed);
    // The server is told, transfers are cancelled, the connection goes.
    void signOut(qint32 signedIn, Completion completion);
    // A sign-out telling the server (send-file queue only).
    struct SignOutTelling {
        std::shared_ptr<MQHttpRequset> request;
        Completion completion;
        bool ended = false;
    };
    // The sign-out's answer came (or never will): transfers are cancelled,
    // the connection goes; once only.
    void endSignOut(const std::shared_ptr<SignOutTelling>& telling);
    // A sign-in has waited a connect time-out for the sign-outs telling the
    // server: they end here, and their requests go no more.
    void signOutsUnanswered(quint64 wait);
    // Runs `then` on the send-file queue once no publish is in flight and
    // no chat waits behind an upload, or after kSignOutWaitSeconds.
    void whenHandedWent(plat::Task then);
    void tellIfHandedWent();
    // A message handed for sending, with what its sender wants to hear.
    struct Handed {
        VYMessagePtr message;
        ProgressBlock progress;
        MessageBlock success;
        MessageBlock failure;
    };
    static QString chatLineKey(const VYMessage& message);
    // Puts a handed message at the end of its chat's line; sends the line.
    void handOn(Handed handed);
    // Sends the line of `key` from its head up to the next picture or file,
    // whose upload it starts (that one stays at the head until it ends).
    void sendChatLine(const QString& key);
    // The upload at the head of its chat's line ended: the rest go on.
    void uploadEnded(const VYMessage& message);
    // Signed out: each upload still running (cancelled) fails, then what
    // its chat handed behind it, in order.
    void failChatLines();
    void received(const QByteArray& payload);
    void tellListeners(const std::function<void(WendoImKitDelegate&)>& call);
    void tellConnectDelegate(const std::function<void(WendoImKitConnectDelegate&)>& call);

    mutable QMutex mutex_; // guards the fields below
    bool badge_ = false;
    qint32 userid_ = 0;
    qint32 startTime_ = 0;
    QString httpServerAddress_;
    QString account_;
    QString password_;
    QString token_;
    QString prefix_;
    QString userIdf_;
    std::vector<std::weak_ptr<WendoImKitDelegate>> listeners_;
    std::weak_ptr<WendoImKitConnectDelegate> connectListener_;
    int reloginAttempts_ = 0; // code-5 sign-ins since the last accepted connection
    quint64 signInGeneration_ = 0;
    quint64 lastSignOutGeneration_ = 0; // the generation the newest sign-out took
    // The sign-in asking the server (one at a time).
    struct SignInOnItsWay {
        quint64 generation = 0;
        QString credentials;
    };
    std::optional<SignInOnItsWay> signInOnItsWay_;
    // A sign-in attempt got no answer: the server may still take it after
    // the sign-in whose session the kit holds, and keep its session instead.
    bool signInMayBeOvertaken_ = false;
    // Sign-outs telling the server, until their connection is torn down, and
    // the newest sign-in asked meanwhile or while another was on its way,
    // which waits for them.
    int signOutsUnderWay_ = 0;
    struct WaitingSignIn {
        Completion completion;
        quint64 generation = 0;
        QString credentials;
    };
    std::optional<WaitingSignIn> waitingSignIn_;
    // The wait of a sign-in for the sign-outs under way that a timer bounds
    // (0: none); a later wait has a later number.
    quint64 boundedSignOutWait_ = 0;
    quint64 signOutWaits_ = 0;
    // The newest sign-out while it lets what was handed go first. A sign-in
    // as another account makes it go at once (`go`, run on the send-file
    // queue) and waits for it: what her chats still hold fails under her
    // own store, and her sign-out reaches the server.
    struct SignOutWait {
        QString account;
        std::shared_ptr<bool> hurried; // read and set under mutex_
        plat::Task go;
    };
    std::optional<SignOutWait> signOutWait_;
    std::atomic<qint64> lastSendingTime_{0};

    MessageStoring messageStoring_;

    // The send-file queue only.
    QHash<qint32, VYMessagePtr> sendMessage_;                    // publishes in flight, by request token
    QHash<quint64, std::shared_ptr<MQHttpRequset>> requestDict_; // transfers, by message id
    QHash<quint64, VYMessagePtr> delayedSendMessage_;            // waiting for their upload
    // Per chat, the messages handed while one of its pictures or files
    // uploads, in order; the first is the one uploading.
    QHash<QString, QList<Handed>> chatLines_;
    QList<plat::Task> handedWaiters_; // sign-outs waiting for what was handed
    std::vector<std::shared_ptr<SignOutTelling>> signOutsTelling_;
    bool signedOut_ = true; // until a sign-in, and from a sign-out
};

// The shared facade, created on first use from any thread.
VYImKit* VYImKitInstance();
