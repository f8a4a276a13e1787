/*
 * Builds one chat row out of a time stamp, a head picture and a bubble, and turns touches on them
 * into delegate calls, a notification or a popup menu. The constructor creates the subviews once
 * and then runs configureCellWithMessage, which a reused row runs again for its next message.
 * Configuring stores the message and asks for a layout; layoutSubviews later works out the frames
 * from that stored state. The static height function and the layout use the same bubble measure,
 * so a change to the offsets in one needs the matching change in the other.
 */
#include "chat/socketchat/TavoMessageTableViewCell.h"

#include "chat/socketchat/TavoMessageBubbleView.h"
#include "platform/keychain/Pasteboard.h"

#include "app/base/globinfo.h"
#include "services/SpeHttpClicent.h"

#include "emoji/ChatLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/RemoteImageView.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

namespace {

// Anything that is not of the sending type counts as received, so an unexpected type lands on the
// left-hand side.
bool isReceived(const TavoMessageModel& message)
{
    return message.bubbleMessageType() != TavoBubbleMessageTypeSending;
}

} // namespace

TavoMessageTableViewCell::TavoMessageTableViewCell(const TavoMessagePtr& message, bool displaysTimestamp,
                                                   const QString& reuseIdentifier)
    : TableViewCell(plat::TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    setSeparator(false, QColor());
    // A tap beside the bubble puts the keyboard away.
    contentView()->addTapHandler(
        [] { plat::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("chatkeyboardwillhide")); });

    timestampLabel_ = new plat::Label(contentView());
    timestampLabel_->setFont(plat::Font::systemFont(11));
    timestampLabel_->setTextColor(Qt::white);
    timestampLabel_->setBackgroundColor(QColor(0, 0, 0, 60));
    timestampLabel_->setCornerRadius(4);
    timestampLabel_->setTextAlignment(Qt::AlignHCenter);

    avatar_ = new plat::RemoteImageView(QRect(0, 0, kAvatarSize, kAvatarSize), contentView());
    avatar_->setCornerRadius(4);
    avatar_->setClipsToBounds(true);
    avatar_->setUserInteractionEnabled(true);
    // The message and index path are read when the tap comes, not when the handler is set, so a
    // reused cell reports the row it shows now.
    avatar_->addTapHandler([this] {
        if (auto* d = delegate_.get())
            d->didSelectedAvatorOnMessage(message_, indexPath_);
    });

    bubbleView_ = new TavoMessageBubbleView(QRect(), message, contentView());
    bubbleView_->addTapHandler([this] { bubbleTapped(); });
    bubbleView_->setLongPressHandler([this](const QPoint& at) { showMenu(at); });

    configureCellWithMessage(message, displaysTimestamp);
}

int TavoMessageTableViewCell::calculateCellHeightWithMessage(const TavoMessageModel& message, bool displaysTimestamp)
{
    // A bubble 30 high gives 46 + 40 = 86 with the time and 21 + 40 = 61 without. The content
    // starts at 31 or 6 in layoutSubviews, which leaves 15 points below it either way.
    return (displaysTimestamp ? 46 : 21)
           + std::max(kAvatarSize, TavoMessageBubbleView::calculateCellHeightWithMessage(message));
}

void TavoMessageTableViewCell::configureCellWithMessage(const TavoMessagePtr& message, bool displaysTimestamp)
{
    message_ = message;
    displaysTimestamp_ = displaysTimestamp;
    // A tap on the previous message must not pair up with the first tap on the next one in a
    // reused cell.
    lastBubbleTapMs_ = 0;
    // Without a message the subviews keep their last content; layout, bubble taps and the menu
    // test for null as well.
    if (!message_)
        return;
    applyTimestamp();
    avatar_->setPlaceholderImage(QPixmap::fromImage(message_->avator()));
    if (!message_->avatorUrl().isEmpty())
        avatar_->setImageURL(QUrl(message_->avatorUrl()));
    else
        avatar_->setPicture(QPixmap::fromImage(message_->avator()));
    bubbleView_->configureCellWithMessage(message_);
    if (message_->messageMediaType() == TavoMessageMediaTypeVoice)
        bubbleView_->voiceDurationLabel()->setText(QStringLiteral("%1''").arg(message_->voiceDuration()));
    setNeedsLayout();
}

