/*
 * Shows one conversation, with a person or a group, from the local message store and sends new
 * messages through IMClient. Stored rows become bubbles in messageOfRow, and getDataList replaces
 * the whole list with them on appearing, on a reload notification and after a send. Pictures and
 * recordings are uploaded first, and the address in the reply is what gets sent. Voice taps share
 * one player and one selected cell, which decide whether a tap starts or stops a clip and whether
 * a finished download is still wanted. The remaining methods deal with group actions, deletion and
 * forwarding.
 */
#include "chat/socketchat/MessageDisplayViewController.h"

#include "app/screens/PushOrDelete.h"
#include "chat/socketchat/TavoMessageBubbleView.h"
#include "chat/socketchat/TavoMessageViewers.h"
#include "chat/socketchat/TavoVoiceAnimationView.h"

#include "emoji/EmojiManager.h"

#include "app/base/TimeHelper.h"
#include "app/base/globinfo.h"
#include "app/base/vari_ziduSettingInfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/mymainViewController.h"
#include "im/FriendTableViewController.h"
#include "im/IMClient.h"
#include "im/TavoContactDetailTableViewController.h"
#include "im/yaoqingTableViewController.h"
#include "im/zhuanfaTableViewController.h"
#include "services/ChatDetailDB.h"
#include "services/CommunityClient.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <QFile>

namespace {

// The first three are notification names. The other three are user-defaults keys that tell which
// kind of chat is on screen and with whom.
const QString kReloadMsgList = QStringLiteral("IMReloadMsgList");
const QString kReloadGroupList = QStringLiteral("IMReloadGroupList");
const QString kTranceMsg = QStringLiteral("trancemsg");
const QString kChattingInUI = QStringLiteral("kChattingInUI");
const QString kChattingInGroupUI = QStringLiteral("kChattingInGroupUI");
const QString kConnectKey = QStringLiteral("connectkey");

// Group sheet buttons.
const QString kMembers = QStringLiteral("查看组成员");
// The titles double as identity: clickedButtonAtIndex compares the tapped title with these
// constants, so no two of them may read the same.
const QString kDeleteChat = QStringLiteral("删除该对话");
const QString kInvite = QStringLiteral("邀请成员");
const QString kDissolve = QStringLiteral("解散该群");
const QString kQuit = QStringLiteral("退出该群");

QString ownChatId()
{
    return globinfo::getInstance().imuser_id();
}

} // namespace

MessageDisplayViewController::MessageDisplayViewController() = default;

// The player is shared and outlives this screen, so it must not keep a pointer to it. Its delegate
// is cleared just when it is still this screen, since another one may have taken the player over.
MessageDisplayViewController::~MessageDisplayViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
    PlayerManager* player = PlayerManager::sharedManager();
    if (player->delegate() == this)
        player->setDelegate(nullptr);
}

// The sender name put on new messages follows the title, also when the title changes after
// loading.
void MessageDisplayViewController::setTitle(const QString& title)
{
    TavoMessageTableViewController::setTitle(title);
    setMessageSender(title);
}

void MessageDisplayViewController::viewDidLoad()
{
    TavoMessageTableViewController::viewDidLoad();
    // This observer stays from loading until the destructor, so a forward request is heard even
    // while another screen covers this one. The reload observer, by contrast, lives between
    // appearing and disappearing.
    plat::NotificationCenter::defaultCenter().addObserver(this, kTranceMsg,
                                                          [this](const plat::Notification& n) { trancemsg(n); });

    auto* back = new plat::BarButtonItem(
        plat::Image::named(QStringLiteral("title_btn_back")), [this] { onBack(); }, this);
    navigationItem()->setLeftBarButtonItem(back);
    // A group gets the sheet with its member actions, where deleting is one entry; a single chat
    // goes straight to the delete question.
    auto* right = isGroupChat()
                      ? new plat::BarButtonItem(
                          plat::Image::named(QStringLiteral("title_btn_friends")), [this] { onActiveSheet(); }, this)
                      : new plat::BarButtonItem(
                          plat::Image::named(QStringLiteral("title_btn_delete")), [this] { onDelete(); }, this);
    navigationItem()->setRightBarButtonItem(right);

    setMessageSender(title());
    setShareMenuItems({{QStringLiteral("sharemore_pic"), QStringLiteral("照片")},
                       {QStringLiteral("sharemore_video"), QStringLiteral("拍摄")}});
    // The menu view gets the items stored just above, so they have to be set first, and the reload
    // comes last to draw them.
    shareMenuView()->setShareMenuItems(shareMenuItems());
    shareMenuView()->reloadData();
    emotionManagers_ = {TavoEmotionManager{QString(), EmojiManager::sharedInstance().emotions()}};
    emotionManagerView()->setIsShowEmotionStoreButton(false);
    emotionManagerView()->reloadData();
    if (auto* nav = navigationController())
        nav->setInteractivePopGestureEnabled(false);
    currentMessageIndex_ = 0;
}

