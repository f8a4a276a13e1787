#include "chat/ChatMainViewController.h"

#include "app/base/LocalTimeUtil.h"
#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "app/screens/PubllicMaskViewHelper.h"
#include "app/screens/ScreenEntries.h"
#include "app/screens/SpeCommonTableView.h"
#include "app/screens/SystemVersion.h"
#include "emoji/ChatLog.h"
#include "familyschool/DetailParentViewController.h"
#include "im/ChatGroupInfoViewController.h"
#include "im/ChatGroupKeys.h"
#include "im/TavoContactDetailTableViewController.h"
#include "imkit/messages/VYMessageFile.h"
#include "news/newWebViewController.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/keychain/Pasteboard.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/Window.h"
#include "services/ChatIds.h"
#include "services/SpeHttpClicent.h"
#include "services/sqliteADO.h"

#include <QJsonDocument>

namespace {

const char kLoginFailedTip[] = "登录im服务器失败，请稍后再试。";
const char kPageReadFailedTip[] = "聊天记录读取失败，请稍后再试。";
const char kEmptyChatHint[] = "您可以通过文字、图片、语音与班级成员聊天";
// The longest a pull header stays open when a page never ends its refreshing.
constexpr int kRefreshLimitMs = 30000;

// The text after the last underscore of a member id ("1023_345" → "345").
QString userIdAfterLastUnderscore(const QString& memberId)
{
    return memberId.section(QLatin1Char('_'), -1);
}

} // namespace

ChatMainViewController::ChatMainViewController(const ADTChatMessage& msg) : m_currentMsg(msg)
{
    isGroup_ = msg.m_chatType != ADTChatMessage::kChatSingle;
    IMServerManager& chat = IMServerManager::sharedInstance();
    if (isGroup_) {
        // A group's chat id is "1023" and its server id; a bare server id
        // gets the prefix. A person's prefix ("1023_") never goes on it.
        const QString groupChatId = msg.m_chatId.startsWith(QLatin1String(ChatIds::kPrefix))
                                        ? msg.m_chatId
                                        : ChatIds::groupChatId(msg.m_chatId);
        if (const auto stored = sqliteADO::queryGroupWith(groupChatId)) {
            group_ = *stored;
        } else {
            // Not stored (yet): the chat still works under the id it was
            // opened with, titled with the name it came with.
            group_.m_strGroupId = groupChatId;
            group_.m_strId = ChatIds::plainGroupId(groupChatId);
            group_.m_strGroupName = msg.m_strOppositeSideName;
        }
        if (!group_.m_strGroupId.startsWith(QLatin1String(ChatIds::kPrefix)))
            group_.m_strGroupId = ChatIds::groupChatId(group_.m_strGroupId);
        m_currentMsg.m_chatType = ADTChatMessage::kChatGroup;
        m_currentMsg.m_chatId = group_.m_strGroupId;
        m_currentMsg.m_oppositeChaterId = group_.m_strGroupId;
        chat.createCoversation(group_.m_strGroupId, ADTChatMessage::kChatGroup);
    } else {
        // Only a leading "1023_" makes an id a person's chat id: a user id
        // such as 51023 gets the prefix like any other.
        m_currentMsg.m_chatId = ChatIds::asPersonId(msg.m_chatId);
        m_currentMsg.m_oppositeChaterId = m_currentMsg.m_chatId;
        chat.createCoversation(m_currentMsg.m_chatId, ADTChatMessage::kChatSingle);
    }
}

ChatMainViewController::~ChatMainViewController()
{
    if (mainView_ && mainView_->refreshHeader())
        mainView_->refreshHeader()->setDelegate(nullptr);
    IMServerManager::sharedInstance().releaseIMDelegate(this);
}

QString ChatMainViewController::chatId() const
{
    return isGroup_ ? group_.m_strGroupId : m_currentMsg.m_chatId;
}

// --- life cycle --------------------------------------------------------------

void ChatMainViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(plat::Color::white());
    if (m_rightBtn)
        m_rightBtn->hide();

    const int top = SystemVersion::isNewSystem() ? plat::kStatusBarHeight : 0;
    const QRect frame(0, top, plat::kScreenWidth, plat::kScreenHeight - top);
    mainView_ = isGroup_ ? new ChatMainView(frame, group_) : new ChatMainView(frame, m_currentMsg);
    mainView_->setDelegate(this);
    if (mainView_->refreshHeader())
        mainView_->refreshHeader()->setDelegate(this);
    view()->addSubview(mainView_);
    // A person not among the stored members keeps the name the chat came with.
    if (mainView_->m_titleLab && mainView_->m_titleLab->text().isEmpty())
        mainView_->m_titleLab->setText(m_currentMsg.m_strOppositeSideName);

    // The chat is read once it opens (see refreshView).
    refreshView();
    QPointer<ChatMainViewController> self(this);
    plat::NotificationCenter::defaultCenter().addObserver(this, KEY_RELOGIN_ACCOUNT_USED,
                                                          [self](const plat::Notification&) {
                                                              if (self)
                                                                  self->loginOut();
                                                          });
    // A chat whose rows could not be read is not shown as an empty one.
    if (mainView_->m_arrMsg().isEmpty() && !pageReadFailed_)
        showTableviewBg();
}

void ChatMainViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    IMServerManager::sharedInstance().setIMDelegate(this);
    sqliteADO::markChatReadInBackground(chatId());
    if (isGroup_)
        plat::UserDefaults::standard().setObject(group_.m_strId, QString::fromLatin1(GROUP_DISSOLVE_ALERT_KEY));
}

void ChatMainViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    // The delegate slot stays: a page pushed or presented over the chat
    // leaves the chat following its messages.
    if (isGroup_)
        plat::UserDefaults::standard().setObject(QString::fromLatin1(kNoGroupOnDisplay),
                                                 QString::fromLatin1(GROUP_DISSOLVE_ALERT_KEY));
}

void ChatMainViewController::refreshView()
{
    if (!mainView_)
        return;
    // The newest page is read first and the store marks the whole chat read
    // on its own thread after that read, so a long unread chat shows without
    // waiting for the mark.
    auto page = readPage(nullptr, true);
    sqliteADO::markChatReadInBackground(chatId());
    if (!page)
        return;
    // Shown read: the mark covers every row read unread, so the cells need
    // not mark them one by one.
    for (ADTChatMessage& row : *page)
        if (row.m_messageStatus == ADTChatMessage::kStatusUnread)
            row.m_messageStatus = ADTChatMessage::kStatusDone;
    mainView_->setSourceDataAndRefreshView(*page);
    const auto& rows = mainView_->m_arrMsg();
    // The kit's history page is asked for but not shown: the chat shows
    // what the store holds.
    IMServerManager::sharedInstance().getHistoryMsg(rows.isEmpty() ? 0 : rows.last().m_msgid.toULongLong(),
                                                    ChatMainView::kPageSize);
}

void ChatMainViewController::refreshViewBeginRefreshing(plat::RefreshComponent* refreshView)
{
    QPointer<plat::RefreshComponent> header(refreshView);
    plat::after(
        kRefreshLimitMs,
        [header] {
            if (header)
                header->endRefreshing();
        },
        this);
    loadEarlierPage();
}

int ChatMainViewController::loadEarlierPage()
{
    if (!mainView_)
        return 0;
    // The page before the oldest row read from the store; rows that were
    // only appended (the chat was empty when it opened) are counted instead.
    const ADTChatMessage* oldest = mainView_->oldestStoredRow();
    const auto page = readPage(oldest, false);
    if (!page) {
        mainView_->reloadDeals(); // ends the pull header's refreshing
        return 0;
    }
    return mainView_->insertEarlierPage(*page);
}

std::optional<QList<ADTChatMessage>> ChatMainViewController::readPage(const ADTChatMessage* oldest, bool newest)
{
    auto page = newest || oldest ? sqliteADO::queryMessagesWithChatIdBefore(chatId(), oldest, ChatMainView::kPageSize)
                                 : sqliteADO::queryMessagesWithChatId(chatId(), mainView_->storedRowsShown(),
                                                                      ChatMainView::kPageSize);
    pageReadFailed_ = !page;
    if (!page)
        showTip(QString::fromUtf8(kPageReadFailedTip));
    return page;
}

void ChatMainViewController::backBtnClicked()
{
    if (plat::NavigationController* nav = navigationController(); nav && nav->topViewController() == this) {
        nav->popViewControllerAnimated(true);
        return;
    }
    dismissViewControllerAnimated(true);
}

// --- the empty-chat hint ---------------------------------------------------

