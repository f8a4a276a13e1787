#include "im/IMServerManager.h"

#include "im/ChatBanners.h"
#include "im/ImLog.h"

#include "app/base/DES3Util.h"
#include "app/base/LocalTimeUtil.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "app/base/ServerConstants.h"
#include "app/screens/PubllicMaskViewHelper.h"
#include "imkit/messages/VYMessageCMD.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageFileNormal.h"
#include "imkit/messages/VYMessageText.h"
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/store/VYChatManager.h"
#include "imkit/util/SorelUtil.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "services/ChatIds.h"
#include "services/NewestGroupList.h"
#include "services/SpeHttpClicent.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

constexpr int kFirstConversations = 20;
const char kLoginFailedTip[] = "登录im服务器失败，请稍后再试。";
const char kStorageFullTip[] = "手机存储空间已满，聊天消息暂时无法保存。";
// A received message sent longer ago than this (by the service's clock) was
// held for the user rather than passed on as it was sent.
constexpr qint64 kHeldAfterSeconds = 120;

plat::SerialQueue& picturesQueue()
{
    return plat::SerialQueue::named(QString::fromLatin1(IMServerManager::kPicturesQueueLabel));
}

VYImKit& kit()
{
    return *VYImKitInstance();
}

QString rowIdOf(const VYMessage& message)
{
    // The id is the server time shifted by 16 bits: well inside a signed
    // 64-bit integer, which is how the store keeps it.
    return QString::number(static_cast<qint64>(message.msgID));
}

QString timeTextOf(const VYMessage& message)
{
    return LocalTimeUtil::getLocalTimeWith(QString::number(message.mTime));
}

// Whether a kit sender id is the signed-in user: the kit's own identity,
// which it puts on every message it sends; before the kit knows it, the
// user id.
bool isOwnSender(const QString& fromId)
{
    if (fromId.isEmpty())
        return false;
    const QString kitUser = kit().userIdf();
    return fromId == (kitUser.isEmpty() ? LoginUserUtil::userId() : kitUser);
}

} // namespace

IMServerManager& IMServerManager::sharedInstance()
{
    return *shared();
}

const std::shared_ptr<IMServerManager>& IMServerManager::shared()
{
    static const std::shared_ptr<IMServerManager> manager(new IMServerManager);
    return manager;
}

IMServerManager::IMServerManager()
{
    plat::Reachability& reachability = plat::Reachability::shared();
    isReachable_ = reachability.isReachable();
    reachabilityObserver_ = std::make_unique<QObject>();
    QObject::connect(
        &reachability, &plat::Reachability::statusChanged, reachabilityObserver_.get(),
        [this](plat::Reachability::Status status) { reachabilityChanged(status != plat::Reachability::NotReachable); });
    // A chat sign-in is the signed-in user's of one home, as are the open
    // conversation and the last received row: in another home chat is
    // signed out until the next loginIM, and a late report of the old
    // sign-in changes nothing.
    plat::AppFolders::whenHomeMoves([this] { forgetSignIn(); });
}

void IMServerManager::forgetSignIn()
{
    discardWaitingMessages();
    isTryLogin_ = false;
    signInWanted_ = false;
    isLogined_ = false;
    wasLogined_ = false;
    m_currentMsg = ADTChatMessage();
    conversation_.reset();
    unsentRowsSettled_ = false;
    sendOwners_.clear();
}

// --- sign-in ----------------------------------------------------------------

void IMServerManager::loginIM()
{
    ++signInCount_;
    isTryLogin_ = true;
    signInWanted_ = true;
    // The address as configured now; the kit also corrects its clock by it.
    kit().setHttpServerAddress(ServerConstants::imHttpServerAddress());
    const QString idText =
        LoginUserUtil::isTeacher() ? LoginUserUtil::userId() : LoginUserUtil::accountOfCurrentLoginer();
    const QString account = ChatIds::personId(idText);
    qCInfo(lcIm).noquote() << "chat sign-in as" << account;
    // The kit starts connecting as soon as its sign-in is answered, which
    // can be before the completion below runs on the main queue: it must
    // know the broker by then.
    kit().connectHost(ServerConstants::brokerHost(), ServerConstants::brokerPort(), shared());
    const quint64 ticket = signInsAsked_.ask();
    kit().login(account, DES3Util::encrypt(idText), LoginUserUtil::deviceToken(), false,
                [ticket](qint32 code) { sharedInstance().loginCompleted(ticket, code); });
}