// Keeps the former gp_ when no group has this id, as in a chat with one person. If several entries
// share the id, the last one wins.
void MessageDisplayViewController::findCurrentGroup()
{
    for (const IMClientGroupList& group : grouplist_) {
        if (group.id == contact_id_)
            gp_ = group;
    }
}

void MessageDisplayViewController::viewWillAppear(bool animated)
{
    // Done on each appearance and not just on loading, so that a group list set in the meantime
    // counts when the action sheet is built.
    findCurrentGroup();
    TavoMessageTableViewController::viewWillAppear(animated);
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // Both flags are written, one true and the other false, so a flag left over from a chat of the
    // other kind cannot stand beside this one.
    defaults.setObject(!isGroupChat(), kChattingInUI);
    defaults.setObject(isGroupChat(), kChattingInGroupUI);
    defaults.setObject(contact_id_, kConnectKey);
    defaults.synchronize();
}

void MessageDisplayViewController::viewDidAppear(bool animated)
{
    TavoMessageTableViewController::viewDidAppear(animated);
    shown_ = true;
    // Registered before the first load, so a reload posted from here on is heard. The load itself
    // also catches up on what came in while the screen was covered.
    plat::NotificationCenter::defaultCenter().addObserver(this, kReloadMsgList,
                                                          [this](const plat::Notification&) { getDataList(); });
    getDataList();
}

void MessageDisplayViewController::viewWillDisappear(bool animated)
{
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // Clears the flag that viewWillAppear set to true for this kind of chat; the other one is
    // false already.
    defaults.setObject(false, isGroupChat() ? kChattingInGroupUI : kChattingInUI);
    defaults.setObject(QString(QLatin1String("")), kConnectKey);
    defaults.synchronize();
    PlayerManager::sharedManager()->stopPlaying();
    TavoMessageTableViewController::viewWillDisappear(animated);
}

void MessageDisplayViewController::viewDidDisappear(bool animated)
{
    shown_ = false;
    plat::NotificationCenter::defaultCenter().removeObserver(this, kReloadMsgList);
    TavoMessageTableViewController::viewDidDisappear(animated);
}

