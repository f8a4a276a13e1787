/*
 * Draws a text message as a bubble around a rich-text view, on the right for own messages and on
 * the left for received ones. getSizeWithContent measures the text, and setValueDataWithMsg builds
 * the bubble and text frames from that size. Long presses are passed to the delegate.
 */
#include "chat/ChatTextTableViewCell.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

ChatTextTableViewCell::ChatTextTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier,
                                             QWidget* parent)
    : ChatBaseTableViewCell(style, reuseIdentifier, parent)
{
    m_bubbleBackGroundView = new plat::ImageView(contentView());
    m_bubbleBackGroundView->setUserInteractionEnabled(true);
    m_content = new LomRichTextView(m_bubbleBackGroundView);
    m_content->setFont(plat::Font::systemFont(kFontSize));
    m_content->setLineSpacing(0);
    m_content->setDelegage(this);
    // The rich-text view keeps its touches for the links; a press held on
    // the text is still the bubble's long press.
    m_content->setLongPressHandler([this](const QPoint&) { handleLongPress(); });
}

ChatTextTableViewCell::~ChatTextTableViewCell()
{
    // The text view outlives this destructor's body, so it must let go of the cell before the
    // cell's own part is gone.
    m_content->setDelegage(nullptr);
}

QSize ChatTextTableViewCell::getSizeWithContent(const QString& text)
{
    // Font and line spacing must match those set in the constructor, or the measured room would
    // not fit the drawn text.
    const QSize size =
        LomRichTextView::sizeForText(text, plat::Font::systemFont(kFontSize), 0, plat::kScreenWidth - 140);
    // Only the width has a minimum: a text 15 wide gets a room of 60, with its height unchanged.
    return QSize(std::max(size.width(), 60), size.height());
}

void ChatTextTableViewCell::setValueDataWithMsg(ADTChatMessage& message)
{
    m_content->setText(QString());
    ChatBaseTableViewCell::setValueDataWithMsg(message);
    m_content->setText(message.m_strShiftedMsg);
    const QSize size = getSizeWithContent(message.m_strShiftedMsg);
    const int nameBottom = m_nameLab->frame().bottom() + 1;
    const int avatarTop = m_headView->frame().y();
    if (message.m_isFromSelf == 1) {
        m_bubbleBackGroundView->setImage(plat::Image::named(QStringLiteral("chat_out_bg")));
        m_bubbleBackGroundView->setStretchCaps(13, 26);
        // The right edge stays at kScreenWidth - 52 for any width. The text starts 8 in, which
        // leaves 10 on its right: a 60-wide text sits in a bubble 78 wide.
        m_bubbleBackGroundView->setFrame(
            QRect(plat::kScreenWidth - size.width() - 70, avatarTop, size.width() + 18, size.height() + 10));
        m_content->setFrame(QRect(8, 5, size.width(), size.height()));
        const int left = m_bubbleBackGroundView->frame().x();
        m_sendFailedIcon->setFrame(QRect(left - 22, nameBottom + 3, 20, 20));
        // The mark is set both ways on each layout, because a reused cell may still show that of a
        // failed message.
        m_sendFailedIcon->setHidden(message.m_messageStatus != ADTChatMessage::kStatusFailed);
        if (message.m_messageStatus == ADTChatMessage::kStatusSending) {
            m_activiView->setFrame(QRect(left - 22, nameBottom + 5, 10, 10));
            m_activiView->setHidden(false);
            m_activiView->startAnimating();
        } else {
            m_activiView->stopAnimating();
            m_activiView->setHidden(true);
        }
    } else {
        m_bubbleBackGroundView->setImage(plat::Image::named(QStringLiteral("chat_in_bg")));
        m_bubbleBackGroundView->setStretchCaps(17, 26);
        // In a group the bubble starts below the sender's name, otherwise level with the avatar.
        // Its extra width of 20 is split into 14 left of the text and 6 right.
        const int top = message.m_chatType == ADTChatMessage::kChatGroup ? nameBottom : avatarTop;
        m_bubbleBackGroundView->setFrame(QRect(52, top, size.width() + 20, size.height() + 10));
        m_content->setFrame(QRect(14, 5, size.width(), size.height()));
        m_sendFailedIcon->setHidden(true);
        m_activiView->stopAnimating();
        m_activiView->setHidden(true);
    }
}

// Only the mark is hidden; the spinner and the stored send state stay as they are.
void ChatTextTableViewCell::reSendSucceed()
{
    m_sendFailedIcon->setHidden(true);
}

// Presses on the text arrive here through the handler set in the constructor. Without a listener
// nothing happens.
void ChatTextTableViewCell::handleLongPress()
{
    if (ChatTextTableViewCellDelegate* listener = m_delegate.get())
        listener->ChatTextTableViewCellLongPressed(this);
}