void IMServerManager::loginCompleted(quint64 ticket, qint32 code)
{
    // Signed out while the sign-in was on its way, or asked to sign in
    // again since: only the newest sign-in's answer tells (the kit answers
    // an older one -1, which is no failure the user need hear of).
    if (!signInsAsked_.answered(ticket) || !signInWanted_)
        return;
    if (code != 0) {
        qCInfo(lcIm, "chat sign-in refused or failed: %d", code);
        isLogined_ = false;
        wasLogined_ = false;
        showTip(QString::fromUtf8(kLoginFailedTip));
    }
    // Whatever the sign-in answered: a kit that signed in connects by
    // itself once it knows the broker; the flag waits for the broker's answer.
    kit().connectHost(ServerConstants::brokerHost(), ServerConstants::brokerPort(), shared());
}

void IMServerManager::logoutFromIMServer()
{
    failWaitingMessages();
    signInWanted_ = false;
    isLogined_ = false;
    kit().logout([](qint32 code) {
        if (code == 0)
            qCInfo(lcIm, "退出成功");
    });
}

void IMServerManager::didConnect(qint32 code)
{
    qCInfo(lcIm, "broker connection: %d", code);
    if (!signInWanted_)
        return; // a report from a connection that was being closed
    switch (code) {
    case 0:
        settleUnsentRows();
        VYChatManagerInstance()->getConversations(kFirstConversations, [](const VYChatManager::Conversations& list) {
            qCInfo(lcIm, "got %lld conversations", static_cast<long long>(list.size()));
        });
        kit().addMessageListener(shared());
        isLogined_ = true;
        wasLogined_ = true;
        break;
    case -1:
        if (isReachable_) {
            isLogined_ = false;
            loginIM();
        }
        break;
    case 4:
        // The account signed in elsewhere: this device steps back for good.
        wasLogined_ = false;
        logoutFromIMServer();
        plat::NotificationCenter::defaultCenter().postNotificationName(KEY_RELOGIN_ACCOUNT_USED);
        break;
    default:
        isLogined_ = false;
        wasLogined_ = false;
        break;
    }
}

void IMServerManager::didDisConnect(qint32 code)
{
    // The kit connects again by itself and reports it; until then nothing
    // can be sent.
    qCInfo(lcIm, "broker connection ended: %d", code);
    isLogined_ = false;
}

void IMServerManager::reachabilityChanged(bool reachable)
{
    const bool cameBack = reachable && !isReachable_;
    isReachable_ = reachable;
    if (!reachable)
        return;
    kit().setHttpServerAddress(ServerConstants::imHttpServerAddress());
    // Signs in again only for a user who still wants chat and is using the
    // app: not after signing out, not in the background.
    const plat::Application* application = plat::Application::sharedApplication();
    const bool inBackground = application && application->applicationState() == plat::Application::State::Background;
    if (signInWanted_ && !LoginUserUtil::isSignedOut() && !inBackground && (cameBack || !isLogined_))
        loginIM();
}

void IMServerManager::setIMDelegate(IMServerManagerDelegate* delegate)
{
    delegate_ = delegate;
}

void IMServerManager::releaseIMDelegate(IMServerManagerDelegate* delegate)
{
    if (delegate && delegate_.get() == delegate)
        delegate_ = nullptr;
}

void IMServerManager::showTip(const QString& text, int seconds)
{
    plat::Window* window = plat::Window::keyWindow();
    plat::ViewController* root = window ? window->rootViewController() : nullptr;
    if (root && root->view())
        PubllicMaskViewHelper::showTipViewWith(text, root->view(), seconds);
}

// --- conversations ----------------------------------------------------------