void MessageDisplayViewController::onBack()
{
    plat::NavigationController* nav = navigationController();
    // With two or more controllers on the stack there is one to go back to. Otherwise this screen
    // is the root or has no navigation at all, and is dismissed instead.
    if (nav && nav->viewControllers().size() >= 2)
        nav->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

// ---- the conversation ---------------------------------------------------

QString MessageDisplayViewController::ownAvatorUrl(const QString& id) const
{
    // Serves both sides of the chat in spite of its name: messageOfRow passes the user's own id or
    // the contact's.
    const vari_ziduSettingInfo& settings = vari_ziduSettingInfo::getInstance();
    return QStringLiteral("http://%1:%2/classSpace/upload/header/big/%3.jpg")
        .arg(settings.ip())
        .arg(settings.zelk_port())
        .arg(id);
}

// Turns one stored row into a bubble, or returns null for a kind it does not know and for audio
// without a comma; getDataList skips those rows. The side is decided by the action: "send" is the
// user's own, anything else counts as received.
TavoMessagePtr MessageDisplayViewController::messageOfRow(const ChatDetailInfo& row) const
{
    const bool own = row.action == QLatin1String("send");
    const QDateTime when = TimeHelper::convertTimestampToNSDate(row.timestamp);
    const QString sender = own ? QString(QLatin1String("")) : row.contact_name;
    TavoMessagePtr message;
    if (row.content_type == QLatin1String("txt")) {
        message = TavoMessage::initWithText(row.content, sender, when);
    } else if (row.content_type == QLatin1String("picture")) {
        // The placeholder stands in the bubble at first; the stored content is handed over as the
        // picture's address.
        message = TavoMessage::initWithPhoto(plat::Image::named(QStringLiteral("placeholderImage")).toImage(),
                                             row.content, QString(), sender, when);
    } else if (row.content_type == QLatin1String("audio") && row.content.contains(QLatin1Char(','))) {
        // Audio content is the length, a comma and the address: "3.3,clip" gives the duration
        // "3.3". The content is passed on whole, and the tap handler cuts the address out of it
        // later.
        const QString duration = row.content.section(QLatin1Char(','), 0, 0);
        message = TavoMessage::initWithVoicePath(QString(), row.content, duration,
                                                 own ? row.contact_id : row.contact_name, when);
    } else {
        return nullptr;
    }
    const QString id = own ? ownChatId() : row.contact_id;
    message->setBubbleMessageType(own ? TavoBubbleMessageTypeSending : TavoBubbleMessageTypeReceiving);
    message->setAvator(own ? selfimage_ : sendimage_);
    message->setUserid(id);
    message->setAvatorUrl(ownAvatorUrl(id));
    return message;
}

// Reads the conversation again and replaces the bubbles instead of merging, so a bubble added
// locally by a send lasts until the next call unless the store has its row. The callback fills a
// local list by reference, which requires the store to run it before the fetch returns.
void MessageDisplayViewController::getDataList()
{
    QList<TavoMessagePtr> list;
    const QString own = ownChatId();
    ChatDetailDB store;
    const bool read = store.fetchChatContentWithLogoname(own, contact_id_, currentMessageIndex_, groupIdOfChat(),
                                                         [&](QList<ChatDetailInfo>& rows, qint64 index) {
                                                             // Loading counts as reading, so the unread mark is
                                                             // cleared here, by group or by contact.
                                                             if (isGroupChat())
                                                                 store.updateUnreadbygoup(own, contact_id_);
                                                             else
                                                                 store.updateUnread(own, contact_id_);
                                                             for (const ChatDetailInfo& row : rows) {
                                                                 if (TavoMessagePtr message = messageOfRow(row))
                                                                     list << message;
                                                             }
                                                             // Kept for the next fetch, which passes it back to
                                                             // the store.
                                                             currentMessageIndex_ = index;
                                                         });
    // A store that cannot be read keeps the bubbles shown rather than
    // emptying the chat.
    if (!read) {
        showMessage(QStringLiteral("聊天记录读取失败，请稍后再试。"));
        return;
    }
    setMessages(list);
    if (messageTableView()) {
        messageTableView()->reloadData();
        scrollToBottomAnimated(false);
    }
}

std::optional<bool>
MessageDisplayViewController::shouldDisplayTimestampForRowAtIndexPath(const plat::IndexPath& indexPath)
{
    // The first row has no earlier one to compare with and gets its time regardless.
    if (indexPath.row == 0)
        return true;
    const TavoMessagePtr message = messages().value(indexPath.row);
    const TavoMessagePtr previous = messages().value(indexPath.row - 1);
    if (!message || !previous)
        return false;
    // The gap must be greater than the limit, not equal to it. A message stamped earlier than the
    // one before it gives a negative gap and no time line.
    return previous->timestamp().secsTo(message->timestamp()) > kTimeGapSeconds;
}

// ---- sending --------------------------------------------------------------

ChatDetailInfo MessageDisplayViewController::rowToSend(const QString& contentType, const QString& content) const
{
    // The fields that differ by kind are the parameters; the rest is the same for text, picture
    // and audio. The action "send" and the content type are the values messageOfRow tests when a
    // row is read back, so both methods must use the same words.
    ChatDetailInfo row;
    row.action = QStringLiteral("send");
    row.contact_id = contact_id_;
    row.contact_name = title();
    row.session_name = title();
    row.group_id = groupIdOfChat();
    // The row carries the moment it is built. For a picture or a recording that is after the
    // upload, not when the user chose it.
    row.timestamp = TimeHelper::convertDateToTimestamp(QDateTime::currentDateTime());
    row.content = content;
    row.msg_type = QStringLiteral("");
    row.content_type = contentType;
    row.usertype = QStringLiteral("1");
    row.type = QStringLiteral("message");
    return row;
}

// No bubble is added by hand: the reload at the end shows the text from the store. The sender and
// date offered by the base class are not used, as rowToSend supplies its own.
void MessageDisplayViewController::didSendText(const QString& text, const QString&, const QDateTime&)
{
    IMClient::sharedClient().sendMsg(rowToSend(QStringLiteral("txt"), text));
    finishSendMessageWithBubbleMessageType(TavoMessageMediaTypeText);
    getDataList();
}

// The bubble appears at once with the local image, while the message goes out after the upload has
// answered with an address. The reload then puts the stored row in place of the local bubble.
void MessageDisplayViewController::didSendPhoto(const QImage& photo, const QString& sender, const QDateTime& date)
{
    TavoMessagePtr message = TavoMessage::initWithPhoto(photo, QString(), QString(), sender, date);
    message->setAvator(selfimage_);
    addMessage(message);
    finishSendMessageWithBubbleMessageType(TavoMessageMediaTypePhoto);
    QPointer<MessageDisplayViewController> self(this);
    IMClient::sharedClient().uploadPicture(
        photo, [self](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            // The screen may be closed before the answer comes, hence the guarded pointer; in that
            // case, and on an error or an empty reply, no message is sent. After a failed upload
            // the local bubble stays until the next reload.
            if (!self || error || !reply.isValid())
                return;
            const QString url = plat::stringValue(reply.toMap().value(QStringLiteral("url")));
            IMClient::sharedClient().sendMsg(self->rowToSend(QStringLiteral("picture"), url));
            self->getDataList();
        });
}

// Unlike a photo, a recording gets its bubble after the upload has succeeded, so a failed one
// leaves no trace in the chat.
void MessageDisplayViewController::recordingFinishedOnMainThread(const QString& filePath, double time)
{
    QPointer<MessageDisplayViewController> self(this);
    IMClient::sharedClient().uploadAudio(filePath, [self, filePath, time](const QVariant& reply,
                                                                          const std::optional<plat::HttpError>& error) {
        if (!self || error || !reply.isValid())
            return; // the recorded file stays
        const QString url = plat::stringValue(reply.toMap().value(QStringLiteral("url")));
        // The length goes in front of the address with one decimal: 3.27 seconds become "3.3,",
        // followed by the address. This is the form messageOfRow takes apart.
        const QString content = QString::asprintf("%0.1f,", time) + url;
        TavoMessagePtr message = TavoMessage::initWithVoicePath(QString(), content, QString::asprintf("%0.1f", time),
                                                                QStringLiteral("sender"), QDateTime::currentDateTime());
        message->setAvator(self->selfimage_);
        self->addMessage(message);
        self->finishSendMessageWithBubbleMessageType(TavoMessageMediaTypeVoice);
        IMClient::sharedClient().sendMsg(self->rowToSend(QStringLiteral("audio"), content));
        // The local recording is removed after the message has been handed to the client; from
        // here on the uploaded copy is the one referred to.
        QFile::remove(filePath);
        self->getDataList();
    });
}

// Kinds the web-socket chat cannot carry: nothing is shown, stored or sent,
// and the user hears why instead of seeing a bubble that vanishes.
void MessageDisplayViewController::addLocalOnlyMessage(const TavoMessagePtr&, qint64)
{
    showMessage(QStringLiteral("暂不支持发送此类消息"));
}

void MessageDisplayViewController::didSendVideoConverPhoto(const QImage& videoConverPhoto, const QString& videoPath,
                                                           const QString& sender, const QDateTime& date)
{
    addLocalOnlyMessage(TavoMessage::initWithVideoConverPhoto(videoConverPhoto, videoPath, QString(), sender, date),
                        TavoMessageMediaTypeVideo);
}

// Recordings that go out take the way through recordingFinishedOnMainThread. A clip handed in here
// brings up the notice and nothing more.
void MessageDisplayViewController::didSendVoice(const QString& voicePath, const QString& voiceDuration,
                                                const QString& sender, const QDateTime& date)
{
    addLocalOnlyMessage(TavoMessage::initWithVoicePath(voicePath, QString(), voiceDuration, sender, date),
                        TavoMessageMediaTypeVoice);
}

void MessageDisplayViewController::didSendEmotion(const QString& emotionPath, const QString& sender,
                                                  const QDateTime& date)
{
    addLocalOnlyMessage(TavoMessage::initWithEmotionPath(emotionPath, sender, date), TavoMessageMediaTypeEmotion);
}

void MessageDisplayViewController::didSendGeoLocationsPhoto(const QImage& geoLocationsPhoto,
                                                            const QString& geolocations,
                                                            const std::optional<plat::Location>& location,
                                                            const QString& sender, const QDateTime& date)
{
    addLocalOnlyMessage(
        TavoMessage::initWithLocalPositionPhoto(geoLocationsPhoto, geolocations, location, sender, date),
        TavoMessageMediaTypeLocalPosition);
}

// ---- taps on messages ----------------------------------------------------

void MessageDisplayViewController::stopCurrentCell()
{
    // Stops just the wave. The player and currentSelectedCell_ are left to the caller, because the
    // tap handler still has to compare the old cell with the tapped one.
    if (currentSelectedCell_) {
        if (TavoVoiceAnimationView* wave = currentSelectedCell_->messageBubbleView()->animationVoiceImageView())
            wave->stopAnimating();
    }
}

void MessageDisplayViewController::playVoice(const QString& path, TavoMessageTableViewCell* cell)
{
    PlayerManager* player = PlayerManager::sharedManager();
    // An end reported for the previous clip would reach playingStoped, which forgets the selected
    // cell. With the delegate cleared before the new clip starts, that report has nowhere to go.
    player->setDelegate(nullptr);
    player->playAudioWithFileName(path, this);
    if (cell) {
        if (TavoVoiceAnimationView* wave = cell->messageBubbleView()->animationVoiceImageView())
            wave->startAnimating();
    }
}

// Photos, videos and places open their own screen and return from the switch, so the code after it
// is for voice alone. There a first tap selects the cell and plays the clip, downloading it if
// need be, and a second tap on the same cell stops it.
void MessageDisplayViewController::multiMediaMessageDidSelectedOnMessage(const TavoMessagePtr& message,
                                                                         const plat::IndexPath&,
                                                                         TavoMessageTableViewCell* cell)
{
    if (!message)
        return;
    switch (message->messageMediaType()) {
    case TavoMessageMediaTypePhoto:
    case TavoMessageMediaTypeVideo:
        if (auto* nav = navigationController())
            nav->pushViewController(new TavoDisplayMediaViewController(message), true);
        return;
    case TavoMessageMediaTypeLocalPosition:
        if (auto* nav = navigationController())
            nav->pushViewController(new TavoDisplayLocationViewController(message), true);
        return;
    case TavoMessageMediaTypeVoice:
        break;
    default:
        return;
    }
    stopCurrentCell();
    // The cell is forgotten here, so a third tap starts the clip afresh.
    if (currentSelectedCell_ && currentSelectedCell_ == cell) {
        PlayerManager* player = PlayerManager::sharedManager();
        player->stopPlaying();
        player->setDelegate(nullptr);
        currentSelectedCell_ = nullptr;
        return;
    }
    // Selected before the clip is at hand, so that the download's answer can tell whether this
    // cell is still the one wanted.
    currentSelectedCell_ = cell;
    const QString voiceUrl = message->voiceUrl();
    if (voiceUrl.isEmpty())
        return;
    // A clip already on the device plays at once, without spinner or download.
    const QString found = IMClient::sharedClient().checkSPXFile(voiceUrl);
    if (!found.isEmpty()) {
        playVoice(found, cell);
        return;
    }
    // One spinner at a time: a tap on another clip takes away the one still turning for the
    // earlier download.
    if (voiceSpinner_)
        voiceSpinner_->deleteLater();
    auto* spinner = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::Gray, cell);
    // The offset is counted from the bubble's corner and depends on the side: 35 points in for a
    // received clip, 180 for a sent one.
    const QPoint origin =
        plat::View::frameOf(cell->messageBubbleView()).topLeft()
        + (message->bubbleMessageType() == TavoBubbleMessageTypeReceiving ? QPoint(35, 15) : QPoint(180, 15));
    spinner->setFrame(QRect(origin, QSize(30, 30)));
    spinner->show();
    spinner->startAnimating();
    voiceSpinner_ = spinner;
    const int comma = int(voiceUrl.indexOf(QLatin1Char(',')));
    if (comma < 0)
        return;
    // Screen, cell and spinner can each be destroyed while the download runs, so each has its own
    // guarded pointer. The spinner is dealt with first, as it has to go even when the screen no
    // longer exists.
    QPointer<MessageDisplayViewController> self(this);
    QPointer<TavoMessageTableViewCell> tapped(cell);
    QPointer<plat::ActivityIndicatorView> shownSpinner(spinner);
    IMClient::sharedClient().downloadSPX(
        voiceUrl.mid(comma + 1),
        [self, tapped, shownSpinner](const QString& path, const std::optional<plat::HttpError>& error) {
            if (shownSpinner) {
                shownSpinner->stopAnimating();
                shownSpinner->deleteLater();
            }
            if (!self)
                return;
            // If the cell stayed selected after a failure, the next tap on it would be taken as a
            // wish to stop. The comparison spares the selection when another cell has been tapped
            // since.
            if (error || path.isEmpty()) {
                // The clip did not come: say so, and the next tap tries again.
                if (self->currentSelectedCell_ == tapped)
                    self->currentSelectedCell_ = nullptr;
                self->showMessage(QStringLiteral("语音下载失败"));
                return;
            }
            // A tap on another clip, or a second tap on this one, has changed the selection in the
            // meantime, and then the finished download is not played.
            if (self->currentSelectedCell_ == tapped)
                self->playVoice(path, tapped);
        });
}

