/*
 * Provides what the chat rows share: avatar, name, time header, send state and the copy menu.
 * setValueDataWithMsg lays these out and keeps a copy of the message in currentMsg_, which later
 * taps, receipts and send failures work on, so it has to run before them. Status changes go to
 * both that copy and the database. Derived rows call it first and place their bubbles by the
 * frames it leaves.
 */
#include "chat/ChatBaseTableViewCell.h"

#include "app/base/FontSizeUtil.h"
#include "app/base/LoginUserUtil.h"
#include "chat/TimeHeaderView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/keychain/Pasteboard.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "services/sqliteADO.h"

#include <cmath>

ChatBaseTableViewCell::ChatBaseTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier,
                                             QWidget* parent)
    : plat::TableViewCell(style, reuseIdentifier, parent)
{
    setBackgroundColor(Qt::transparent);
    setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    plat::View* content = contentView();

    m_headView = new ClassIconImageView(QRect(10, 10, 40, 40), content);
    m_headView->setUserInteractionEnabled(true);
    m_headView->setM_headClkDelegate(this);

    m_sendFailedIcon = new plat::ImageView(QRect(0, 0, 20, 20), content);
    m_sendFailedIcon->setImage(plat::Image::named(QStringLiteral("msg_state_fail_resend")));
    m_sendFailedIcon->setHidden(true);
    m_sendFailedIcon->setUserInteractionEnabled(true);
    m_sendFailedIcon->addTapHandler([this] { clickFailedIcon(); });

    m_activiView = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::Gray, content);
    m_activiView->setHidden(true);

    m_timeLab = new TimeHeaderView(QRect(0, 10, plat::kScreenWidth, 15), content);

    m_nameLab = new plat::Label(content);
    m_nameLab->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameLab->setTextColor(Qt::black);
    m_nameLab->setFont(plat::Font::systemFont(11));

    setLongPressHandler([this](const QPoint&) { handleLongPress(); });
}

// The menu observers capture this, so none may remain registered once the row is gone.
ChatBaseTableViewCell::~ChatBaseTableViewCell()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

// Changes the caller's message as well: its opposite name is replaced by the one looked up in the
// database, or emptied when no such user is found.
void ChatBaseTableViewCell::setValueDataWithMsg(ADTChatMessage& message)
{
    const int width = plat::kScreenWidth;
    stateTimeLab_ = message.m_timeLabState;
    // Showing an incoming unread message marks it done in the database only; the status in the
    // caller's message and in currentMsg_ stays as it was.
    if (message.m_isFromSelf != 1 && message.m_messageStatus == ADTChatMessage::kStatusUnread)
        sqliteADO::updateMsgStatusTo(ADTChatMessage::kStatusDone, message.m_idInDB);
    const auto peer = sqliteADO::queryChaterWithUserId(message.m_oppositeChaterId);
    message.m_strOppositeSideName = peer ? peer->m_strName : QString();
    // Copied after the name is filled in, so listeners given this copy see the looked-up name.
    // Later status changes reach the copy, not the caller's message.
    currentMsg_ = message;

    // With the header as built (y 10, height 15) the row's content starts at 10 + 15 + 5 = 30;
    // without a header it starts at 0.
    const int top = stateTimeLab_ == 1 ? plat::View::frameOf(m_timeLab).bottom() + 1 + 5 : 0;
    const bool group = message.m_chatType != ADTChatMessage::kChatSingle;
    const QFont nameFont = m_nameLab->font();
    if (message.m_isFromSelf == 1) {
        m_nameLab->setHidden(false);
        m_headView->setFrame(QRect(width - 45, top, 40, 40));
        m_headView->setNewImage(LoginUserUtil::headUrl(), 0, QStringLiteral("avatar_0"));
        m_nameLab->setText(QStringLiteral("  "));
        const QSizeF size = FontSizeUtil::sizeOfString(m_nameLab->text(), nameFont);
        const int nameWidth = int(std::ceil(size.width()));
        // Outside a group the height is 0, so frame().bottom() + 1 equals top and derived rows
        // that measure from the name's bottom need no special case.
        m_nameLab->setFrame(
            QRect(m_headView->frame().x() - nameWidth - 18, top, nameWidth, group ? int(std::ceil(size.height())) : 0));
    } else {
        m_headView->setBackgroundColor(Qt::transparent);
        m_headView->setFrame(QRect(5, top, 40, 40));
        m_headView->setNewImage(LoginUserUtil::imageOfUserWith(message.m_oppositeChaterId), 0,
                                QStringLiteral("avatar_0"));
        m_nameLab->setText(message.m_strOppositeSideName);
        const QSizeF size = FontSizeUtil::sizeOfString(message.m_strOppositeSideName, nameFont);
        // A long name stops at the screen's edge.
        const int left = m_headView->frame().right() + 1 + 10;
        // On a screen 320 wide, left is 55 and the name gets at most 320 - 55 - 10 = 255.
        const int nameWidth = std::min(int(std::ceil(size.width())), width - left - 10);
        m_nameLab->setFrame(QRect(left, top, nameWidth, group ? int(std::ceil(size.height())) : 0));
        m_nameLab->setHidden(!group);
    }
    const QRect failed = m_sendFailedIcon->frame();
    m_activiView->setFrame(QRect(failed.x(), failed.bottom() + 1 + 25, 10, 10));
    m_timeLab->setTime(message.m_strTime, stateTimeLab_ != 1);
}