void IMServerManager::createCoversation(const QString& chatId, qint32 chatType)
{
    conversation_ = VYChatManagerInstance()->getConversation(chatId, chatType != 0 ? 1 : 0);
}

void IMServerManager::deleteCoversation(const QString& chatId, qint32 chatType)
{
    VYChatManagerInstance()->deleteConversation(chatId, chatType != 0 ? 1 : 0, [chatId] {
        qCInfo(lcIm).noquote() << "deleteCoversation:" + chatId + " sucess";
    });
}

// --- sending ----------------------------------------------------------------

bool IMServerManager::sendMessage(const ADTChatMessage& row, Taken taken, Changed changed)
{
    if (!isLogined_) {
        qCInfo(lcIm, "not sent: chat is signed out");
        return false;
    }
    if (!conversation_) {
        qCWarning(lcIm, "not sent: no conversation is open");
        return false;
    }
    const qint32 chatType = row.m_chatType != 0 ? 1 : 0;
    const QString toId = conversation_->conversationId();
    auto send = std::make_shared<WaitingSend>();
    send->row = row;
    send->owner = LoginUserUtil::userId();
    send->changed = std::move(changed);
    send->ready = true;
    std::shared_ptr<VYMessageFileImage> picture;
    switch (row.m_contentType) {
    case ADTChatMessage::kContentText:
        send->message = VYMessageText::initWithChatType(chatType, toId, row.m_strMessageBody);
        break;
    case ADTChatMessage::kContentPicture: {
        if (row.m_image.isNull()) {
            qCWarning(lcIm, "not sent: no picture");
            return false;
        }
        // Its id and time now, in the order asked; its files off the main
        // thread, on one queue, so pictures are made one at a time.
        picture = VYMessageFileImage::initWithChatType(chatType, toId);
        send->message = picture;
        send->ready = false;
        break;
    }
    case ADTChatMessage::kContentVoice: {
        qint32 duration = 0;
        const std::optional<QString> file = kit().stopRecording(false, &duration);
        if (!file || file->isEmpty() || duration < 1) {
            qCInfo(lcIm, "not sent: no recording, or one under a second");
            return false;
        }
        const auto voice = VYMessageVoice::initWithChatType(chatType, toId, *file, duration);
        send->row.m_strMediaPath = *file;
        send->row.m_duration = voice->duration;
        send->message = voice;
        break;
    }
    default:
        qCWarning(lcIm, "not sent: content type %d cannot be sent", row.m_contentType);
        return false;
    }
    send->row = rowOf(*send, false);
    send->row.m_image = QImage();
    waitingSends_.append(send);
    // On screen and stored at once, in the order sent, whatever waits ahead.
    if (taken)
        taken(send->row);
    if (picture) {
        picturesQueue().async([send, picture, image = row.m_image] {
            picture->generatePhotoSizes(image);
            std::lock_guard lock(send->lock);
            send->ready = true;
            if (send->fate == WaitingSend::Fate::Discarded) {
                QFile::remove(picture->thumbnailPath);
                QFile::remove(picture->localPath);
                return;
            }
            if (send->fate == WaitingSend::Fate::Failed) {
                // Stored failed at a sign-out, or as the app ended, before
                // its files were made: they are stored here, on this
                // thread, which the app's end lets finish, so that the row
                // can be sent again, in the row of the user who sent it,
                // whoever signed in since.
                const ADTChatMessage failed = rowOf(*send, true);
                if (!failed.m_strMediaPath.isEmpty())
                    sqliteADO::updateResentMsgOfUser(failed.m_idInDB, failed.m_idInDB, ADTChatMessage::kStatusFailed,
                                                     failed.m_strMediaPath, failed.m_strMessageBody, send->owner);
            }
            plat::mainQueue().async([send] { sharedInstance().picturePrepared(send); });
        });
    }
    sendWaitingMessages();
    return true;
}