void MessageDisplayViewController::playingStoped()
{
    // The work is queued on the main queue instead of being done inside the player's call, and the
    // screen may be gone by the time it runs.
    QPointer<MessageDisplayViewController> self(this);
    plat::mainQueue().async([self] {
        if (!self)
            return;
        self->stopCurrentCell();
        self->currentSelectedCell_ = nullptr;
    });
}

void MessageDisplayViewController::didDoubleSelectedOnTextMessage(const TavoMessagePtr& message, const plat::IndexPath&)
{
    if (auto* nav = navigationController())
        nav->pushViewController(new TavoDisplayTextViewController(message), true);
}

void MessageDisplayViewController::didSelectedAvatorOnMessage(const TavoMessagePtr& message, const plat::IndexPath&)
{
    plat::NavigationController* nav = navigationController();
    if (!message || !nav)
        return;
    // The user's own picture opens the own page; any other opens a contact page filled from the
    // message, with no lookup.
    if (message->userid() == ownChatId()) {
        nav->pushViewController(new mymainViewController(plat::TableViewStyle::Grouped), true);
        return;
    }
    TavoContact contact;
    contact.contactName = message->sender();
    contact.contactUserId = message->userid();
    contact.contactIntroduction = QStringLiteral("自定义描述，这个需要和业务逻辑挂钩");
    nav->pushViewController(new TavoContactDetailTableViewController(contact), true);
}

