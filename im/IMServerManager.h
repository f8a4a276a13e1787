#pragma once

#include "app/base/NewestReply.h"
#include "imkit/VYImKit.h"
#include "imkit/store/VYConversation.h"
#include "platform/ui/WeakDelegate.h"
#include "services/ADTChatMessage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The one screen that follows chat events at a time: the conversation list
// or the open chat, whichever appeared last. Every call comes on the main
// thread; each message handed over is the delegate's own copy.
class IMServerManagerDelegate {
public:
    virtual ~IMServerManagerDelegate() = default;
    // A received message, already stored.
    virtual void onReceivedNewMessageCallback(const ADTChatMessage& message) {}
    // A page of history asked for with getHistoryMsg, oldest first.
    virtual void OnGetHistoryMessages(const QList<ADTChatMessage>& messages) {}
    // A sent message has its result: state 1 sent or -1 failed (the stored
    // row has it, or gets it as soon as the store can take it); the
    // progress is always 1.
    virtual void Msg(const VYMessagePtr& message, int sendStatus, float progress) {}
    // The level of the recording under way.
    virtual void levelMeterChanged(int level) {}
};

// The app's one way into the messaging kit: signs the user in to chat (the
// kit's HTTP sign-in, then the broker), keeps the signed-in flag in step
// with the broker connection, turns chat rows into kit messages and kit
// messages into stored chat rows, and hands chat events to one delegate.
// Main thread only: the kit reports to it on the main queue.
class IMServerManager : public WendoImKitDelegate, public WendoImKitConnectDelegate {
public:
    static IMServerManager& sharedInstance();

    // --- sign-in ------------------------------------------------------------
    // True while the broker connection of a sign-in is up.
    bool isImLogined() const { return isLogined_; }
    // Signs in with the signed-in user's chat account ("1023_" + the user id
    // for a teacher, + the login account otherwise); the flag is set when the
    // broker accepts the connection.
    void loginIM();
    // Signs out of the kit; chat is down until the next loginIM.
    void logoutFromIMServer();
    // Whether a chat sign-in was started in this run of the app.
    bool isTryLogin() const { return isTryLogin_; }
    // Whether the last sign-in reached the broker; kept across signing out,
    // so that the app coming back to the front signs chat in again.
    bool wasImLogined() const { return wasLogined_; }

    // The screen that appeared last takes the slot (held weakly).
    void setIMDelegate(IMServerManagerDelegate* delegate);
    // Gives the slot up, only when `delegate` still holds it.
    void releaseIMDelegate(IMServerManagerDelegate* delegate);
    IMServerManagerDelegate* delegate() const { return delegate_.get(); }

    // Kit callbacks (main queue).
    void didConnect(qint32 code) override;
    void didDisConnect(qint32 code) override;
    void completionSendMessage(const VYMessagePtr& message) override;
    void recevieMessage(const VYMessagePtr& message) override;
    // Says over the screen that the phone's storage is full.
    void storeCannotOpen() override;

    // The network came back (or went away).
    void reachabilityChanged(bool reachable);

    // --- messages -----------------------------------------------------------
    // Opens the kit conversation of a chat: the peer's chat id ("1023_" +
    // user id) with chat type 0, or the group chat id with chat type 1.
    void createCoversation(const QString& chatId, qint32 chatType);
    // Deletes a kit conversation and its messages.
    void deleteCoversation(const QString& chatId, qint32 chatType);
    VYConversationPtr conversation() const { return conversation_; }

    // The row a send became, as it was asked.
    using Taken = std::function<void(const ADTChatMessage& row)>;
    // The same row changed after it was taken (the manager stored the
    // change): a picture's files were made, or it failed before it went.
    using Changed = std::function<void(const ADTChatMessage& row)>;
    // Sends a row of content type 1 (text), 2 (voice: the recording under
    // way ends here) or 3 (picture, from m_image) in the open conversation.
    // Answers false, sending nothing, while chat is down, for another
    // content type, for a picture without one, or for a recording without
    // file or under a second. On true, `taken` has run before this returns
    // with the row carrying the kit message's id (m_idInDB, m_msgid), its
    // receiver (m_chatId, m_oppositeChaterId), its time, for a voice its
    // file and length, and its state: being sent; storing and showing it is
    // the caller's part, so what the user sent is on screen and stored at
    // once. A picture is scaled, encoded and written off the main thread:
    // its row comes without file names, which reach `changed` (and the
    // store) once made. Messages go to the kit in the order asked: a send
    // asked behind a picture still being prepared waits for it. Signing
    // out (or the app ending) fails the sends still waiting, in order,
    // without waiting for a picture's files (`changed` hears it, the store
    // holds it): they can be sent again, a picture from its files once
    // made, which its preparation stores even when the app is ending. A
    // picture whose files cannot be made (a full or unwritable folder)
    // stays stored failed without them, the user is told, and what was
    // sent behind it goes.
    // The result arrives through the delegate's Msg and is written to the row.
    bool sendMessage(const ADTChatMessage& row, Taken taken, Changed changed = nullptr);
    // Sends a stored own message again as a new kit message: a text its
    // body, a picture m_image or else its file in the kit's folder, a voice
    // its file and length. The stored row takes the new kit id and the
    // state of a row being sent (1 text, 0 picture or voice), and so does
    // `row`. Refused (false, nothing changed) while chat is down or when the
    // content cannot be sent again.
    bool resendMessage(ADTChatMessage& row);
    // Whether a stored own message still has what resendMessage sends it
    // from: not a picture whose files could not be made, nor a picture or
    // voice whose file is gone.
    static bool canBeSentAgain(const ADTChatMessage& row);
    // What the user is told of a message that could not be sent and cannot
    // be sent again.
    static constexpr char kSendFailedTip[] = "发送失败";
    // Pictures to send are scaled, encoded and written one at a time, in
    // the order asked, on the process-wide serial queue of this label.
    static constexpr char kPicturesQueueLabel[] = "im.sent.pictures";