void IMServerManager::picturePrepared(const std::shared_ptr<WaitingSend>& send)
{
    ADTChatMessage row = rowOf(*send, true);
    if (send->fate == WaitingSend::Fate::Discarded)
        return;
    if (send->fate == WaitingSend::Fate::Failed) {
        // Stored failed with its files by its preparation: the screen
        // learns of them, to send it again from them.
        row.m_messageStatus = ADTChatMessage::kStatusFailed;
        if (send->changed && !row.m_strMediaPath.isEmpty())
            send->changed(row);
        return;
    }
    if (row.m_strMediaPath.isEmpty()) {
        // Nothing to send it from, now or later (the picture itself is not
        // kept): the user learns it at once, and what waits behind it goes.
        qCWarning(lcIm, "not sent: the picture could not be prepared");
        waitingSends_.removeOne(send);
        row.m_messageStatus = ADTChatMessage::kStatusFailed;
        sqliteADO::updateMsgStatusToOfUser(row.m_messageStatus, row.m_idInDB, send->owner);
        showTip(QString::fromUtf8(kSendFailedTip));
    } else {
        row.m_messageStatus = ADTChatMessage::kStatusSending;
        sqliteADO::updateResentMsgOfUser(row.m_idInDB, row.m_idInDB, row.m_messageStatus, row.m_strMediaPath,
                                         row.m_strMessageBody, send->owner);
    }
    if (send->changed)
        send->changed(row);
    sendWaitingMessages();
}

void IMServerManager::sendWaitingMessages()
{
    while (!waitingSends_.isEmpty()) {
        const std::shared_ptr<WaitingSend>& next = waitingSends_.first();
        {
            std::lock_guard lock(next->lock);
            if (!next->ready)
                return;
        }
        const std::shared_ptr<WaitingSend> send = waitingSends_.takeFirst();
        sendKitMessage(send->message, send->owner);
    }
}

ADTChatMessage IMServerManager::rowOf(const WaitingSend& send, bool filesMade)
{
    ADTChatMessage row = send.row;
    if (send.message->mType == VYMessage::Image) {
        // Without names until its files are made: only then may this
        // thread read them.
        const auto& picture = static_cast<const VYMessageFileImage&>(*send.message);
        const bool made = filesMade && !picture.localPath.isEmpty();
        row.m_strMediaPath = made ? QFileInfo(picture.localPath).fileName() : QString();
        row.m_strMessageBody = made ? picture.thumbnailFileName : QString();
    }
    row.m_oppositeChaterId = send.message->toid;
    row.m_chatId = send.message->toid;
    row.m_idInDB = rowIdOf(*send.message);
    row.m_msgid = row.m_idInDB;
    row.m_strTime = timeTextOf(*send.message);
    row.m_messageStatus = ADTChatMessage::kStatusSending;
    return row;
}

void IMServerManager::failWaitingMessages()
{
    if (waitingSends_.isEmpty())
        return;
    qCInfo(lcIm, "%lld sends failed: chat was signed out before they went",
           static_cast<long long>(waitingSends_.size()));
    // Not waiting for a picture being prepared: its preparation stores its
    // files once made (the app's end lets it finish).
    const QList<std::shared_ptr<WaitingSend>> sends = std::exchange(waitingSends_, {});
    for (const std::shared_ptr<WaitingSend>& send : sends) {
        ADTChatMessage row;
        {
            std::lock_guard lock(send->lock);
            send->fate = WaitingSend::Fate::Failed;
            row = rowOf(*send, send->ready);
        }
        row.m_messageStatus = ADTChatMessage::kStatusFailed;
        if (row.m_contentType == ADTChatMessage::kContentPicture && !row.m_strMediaPath.isEmpty())
            sqliteADO::updateResentMsgOfUser(row.m_idInDB, row.m_idInDB, row.m_messageStatus, row.m_strMediaPath,
                                             row.m_strMessageBody, send->owner);
        else
            sqliteADO::updateMsgStatusToOfUser(row.m_messageStatus, row.m_idInDB, send->owner);
        if (send->changed)
            send->changed(row);
    }
}