void ChatMainViewController::showTableviewBg()
{
    if (backgroundView_ || !mainView_)
        return;
    constexpr int kHeight = 60;
    backgroundView_ =
        new plat::View(QRect(0, (mainView_->height() - kHeight) / 2, plat::kScreenWidth, kHeight), mainView_);
    auto* label = new plat::Label(QRect(10, 0, plat::kScreenWidth - 20, kHeight), backgroundView_);
    label->setFont(plat::Font::systemFont(16));
    label->setTextAlignment(Qt::AlignCenter);
    label->setNumberOfLines(0);
    label->setTextColor(plat::Color::gray());
    label->setBackgroundColor(plat::Color::clear());
    label->setText(QString::fromUtf8(kEmptyChatHint));
    backgroundView_->show();
    // Under the input bar and its panels, over the table.
    backgroundView_->stackUnder(mainView_->m_input);
}

void ChatMainViewController::removeTableviewBg()
{
    if (backgroundView_)
        delete backgroundView_.data();
}

void ChatMainViewController::onRemoveTipView()
{
    removeTableviewBg();
}

// --- sending -----------------------------------------------------------------

void ChatMainViewController::stampTime(ADTChatMessage& message)
{
    message.m_strTime = LocalTimeUtil::getCurrentTime();
    QString key;
    const bool shownAlready = LocalTimeUtil::isShowTimeLabel(message.m_strTime, &key);
    message.m_timeLabState = shownAlready ? 0 : 1;
    message.m_strBelongToDuration = key;
}

void ChatMainViewController::sendMsgWith(const ADTChatMessage& message)
{
    ADTChatMessage copy = message.copy();
    copy.m_chatType = isGroup_ ? ADTChatMessage::kChatGroup : ADTChatMessage::kChatSingle;
    copy.m_contentType = ADTChatMessage::kContentText;
    copy.m_isFromSelf = 1;
    copy.m_messageStatus = ADTChatMessage::kStatusSending;
    stampTime(copy);
    // A text shows as being sent until the kit reports the broker's
    // acknowledgement (sent) or its failure: shown sent, it has arrived.
    IMServerManager::sharedInstance().sendMessage(copy, takenBy(this), changedFor(this));
    removeTableviewBg();
}

IMServerManager::Taken ChatMainViewController::takenBy(ChatMainViewController* screen)
{
    // Taken at once, in the order sent: stored being sent and shown.
    return [screen = QPointer<ChatMainViewController>(screen)](const ADTChatMessage& taken) {
        ADTChatMessage row = taken;
        row.m_image = QImage();
        sqliteADO::insertMessage(row);
        if (screen && screen->mainView_)
            screen->mainView_->addNewMsg(row);
    };
}

IMServerManager::Changed ChatMainViewController::changedFor(ChatMainViewController* screen)
{
    // The manager stored the change; the bubble follows where it is shown.
    return [screen = QPointer<ChatMainViewController>(screen)](const ADTChatMessage& row) {
        if (!screen || !screen->mainView_)
            return;
        for (ADTChatMessage shown : screen->mainView_->m_arrMsg()) {
            if (shown.m_idInDB != row.m_idInDB)
                continue;
            shown.m_messageStatus = row.m_messageStatus;
            shown.m_strMediaPath = row.m_strMediaPath;
            shown.m_strMessageBody = row.m_strMessageBody;
            screen->mainView_->updateResentMsg(row.m_idInDB, shown);
            return;
        }
    };
}

void ChatMainViewController::sendMedia(ADTChatMessage message)
{
    IMServerManager& chat = IMServerManager::sharedInstance();
    if (!chat.isImLogined()) {
        showTip(QString::fromUtf8(kLoginFailedTip));
        return;
    }
    // A picture or voice is stored as being sent until the kit reports.
    chat.sendMessage(message.copy(), takenBy(this), changedFor(this));
    removeTableviewBg();
}

void ChatMainViewController::sendPicture(const QImage& image)
{
    ADTChatMessage message = m_currentMsg;
    message.m_strMessageBody.clear();
    message.m_strMediaPath.clear();
    message.m_isFromSelf = 1;
    message.m_contentType = ADTChatMessage::kContentPicture;
    message.m_messageStatus = ADTChatMessage::kStatusSending;
    message.m_image = image;
    stampTime(message);
    sendMedia(message);
}

void ChatMainViewController::startRecord()
{
    IMServerManager::sharedInstance().StartRecord();
}

void ChatMainViewController::endRecordAndSend()
{
    ADTChatMessage message = m_currentMsg;
    message.m_strMessageBody.clear();
    message.m_strMediaPath.clear();
    message.m_duration = 0; // the manager puts the recording's length on the copy
    message.m_isFromSelf = 1;
    message.m_contentType = ADTChatMessage::kContentVoice;
    message.m_messageStatus = ADTChatMessage::kStatusDone;
    stampTime(message);
    // While chat is down the view has already ended the recording.
    sendMedia(message);
}