// Returns null for a column out of range. The pointer leads into emotionManagers_, so it holds
// until that list is changed.
const TavoEmotionManager* MessageDisplayViewController::emotionManagerForColumn(int column)
{
    return column >= 0 && column < emotionManagers_.size() ? &emotionManagers_[column] : nullptr;
}

QString MessageDisplayViewController::queryEmotionText(const QString& code)
{
    return EmojiManager::sharedInstance().queryEmotionText(code);
}

// ---- group actions, deletion, forwarding ----------------------------------

void MessageDisplayViewController::onActiveSheet()
{
    // Everyone gets the first two buttons, and an unknown group counts as role 0. Role 1000 adds
    // inviting and dissolving, role 2000 just inviting. Quitting is offered to other roles in a
    // group of type 1, so the order of the tests matters: role 2000 never sees it.
    const int role = gp_ ? gp_->role : 0;
    QStringList buttons{kMembers, kDeleteChat};
    if (role == 1000)
        buttons << kInvite << kDissolve;
    else if (role == 2000)
        buttons << kInvite;
    else if (gp_ && gp_->type == 1)
        buttons << kQuit;
    auto* sheet = new plat::ActionSheet(QStringLiteral("请选择"), this, QStringLiteral("取消"), QString(), buttons);
    sheet->showInView(view());
    sheet_ = sheet;
}