void IMServerManager::discardWaitingMessages()
{
    if (!waitingSends_.isEmpty())
        qCInfo(lcIm, "%lld sends discarded: the home moved", static_cast<long long>(waitingSends_.size()));
    for (const std::shared_ptr<WaitingSend>& send : std::as_const(waitingSends_)) {
        std::lock_guard lock(send->lock);
        send->fate = WaitingSend::Fate::Discarded;
    }
    waitingSends_.clear();
}

bool IMServerManager::resendMessage(ADTChatMessage& row)
{
    if (!isLogined_) {
        qCInfo(lcIm, "not sent again: chat is signed out");
        return false;
    }
    if (!canBeSentAgain(row)) {
        qCWarning(lcIm).noquote() << "not sent again: nothing to send it from:" << row.m_strMediaPath;
        return false;
    }
    const qint32 chatType = row.m_chatType != 0 ? 1 : 0;
    const QString toId = row.m_chatId;
    VYMessagePtr message;
    switch (row.m_contentType) {
    case ADTChatMessage::kContentText:
        message = VYMessageText::initWithChatType(chatType, toId, row.m_strMessageBody);
        break;
    case ADTChatMessage::kContentPicture: {
        QImage image = row.m_image;
        if (image.isNull())
            image = QImage(SorelUtil::getAbsolutePath(QFileInfo(row.m_strMediaPath).fileName()));
        if (image.isNull()) {
            qCWarning(lcIm).noquote() << "not sent again: no picture in" << row.m_strMediaPath;
            return false;
        }
        const auto picture = VYMessageFileImage::initWithChatType(chatType, toId, image);
        if (picture->localPath.isEmpty())
            return false;
        row.m_strMediaPath = QFileInfo(picture->localPath).fileName();
        row.m_strMessageBody = picture->thumbnailFileName;
        message = picture;
        break;
    }
    case ADTChatMessage::kContentVoice:
        message =
            VYMessageVoice::initWithChatType(chatType, toId, row.m_strMediaPath, static_cast<qint32>(row.m_duration));
        break;
    default:
        return false;
    }
    const QString oldId = row.m_idInDB;
    sendKitMessage(message, LoginUserUtil::userId());
    row.m_idInDB = rowIdOf(*message);
    row.m_msgid = row.m_idInDB;
    // Being sent, whatever its kind, until the kit reports the new send.
    row.m_messageStatus = ADTChatMessage::kStatusSending;
    // The kit reports the new send under the new id: the stored row follows.
    sqliteADO::updateResentMsg(oldId, row.m_idInDB, row.m_messageStatus, row.m_strMediaPath, row.m_strMessageBody);
    return true;
}

bool IMServerManager::canBeSentAgain(const ADTChatMessage& row)
{
    switch (row.m_contentType) {
    case ADTChatMessage::kContentText:
        return true;
    case ADTChatMessage::kContentPicture: {
        if (!row.m_image.isNull())
            return true;
        // A row stored without file names had none made: it has nothing.
        const QString name = QFileInfo(row.m_strMediaPath).fileName();
        return !name.isEmpty() && QFileInfo(SorelUtil::getAbsolutePath(name)).isFile();
    }
    case ADTChatMessage::kContentVoice:
        return !row.m_strMediaPath.isEmpty() && QFileInfo::exists(SorelUtil::voicePathFromFileName(row.m_strMediaPath));
    default:
        return false;
    }
}

void IMServerManager::sendKitMessage(const VYMessagePtr& message, const QString& owner)
{
    sendOwners_.insert(rowIdOf(*message), owner);
    if (message->mType == VYMessage::Text) {
        kit().sendeMessage(message);
        return;
    }
    // A failed upload is reported to every listener by the kit itself;
    // here it is only dropped from the kit's tables.
    kit().sendeMessage(message, nullptr, nullptr, [](const VYMessagePtr& failed) { kit().cancelMessage(failed); });
}