void ChatMainViewController::showTip(const QString& text)
{
    PubllicMaskViewHelper::showTipViewWith(text, view(), 1);
}

// --- pictures ----------------------------------------------------------------

void ChatMainViewController::selectEmotionBtn()
{
    if (mainView_)
        mainView_->showSelectEmojiView();
}

void ChatMainViewController::selectTakePhotoBtn()
{
    if (!plat::ImagePickerController::isSourceTypeAvailable(plat::ImagePickerController::SourceType::Camera)) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("该设备没有拍照功能"), QStringLiteral("知道了"));
        return;
    }
    auto* picker = new plat::ImagePickerController();
    picker->setSourceType(plat::ImagePickerController::SourceType::Camera);
    picker->setAllowsEditing(true);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void ChatMainViewController::selectPhotoBtn()
{
    auto* picker = new plat::ImagePickerController();
    picker->setSourceType(plat::ImagePickerController::SourceType::PhotoLibrary);
    picker->setAllowsEditing(true);
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void ChatMainViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info)
{
    const QImage image = info.value(QString::fromLatin1(plat::ImagePickerController::OriginalImageKey)).value<QImage>();
    picker->dismissViewControllerAnimated(false);
    if (image.isNull())
        return;
    sendPicture(image);
}

void ChatMainViewController::imagePickerControllerDidCancel(plat::ImagePickerController* picker)
{
    picker->dismissViewControllerAnimated(true);
}

void ChatMainViewController::onSeeCurrentImageIdBigPic(const QString& address)
{
    // The view shows the picture full screen; the screen keeps which one.
    expandPhoto_ = address;
    qCDebug(lcChat, "Did start viewing photo at index 0");
}

// --- reports of the chat sign-in manager -----------------------------------

void ChatMainViewController::onReceivedNewMessageCallback(const ADTChatMessage& message)
{
    const bool ours =
        message.m_chatId == m_currentMsg.m_chatId || (isGroup_ && message.m_chatId == group_.m_strGroupId);
    if (!ours)
        return;
    // The first row of either side ends the empty-chat hint.
    removeTableviewBg();
    // Delegate reports come on the main thread, so the message is in the
    // table before the manager goes on.
    if (mainView_)
        mainView_->addNewMsg(message);
}

void ChatMainViewController::Msg(const VYMessagePtr& message, int sendStatus, float)
{
    if (!message)
        return;
    // The manager has stored the state (and a picture's address) already.
    const QString rowId = QString::number(static_cast<qint64>(message->msgID));
    QString url;
    if (message->mType == VYMessage::Image && sendStatus == ADTChatMessage::kStatusDone)
        url = static_cast<const VYMessageFile*>(message.get())->remoteUrl;
    if (!mainView_)
        return;
    mainView_->updateCelllWithCid(rowId, sendStatus);
    // A failed upload keeps its local file, from which it is sent again.
    if (!url.isEmpty())
        mainView_->updateFileCelllWithCid(rowId, url);
}

void ChatMainViewController::levelMeterChanged(int level)
{
    QPointer<ChatMainViewController> self(this);
    plat::mainQueue().async([self, level] {
        qCDebug(lcChat, "levelMeter==%d", level);
        if (self && self->mainView_)
            self->mainView_->setVolumeIndex(level + 1);
    });
}

// --- bubbles -----------------------------------------------------------------

void ChatMainViewController::ChatTextTableViewLongPressed(ChatTextTableViewCell* cell)
{
    reSendCell_ = cell;
    auto* sheet = new plat::ActionSheet(QStringLiteral("选择操作"), this, QString(), QStringLiteral("取消"),
                                        {QStringLiteral("复制"), QStringLiteral("收藏")});
    sheet->showInView(view());
}

void ChatMainViewController::ChatPictureTableViewCellLongPressed(ChatPictureTableViewCell* cell)
{
    reSendCell_ = cell;
}

void ChatMainViewController::ChatAudioTableViewCellLongPressed(ChatAudioTableViewCell* cell)
{
    reSendCell_ = cell;
}

void ChatMainViewController::clickedButtonAtIndex(plat::ActionSheet*, int buttonIndex)
{
    if (!reSendCell_)
        return;
    const ADTChatMessage message = reSendCell_->m_currentMsg();
    switch (buttonIndex) {
    case 1:
        plat::Pasteboard::setGeneralString(message.m_strMessageBody);
        break;
    case 2:
        favourite(message);
        break;
    default: // "取消"
        break;
    }
}