void TavoMessageTableViewCell::applyTimestamp()
{
    timestampLabel_->setVisible(displaysTimestamp_);
    // The time is shown in the device's time zone; an invalid time gives an empty text.
    const QDateTime when = message_->timestamp();
    timestampLabel_->setText(when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                            : QString());
}

void TavoMessageTableViewCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    if (!message_)
        return;
    const int width = contentView()->width();
    if (displaysTimestamp_) {
        // The 12 extra points leave 6 on each side of the text. In a row 320 wide, a text
        // measuring 88 makes a label 100 wide at x 110.
        const int textWidth = timestampLabel_->sizeThatFits(QSize(width, kTimestampHeight)).width() + 12;
        timestampLabel_->setFrame(QRect((width - textWidth) / 2, 8, textWidth, 18));
    }
    // The stamp ends at 8 + 18 = 26, so 31 leaves a gap of 5 under it.
    const int top = displaysTimestamp_ ? 31 : 6;
    const bool received = isReceived(*message_);
    // In a row 320 wide a received message has its picture at x 5, a sent one at 320 - 5 - 40 =
    // 275.
    const int avatarX = received ? kAvatarMargin : width - kAvatarMargin - kAvatarSize;
    avatar_->setFrame(QRect(avatarX, top, kAvatarSize, kAvatarSize));
    // The bubble's view reaches the far edge, so a voice clip's length fits
    // beside its bubble.
    const int side = kAvatarMargin + kAvatarSize + 5;
    const int bubbleHeight = TavoMessageBubbleView::calculateCellHeightWithMessage(*message_);
    // The view starts 8 above the head picture and is 8 taller than the bubble, so its lower edge
    // stays at top + bubbleHeight.
    bubbleView_->setFrame(QRect(received ? side : 0, top - 8, width - side, bubbleHeight + 8));
}

void TavoMessageTableViewCell::bubbleTapped()
{
    auto* d = delegate_.get();
    if (!d || !message_)
        return;
    // Media bubbles answer the first tap; a text bubble needs two.
    if (message_->messageMediaType() != TavoMessageMediaTypeText) {
        d->multiMediaMessageDidSelectedOnMessage(message_, indexPath_, this);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // After a tap at 1000 ms, one at 1300 completes the pair and one at 1301 starts a new pair.
    // Clearing the time keeps a third quick tap from counting as another double tap.
    if (lastBubbleTapMs_ && now - lastBubbleTapMs_ <= kDoubleTapMs) {
        lastBubbleTapMs_ = 0;
        d->didDoubleSelectedOnTextMessage(message_, indexPath_);
        return;
    }
    lastBubbleTapMs_ = now;
}

void TavoMessageTableViewCell::showMenu(const QPoint& at)
{
    if (!message_)
        return;
    QList<plat::MenuController::MenuItem> items;
    // The text is copied into the action, so copying works without the cell, while the other two
    // actions go through a guarded pointer and use the cell's message at the moment of choice.
    if (message_->messageMediaType() == TavoMessageMediaTypeText)
        items << plat::MenuController::MenuItem{
            QStringLiteral("复制"), [text = message_->text()] { plat::Pasteboard::setGeneralString(text); }};
    QPointer<TavoMessageTableViewCell> self(this);
    items << plat::MenuController::MenuItem{
        QStringLiteral("转发"), [self] {
            if (self)
                self->forwardMessage();
        }} << plat::MenuController::MenuItem{QStringLiteral("收藏"), [self] {
                                                 if (self)
                                                     self->favoriteMessage();
                                             }};
    plat::MenuController& menu = plat::MenuController::sharedMenuController();
    menu.setMenuItems(items);
    // The empty rectangle makes the menu point at the touched spot, given in the bubble view's
    // coordinates.
    menu.setTargetRect(QRect(at, QSize()), bubbleView_);
    menu.setMenuVisible(true, true);
}

void TavoMessageTableViewCell::favoriteMessage()
{
    if (!message_)
        return;
    SpeHttpClicent::sharedClient().favoriteAddWithCurrentUserId(
        globinfo::getInstance().user_id(), message_->text(), message_->userid(), [](const QVariant&) {},
        [](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcChat).noquote() << "favourite not added:" << error.description;
        });
}

void TavoMessageTableViewCell::forwardMessage()
{
    if (!message_)
        return;
    plat::NotificationCenter::defaultCenter().postNotificationName(
        QStringLiteral("trancemsg"), QVariantMap{{QStringLiteral("msg"), message_->text()}});
}