void IMServerManager::completionSendMessage(const VYMessagePtr& message)
{
    if (!message)
        return;
    int state = 0;
    if (message->mStatus == 1)
        state = ADTChatMessage::kStatusDone;
    else if (message->mStatus == 2)
        state = ADTChatMessage::kStatusFailed;
    else
        return;
    const QString owner = sendOwners_.take(rowIdOf(*message));
    unstoredStates_.append(sendStateOf(*message, state, owner.isNull() ? LoginUserUtil::userId() : owner));
    storeSendStates();
    // The screen shows the result at once, whatever the store does.
    if (IMServerManagerDelegate* listener = delegate())
        listener->Msg(message, state, 1.0f);
}

IMServerManager::SendState IMServerManager::sendStateOf(const VYMessage& message, int state, const QString& owner)
{
    SendState result{rowIdOf(message), state, {}, owner};
    if (state == ADTChatMessage::kStatusDone && message.mType == VYMessage::Image) {
        // A failed picture keeps its local file name, from which it can be
        // sent again.
        result.url = static_cast<const VYMessageFile&>(message).remoteUrl;
    }
    return result;
}

// A row is shown sent only on the broker's word, so an app that ended
// before that word came leaves its rows "being sent". At the first
// connection the kit's store tells what became of each: sent or failed
// there, the row follows; still being sent there, the kit is sending it
// again and reports it; unknown to the kit (the app ended before the kit
// took it, or during a picture's upload), it failed and can be sent again.
void IMServerManager::settleUnsentRows()
{
    if (unsentRowsSettled_)
        return;
    const std::optional<QStringList> ids = sqliteADO::queryOwnMessageIdsWithStatus(ADTChatMessage::kStatusSending);
    if (!ids)
        return; // tried again at the next connection
    unsentRowsSettled_ = true;
    int failed = 0;
    QList<std::pair<VYMessagePtr, int>> settled;
    for (const QString& id : *ids) {
        VYMessagePtr kept = VYChatManagerInstance()->getMessageByMid(id.toULongLong());
        if (kept && kept->mStatus == 0)
            continue;
        const int state = kept && kept->mStatus == 1 ? ADTChatMessage::kStatusDone : ADTChatMessage::kStatusFailed;
        if (state == ADTChatMessage::kStatusFailed)
            ++failed;
        SendState result = kept ? sendStateOf(*kept, state, LoginUserUtil::userId())
                                : SendState{id, state, {}, LoginUserUtil::userId()};
        result.id = id;
        unstoredStates_.append(result);
        if (!kept) {
            // Unknown to the kit: only its id tells the screen which row it is.
            kept = std::make_shared<VYMessageText>();
            kept->msgID = static_cast<quint64>(id.toLongLong());
        }
        settled.append({kept, state});
    }
    if (!ids->isEmpty())
        qCInfo(lcIm, "%lld rows were left being sent: %d failed", static_cast<long long>(ids->size()), failed);
    storeSendStates();
    // An open chat shows each row's new state at once, as after a kit's report.
    for (const auto& [message, state] : settled) {
        if (IMServerManagerDelegate* listener = delegate())
            listener->Msg(message, state, 1.0f);
    }
}

void IMServerManager::storeSendStates()
{
    while (!unstoredStates_.isEmpty()) {
        const SendState& next = unstoredStates_.first();
        if ((!next.url.isEmpty() && !sqliteADO::updateMsgUrlWithOfUser(next.url, next.id, next.owner))
            || !sqliteADO::updateMsgStatusToOfUser(next.state, next.id, next.owner))
            break;
        unstoredStates_.removeFirst();
    }
    if (unstoredStates_.isEmpty() || storeRetryScheduled_)
        return;
    qCWarning(lcIm, "%lld send results wait for the chat store", static_cast<long long>(unstoredStates_.size()));
    storeRetryScheduled_ = true;
    plat::after(2000, [] {
        IMServerManager& manager = sharedInstance();
        manager.storeRetryScheduled_ = false;
        manager.storeSendStates();
    });
}

// --- receiving --------------------------------------------------------------