void ChatMainViewController::favourite(const ADTChatMessage& message)
{
    const QString me = LoginUserUtil::userId();
    const QString sender = message.m_isFromSelf == 1 ? me : userIdAfterLastUnderscore(message.m_oppositeChaterId);
    QPointer<ChatMainViewController> self(this);
    SpeHttpClicent::sharedClient().favoriteAddWithCurrentUserId(
        me, message.m_strMessageBody, sender,
        [self](const QVariant& reply) {
            if (!self)
                return;
            if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1)
                self->showTip(QStringLiteral("添加成功"));
            else
                self->showTip(plat::stringValue(plat::valueForKey(reply, QStringLiteral("value"))));
        },
        [](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcChat, "favourite not added: %s", qPrintable(error.description));
        });
}

void ChatMainViewController::clickFailedIcon(const ADTChatMessage& message)
{
    // A resend that has nothing to send from would do nothing: the user is
    // told it was not sent instead.
    if (!IMServerManager::canBeSentAgain(message)) {
        showTip(QString::fromUtf8(IMServerManager::kSendFailedTip));
        return;
    }
    QPointer<ChatMainViewController> self(this);
    plat::AlertView::show(QStringLiteral("重发消息？"), QString(), QStringLiteral("取消"), {QStringLiteral("确定")},
                          [self, message](int index) {
                              if (self && index == 1)
                                  self->resend(message);
                          });
}

void ChatMainViewController::resend(const ADTChatMessage& message)
{
    ADTChatMessage row = message;
    const QString oldId = row.m_idInDB;
    // The stored row and the bubble take the new kit id, under which the
    // kit reports the new send; a refused resend changes nothing, and says
    // why.
    IMServerManager& chat = IMServerManager::sharedInstance();
    if (!chat.resendMessage(row)) {
        showTip(QString::fromUtf8(chat.isImLogined() ? IMServerManager::kSendFailedTip : kLoginFailedTip));
        return;
    }
    if (mainView_)
        mainView_->updateResentMsg(oldId, row);
}

void ChatMainViewController::onInfoBtnClicked(const ADTChatMessage& message)
{
    const QVariantMap info = QJsonDocument::fromJson(message.m_strMessageBody.toUtf8()).toVariant().toMap();
    const QString webUrl = plat::stringValue(info.value(QStringLiteral("weburl")));
    plat::ViewController* page = nullptr;
    if (!webUrl.isEmpty()) {
        auto* web = new newWebViewController();
        web->webUrl = webUrl;
        web->subTitle = plat::stringValue(info.value(QStringLiteral("type")));
        web->setModalTransitionStyle(plat::ViewController::ModalTransitionStyle::CrossDissolve);
        page = web;
    } else {
        page = DetailParentViewController::initWithInfo(info);
    }
    if (plat::NavigationController* nav = navigationController()) {
        nav->pushViewController(page, true);
        return;
    }
    // A chat opened without a navigation stack (from the contacts tab or a
    // contact card) shows the page on its own stack, whose back closes it.
    presentViewController(new plat::NavigationController(page), true);
}

void ChatMainViewController::headClicked(const QString& memberId)
{
    const auto member = sqliteADO::queryChaterWithUserId(memberId);
    TavoContact contact;
    contact.contactName = member ? member->m_strName : QString();
    contact.contactUserId = userIdAfterLastUnderscore(memberId);
    auto* card = new TavoContactDetailTableViewController(contact);
    card->setRestorationIdentifier(QStringLiteral("IS_FROM_GROUP"));
    presentViewController(new plat::NavigationController(card), true);
}

void ChatMainViewController::OnEnterGroupSet(const ADTIMGroup& group)
{
    ChatGroupInfoViewController::presentFrom(this, group);
}

// --- account used elsewhere --------------------------------------------------

void ChatMainViewController::loginOut()
{
    plat::Window* window = plat::Window::keyWindow();
    plat::ViewController* root = window && window->rootViewController() ? window->rootViewController() : this;
    plat::ViewController* top = root->topmostPresentedViewController();
    // The tab bar, or an earlier notice, may have brought it back already.
    if (top->inherits("LoginPageViewController") || (loginPage_ && loginPage_->presentingViewController()))
        return;
    plat::ViewController* login = ScreenEntries::loginPage();
    if (!login)
        return;
    loginPage_ = login;
    top->presentViewController(login, true, [] {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("当前登录状态失效，请您重新登录！"),
                              QStringLiteral("OK"));
    });
}