    // The row of a kit message; nothing for a command.
    std::optional<ADTChatMessage> parseIMMessage(const VYMessagePtr& message) const;
    // Hands a copy of the last received row to the delegate.
    void pushNewMsg();
    ADTChatMessage currentMsg() const { return m_currentMsg; }

    // Asks the open conversation for up to pageSize messages older than
    // msgId (the newest when 0); they reach the delegate's
    // OnGetHistoryMessages. Nothing happens when msgId is not below the
    // conversation's newest id.
    void getHistoryMsg(quint64 msgId, qint32 pageSize);

    // --- voice --------------------------------------------------------------
    void StartRecord();
    // Ends the recording under way without sending it: its file is deleted,
    // and the next StartRecord starts afresh.
    void cancelRecord();
    void stopAllRecordAndPlay();
    // Plays a voice file (relative to Documents) under the message's id; the
    // engine's play states reach statusBlock on the main thread.
    void PlayAudio(const QString& path, qint64 msgId, std::function<void(int status)> statusBlock);

    // Back to signed out, no delegate, no conversation; the next test of a
    // run starts from there.
    void resetForTesting();
    // As if a sign-in had been started and the broker had accepted it, for
    // tests of the screens that only read the state.
    void setImLoginedForTesting();
    // How many sign-ins were started since the last reset.
    int signInCountForTesting() const { return signInCount_; }

private:
    IMServerManager();
    // The one manager, as the kit holds its listeners.
    static const std::shared_ptr<IMServerManager>& shared();
    void loginCompleted(quint64 ticket, qint32 code);
    // Back to no sign-in wanted or made, no open conversation.
    void forgetSignIn();
    // Sends K for the signed-in user `owner`; wires the picture callbacks.
    void sendKitMessage(const VYMessagePtr& message, const QString& owner);
    // Hands the kit every send at the head of the line that is ready.
    void sendWaitingMessages();
    // The row a send becomes, with the kit message's id, time and receiver
    // and, once made (`filesMade`, read under the send's lock), a
    // picture's files.
    struct WaitingSend;
    static ADTChatMessage rowOf(const WaitingSend& send, bool filesMade);
    // On the main thread, once a picture's files were made (or could not be).
    void picturePrepared(const std::shared_ptr<WaitingSend>& send);
    // Chat signed out (or the app ends) before the sends still waiting went:
    // each is stored failed, in order, to be sent again.
    void failWaitingMessages();
    // The home moved: the sends still waiting belong to the old one and go,
    // with their pictures' files once made.
    void discardWaitingMessages();
    // `held`: the message was sent well before it came (kept for the user
    // while signed out); its row keeps the time it was sent.
    void fetchGroupThenStore(const ADTChatMessage& row, bool held);
    void storeAndDeliver(ADTChatMessage row, bool held);
    static bool storeReceived(ADTChatMessage& row, bool held);
    // Writes the send results still waiting for the chat's store, in order.
    void storeSendStates();
    void settleUnsentRows();
    static void showTip(const QString& text, int seconds = 1);

    bool isTryLogin_ = false;
    int signInCount_ = 0;
    // From loginIM to logoutFromIMServer. While it does not hold, a network
    // that comes back or a late report of the kit changes nothing.
    bool signInWanted_ = false;
    // Only the newest sign-in's answer tells whether chat signed in.
    NewestReply signInsAsked_;
    bool isLogined_ = false;
    bool wasLogined_ = false;
    bool isReachable_ = false;
    ADTChatMessage m_currentMsg;
    VYConversationPtr conversation_;
    plat::WeakDelegate<IMServerManagerDelegate> delegate_;
    std::unique_ptr<QObject> reachabilityObserver_; // ends the reachability connection with the manager
    // Send results the chat's store could not take yet (a full disk): the
    // screen already shows them, and the row follows once the store can.
    struct SendState {
        QString id;
        int state = 0;
        QString url;
        QString owner; // the user whose row it is
    };
    static SendState sendStateOf(const VYMessage& message, int state, const QString& owner);
    // The user each send handed to the kit was sent by, by row id, until
    // its result: it may come after she signed out and another signed in.
    QHash<QString, QString> sendOwners_;
    QList<SendState> unstoredStates_;
    bool storeRetryScheduled_ = false;
    // Once a process (and home): rows left "being sent" by an app that ended.
    bool unsentRowsSettled_ = false;
    // The sends asked and not yet handed to the kit, oldest first.
    struct WaitingSend {
        ADTChatMessage row; // as taken
        QString owner;      // the signed-in user who sent it
        VYMessagePtr message;
        Changed changed;
        // A picture's preparation reads the fate and marks itself done on
        // its own thread: both under the lock.
        std::mutex lock;
        bool ready = false; // a picture's files are made (or could not be)
        // Taken out of the line before it went: stored failed, or gone
        // with the home it was asked in.
        enum class Fate { Waiting, Failed, Discarded } fate = Fate::Waiting;
    };
    QList<std::shared_ptr<WaitingSend>> waitingSends_;
};