std::optional<ADTChatMessage> IMServerManager::parseIMMessage(const VYMessagePtr& message) const
{
    if (!message)
        return std::nullopt;
    ADTChatMessage row;
    switch (message->mType) {
    case VYMessage::Text:
        row.m_contentType = ADTChatMessage::kContentText;
        row.m_strMessageBody = static_cast<const VYMessageText&>(*message).messageText;
        break;
    case VYMessage::Voice: {
        const auto& voice = static_cast<const VYMessageVoice&>(*message);
        row.m_contentType = ADTChatMessage::kContentVoice;
        row.m_strMediaPath = voice.fileName;
        row.m_duration = voice.duration;
        break;
    }
    case VYMessage::Image: {
        const auto& picture = static_cast<const VYMessageFileImage&>(*message);
        row.m_contentType = ADTChatMessage::kContentPicture;
        row.m_strMediaPath = picture.remoteUrl;
        row.m_strMessageBody = picture.thumbnailFileName;
        break;
    }
    case VYMessage::File:
        row.m_contentType = ADTChatMessage::kContentFile;
        row.m_strMediaPath = static_cast<const VYMessageFile&>(*message).remoteUrl;
        break;
    case VYMessage::Command:
        qCInfo(lcIm).noquote() << "收到的命令是 " + static_cast<const VYMessageCMD&>(*message).action;
        return std::nullopt;
    default:
        qCWarning(lcIm, "a kit message of unknown type %d", message->mType);
        return std::nullopt;
    }
    const bool own = isOwnSender(message->fromid);
    row.m_idInDB = rowIdOf(*message);
    row.m_msgid = row.m_idInDB;
    row.m_chatType = message->chatType != 0 ? ADTChatMessage::kChatGroup : ADTChatMessage::kChatSingle;
    if (row.m_chatType == ADTChatMessage::kChatGroup)
        row.m_chatId = message->toid;
    else
        row.m_chatId = own ? message->toid : message->fromid;
    row.m_oppositeChaterId = own ? message->toid : message->fromid;
    row.m_messageStatus = own ? ADTChatMessage::kStatusOwnEcho : ADTChatMessage::kStatusUnread;
    row.m_isFromSelf = own ? 1 : 0;
    row.m_strTime = timeTextOf(*message);
    if (ADTChatMessage::isJsonBody(row.m_strMessageBody))
        row.m_contentType = ADTChatMessage::kContentPicture; // a notice card
    return row;
}

void IMServerManager::recevieMessage(const VYMessagePtr& message)
{
    if (!message)
        return;
    qCDebug(lcIm).noquote() << "message from " + message->fromid + " !";
    std::optional<ADTChatMessage> row = parseIMMessage(message);
    if (!row)
        return;
    m_currentMsg = *row;
    const bool held = qint64(message->mTime) < qint64(kit().getStandardTime()) - kHeldAfterSeconds;
    if (row->m_chatType == ADTChatMessage::kChatGroup
        && !SqliteDataManager::sharedInstance().isExistedGroupWith(row->m_chatId)) {
        fetchGroupThenStore(*row, held);
        return;
    }
    storeAndDeliver(*row, held);
}

void IMServerManager::fetchGroupThenStore(const ADTChatMessage& row, bool held)
{
    // The message is stored and shown whatever the fetch brings: a group
    // that cannot be fetched now is asked for again with its next message.
    // The group is stored only when no newer list or fetch has the word on it.
    NewestGroupList::fetchGroup(
        ChatIds::plainGroupId(row.m_chatId), [row, held](const NewestGroupList::Answer& answer) {
            switch (answer.kind) {
            case NewestGroupList::Answer::Stored:
                break;
            case NewestGroupList::Answer::Superseded:
                qCInfo(lcIm).noquote() << "group" << row.m_chatId << "not stored: a newer group list was asked";
                break;
            case NewestGroupList::Answer::Unmapped:
                qCInfo(lcIm).noquote() << "group" << row.m_chatId << "not stored: the reply lists no members";
                break;
            case NewestGroupList::Answer::Failed:
                qCInfo(lcIm).noquote() << "group" << row.m_chatId << "could not be fetched:" << answer.error;
                break;
            }
            sharedInstance().storeAndDeliver(row, held);
        });
}