void MessageDisplayViewController::clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex)
{
    // The buttons differ by role: what was tapped is told by its title.
    if (buttonIndex == actionSheet->cancelButtonIndex())
        return;
    const QString title = actionSheet->buttonTitleAtIndex(buttonIndex);
    plat::NavigationController* nav = navigationController();
    if (title == kMembers) {
        // The new screen has no owner until it is pushed, so without a navigation controller it is
        // deleted again. The invitation below does the same.
        auto* members = new FriendTableViewController;
        members->setGroup_id(isGroupChat() ? contact_id_ : QString(QLatin1String("")));
        members->setGrouplist(grouplist_);
        if (nav)
            nav->pushViewController(members, true);
        else
            members->deleteLater();
    } else if (title == kDeleteChat) {
        onDelete();
    } else if (title == kInvite) {
        auto* invite = new yaoqingTableViewController;
        invite->setGrouplist(grouplist_);
        invite->setGroup_id(contact_id_);
        if (nav)
            nav->pushViewController(invite, true);
        else
            invite->deleteLater();
    } else if (title == kQuit) {
        quitOrDissolve(false);
    } else if (title == kDissolve) {
        quitOrDissolve(true);
    }
}

void MessageDisplayViewController::quitOrDissolve(bool dissolve)
{
    // Both requests share one answer handler; the captured flag tells it which of them was made.
    QPointer<MessageDisplayViewController> self(this);
    auto answered = [self, dissolve](const QVariant& reply, const std::optional<plat::HttpError>& error) {
        if (self)
            self->groupActionAnswered(dissolve, reply, error.has_value());
    };
    if (dissolve)
        IMClient::sharedClient().deletegroup(ownChatId(), contact_id_, answered);
    else
        IMClient::sharedClient().exitgroup(ownChatId(), contact_id_, answered);
}