// Only the avatar of another member in a group chat reacts; taps in single chats and on one's own
// avatar are ignored.
void ChatBaseTableViewCell::headBeClicked()
{
    if (currentMsg_.m_chatType != ADTChatMessage::kChatGroup || currentMsg_.m_isFromSelf == 1)
        return;
    if (ChatBaseTableViewCellDelegate* listener = delegate_.get())
        listener->headClicked(currentMsg_.m_oppositeChaterId);
}

void ChatBaseTableViewCell::clickFailedIcon()
{
    if (ChatBaseTableViewCellDelegate* listener = delegate_.get())
        listener->clickFailedIcon(currentMsg_);
}

// Takes the text after the last underscore as the row id, so "501_1000042" gives "1000042", and a
// string without an underscore is used whole. Receipts for other messages are ignored.
void ChatBaseTableViewCell::receiverReciption(const QVariant& object)
{
    if (object.typeId() != QMetaType::QString)
        return;
    const QString id = object.toString().section(QLatin1Char('_'), -1);
    // A string ending in an underscore gives an empty id, which must not match a row whose own id
    // is still empty.
    if (id.isEmpty() || id != currentMsg_.m_idInDB)
        return;
    currentMsg_.m_messageStatus = ADTChatMessage::kStatusDone;
    sqliteADO::updateMsgStatusTo(ADTChatMessage::kStatusDone, id);
    m_sendFailedIcon->setHidden(true);
    m_activiView->stopAnimating();
    m_activiView->setHidden(true);
}

// A message already confirmed stays done, so a failure reported after the receipt cannot bring the
// mark back. No id is passed: the failure applies to whatever message the row holds now.
void ChatBaseTableViewCell::sendFailed()
{
    if (currentMsg_.m_messageStatus == ADTChatMessage::kStatusDone)
        return;
    currentMsg_.m_messageStatus = ADTChatMessage::kStatusFailed;
    sqliteADO::updateMsgStatusTo(ADTChatMessage::kStatusFailed, currentMsg_.m_idInDB);
    m_sendFailedIcon->setHidden(false);
    m_activiView->stopAnimating();
    m_activiView->setHidden(true);
}

void ChatBaseTableViewCell::handleLongPress()
{
    auto& menu = plat::MenuController::sharedMenuController();
    // The menu action holds its own copy of the text, so it copies the pressed message even if the
    // row is given another one meanwhile.
    const QString body = currentMsg_.m_strMessageBody;
    menu.setMenuItems({{QStringLiteral("复制"), [body] { plat::Pasteboard::setGeneralString(body); }}});
    menu.setTargetRect(rect(), this);
    auto& centre = plat::NotificationCenter::defaultCenter();
    // Removing first keeps a second long press from stacking another observer. The new one is
    // registered before the menu is made visible, so that it is there when the menu announces
    // itself.
    centre.removeObserver(this, plat::MenuController::WillShowMenuNotification);
    centre.addObserver(this, plat::MenuController::WillShowMenuNotification,
                       [this](const plat::Notification&) { menuWillShow(); });
    menu.setMenuVisible(true, true);
}

void ChatBaseTableViewCell::menuWillShow()
{
    auto& centre = plat::NotificationCenter::defaultCenter();
    // Listens for one showing only; otherwise a menu opened from another row would highlight this
    // one too.
    centre.removeObserver(this, plat::MenuController::WillShowMenuNotification);
    centre.addObserver(this, plat::MenuController::WillHideMenuNotification,
                       [this](const plat::Notification&) { menuWillHide(); });
    // The row's normal style is None, so it is switched to Blue for as long as the menu is up and
    // set back in menuWillHide.
    setSelectionStyle(plat::TableViewCellSelectionStyle::Blue);
    setHighlighted(true);
}

void ChatBaseTableViewCell::menuWillHide()
{
    // Ends the cycle begun in handleLongPress: the row then has no menu observer until the next
    // long press.
    plat::NotificationCenter::defaultCenter().removeObserver(this, plat::MenuController::WillHideMenuNotification);
    setHighlighted(false);
    setSelectionStyle(plat::TableViewCellSelectionStyle::None);
}