bool IMServerManager::storeReceived(ADTChatMessage& row, bool held)
{
    if (!held)
        return sqliteADO::insertMessage(row);
    // Held for the user while she was away and handed over at her sign-in:
    // stamped with the time of storing, every such row would show the
    // sign-in minute. It keeps the time it was sent, with that time's header.
    QString bucket;
    row.m_timeLabState = LocalTimeUtil::isShowTimeLabel(row.m_strTime, &bucket) ? 0 : 1;
    row.m_strBelongToDuration = bucket;
    return SqliteDataManager::sharedInstance().insertMessage(row);
}

void IMServerManager::storeAndDeliver(ADTChatMessage row, bool held)
{
    if (!storeReceived(row, held)) {
        qCWarning(lcIm).noquote() << "received message" << row.m_idInDB << "could not be stored";
        return;
    }
    // Storing stamped the row (with the time of now, unless it was held),
    // which is what a copy for the delegate would carry.
    m_currentMsg = row;
    if (IMServerManagerDelegate* listener = delegate())
        listener->onReceivedNewMessageCallback(row);
    ChatBanners::messageArrived(row);
}

void IMServerManager::storeCannotOpen()
{
    // Messages for this user wait with the broker until the kit's store can
    // be opened; the user can make room meanwhile.
    qCWarning(lcIm, "the kit's store cannot be opened");
    showTip(QString::fromUtf8(kStorageFullTip), 3);
}

void IMServerManager::pushNewMsg()
{
    if (IMServerManagerDelegate* listener = delegate())
        listener->onReceivedNewMessageCallback(m_currentMsg.copy());
}

// --- history ----------------------------------------------------------------

void IMServerManager::getHistoryMsg(quint64 msgId, qint32 pageSize)
{
    if (!conversation_)
        return;
    // The kit's listed or stored conversation: a chat opened before its first
    // message holds an object of its own that never learns of later ones.
    conversation_ =
        VYChatManagerInstance()->getConversation(conversation_->conversationId(), conversation_->chatType());
    if (conversation_->lastMid() <= msgId)
        return;
    conversation_->loadMessages(msgId, pageSize, [](const VYConversation::Messages& messages) {
        // On the kit's database thread: converted here, handed over on the
        // main thread, where the delegate lives.
        QList<ADTChatMessage> rows;
        rows.reserve(messages.size());
        for (const VYMessagePtr& message : messages) {
            if (std::optional<ADTChatMessage> row = sharedInstance().parseIMMessage(message))
                rows.append(*row);
        }
        plat::mainQueue().async([rows] {
            if (IMServerManagerDelegate* listener = sharedInstance().delegate())
                listener->OnGetHistoryMessages(rows);
        });
    });
}

// --- voice ------------------------------------------------------------------

void IMServerManager::StartRecord()
{
    kit().startRecording([](qint32 level) {
        qCDebug(lcIm, "startRecording->level:%d", level);
        plat::mainQueue().async([level] {
            if (IMServerManagerDelegate* listener = sharedInstance().delegate())
                listener->levelMeterChanged(level);
        });
    });
}

void IMServerManager::cancelRecord()
{
    kit().stopRecording(true, nullptr);
}

void IMServerManager::stopAllRecordAndPlay()
{
    kit().stopPlay();
}

void IMServerManager::PlayAudio(const QString& path, qint64 msgId, std::function<void(int status)> statusBlock)
{
    kit().startPlay(
        path, static_cast<quint64>(msgId), [](float) {},
        [statusBlock](bool status) {
            if (!statusBlock)
                return;
            // The engine reports a playback that ends by itself from its
            // audio thread; this manager answers on the main thread.
            auto deliver = [statusBlock, status] { statusBlock(status ? 1 : 0); };
            if (plat::isMainThread())
                deliver();
            else
                plat::mainQueue().async(deliver);
        });
}

void IMServerManager::resetForTesting()
{
    forgetSignIn();
    signInCount_ = 0;
    delegate_ = nullptr;
    unstoredStates_.clear();
}

void IMServerManager::setImLoginedForTesting()
{
    isTryLogin_ = true;
    signInWanted_ = true;
    isLogined_ = true;
    wasLogined_ = true;
}