// Three outcomes are told apart: no usable answer, a refusal with a code other than 0 whose own
// text is shown, and success. The first two leave the screen and the store as they were.
void MessageDisplayViewController::groupActionAnswered(bool dissolve, const QVariant& reply, bool failed)
{
    const QVariantMap map = reply.toMap();
    if (failed || !map.contains(QStringLiteral("code"))) {
        showMessage(QStringLiteral("通讯失败"));
        return;
    }
    if (plat::intValue(map.value(QStringLiteral("code"))) != 0) {
        showMessage(plat::stringValue(map.value(QStringLiteral("value"))));
        return;
    }
    showMessage(dissolve ? QStringLiteral("解散成功") : QStringLiteral("退出成功"));
    // Lets the group list reload itself, since the group has just left it or been dissolved.
    plat::NotificationCenter::defaultCenter().postNotificationName(kReloadGroupList);
    // Stored messages are deleted when the group is dissolved; after quitting they stay on the
    // device.
    if (dissolve) {
        ChatDetailDB store;
        if (isGroupChat())
            store.deleteWithGrupid(contact_id_);
        else
            store.deleteWithid(contact_id_);
    }
    dismissViewControllerAnimated(true);
}

void MessageDisplayViewController::showMessage(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}

void MessageDisplayViewController::onDelete()
{
    // Nothing is deleted yet. The answer comes to the AlertView overload of clickedButtonAtIndex,
    // with this screen as the alert's delegate.
    auto* alert = new plat::AlertView(QStringLiteral("删除"), QStringLiteral("确定删除该聊天以及所有聊天记录?"), this,
                                      QStringLiteral("取消"), {QStringLiteral("确定")});
    alert->show();
}

void MessageDisplayViewController::clickedButtonAtIndex(plat::AlertView*, int buttonIndex)
{
    // Index 1 is the confirm button, the first one after cancel; any other index leaves the chat
    // untouched.
    if (buttonIndex != 1)
        return;
    ChatDetailDB store;
    if (isGroupChat())
        store.deleteWithGroupid(contact_id_, ownChatId());
    else
        store.deleteWithName(contact_id_, ownChatId());
    // The bubbles are emptied along with the store, so the table does not go on showing deleted
    // messages while the screen closes.
    setMessages({});
    if (messageTableView())
        messageTableView()->reloadData();
    dismissViewControllerAnimated(true);
}

// Opens the forwarding screen with the text found under "msg" in the notification's object. The
// groups to choose from are parsed from globinfo's list at this moment and not taken from
// grouplist_. Entries that cannot be parsed are left out, and a missing list gives an empty
// choice.
void MessageDisplayViewController::trancemsg(const plat::Notification& notification)
{
    const QString text = plat::stringValue(notification.object.toMap().value(QStringLiteral("msg")));
    auto* forward = new zhuanfaTableViewController;
    QList<IMClientGroupList> groups;
    if (const auto list = globinfo::getInstance().grouplist()) {
        for (const QVariant& entry : *list) {
            if (auto group = IMClientGroupList::fromJSON(entry))
                groups << *group;
        }
    }
    forward->setGrouplist(groups);
    forward->setMsg(text);
    pushOrDelete(this, forward);
}
