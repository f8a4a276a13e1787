/*
 * Shows an answer's text in a one-line bubble and reports a tap on it with the message's id. The
 * base class first places the avatar and name and keeps a copy of the message; the bubble is then
 * sized from the measured text and aligned to those frames.
 */
#include "chat/ChatAnswerAtTableViewCell.h"

#include "app/base/FontSizeUtil.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

ChatAnswerAtTableViewCell::ChatAnswerAtTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier,
                                                     QWidget* parent)
    : ChatBaseTableViewCell(style, reuseIdentifier, parent)
{
    m_bubbleBackGroundView = new plat::ImageView(contentView());
    m_bubbleBackGroundView->setUserInteractionEnabled(true);
    m_bubbleBackGroundView->addTapHandler([this] { handleSingleTap(); });
    m_content = new plat::Label(m_bubbleBackGroundView);
    m_content->setFont(plat::Font::systemFont(14));
    m_content->setNumberOfLines(1);
}

void ChatAnswerAtTableViewCell::setValueDataWithMsg(ADTChatMessage& message)
{
    m_content->setText(QString());
    // Must come before the layout below, which reads the avatar and name frames set here for this
    // message.
    ChatBaseTableViewCell::setValueDataWithMsg(message);
    m_content->setText(message.m_strMessageBody);
    const QSizeF measured =
        FontSizeUtil::sizeOfString(message.m_strMessageBody, m_content->font(), plat::kScreenWidth - 140);
    // The floor of 60 keeps a bubble that can be seen and tapped when the body is empty or very
    // short.
    const int w = std::max(60, int(std::ceil(measured.width())));
    // One line: the label cuts the rest.
    const int h = int(std::ceil(QFontMetricsF(m_content->font()).height()));
    const int nameBottom = m_nameLab->frame().bottom() + 1;
    if (message.m_isFromSelf == 1) {
        m_bubbleBackGroundView->setImage(plat::Image::named(QStringLiteral("chat_out_bg")));
        m_bubbleBackGroundView->setStretchCaps(13, 26);
        // The right edge is at kScreenWidth - 52 whatever w is, 7 short of the avatar; an incoming
        // bubble starts at 52, also 7 from its avatar.
        m_bubbleBackGroundView->setFrame(QRect(plat::kScreenWidth - w - 70, m_headView->frame().y(), w + 18, h + 30));
    } else {
        m_bubbleBackGroundView->setImage(plat::Image::named(QStringLiteral("chat_in_bg")));
        m_bubbleBackGroundView->setStretchCaps(17, 26);
        const int top = message.m_chatType == ADTChatMessage::kChatGroup ? nameBottom : m_headView->frame().y();
        m_bubbleBackGroundView->setFrame(QRect(52, top, w + 10, h + 30));
    }
    // This kind of row shows no failed mark, whatever the message's status.
    m_sendFailedIcon->setHidden(true);
    m_content->setFrame(QRect(8, 15, w, h));
}

void ChatAnswerAtTableViewCell::handleSingleTap()
{
    if (ChatAnswerAtTableViewCellDelagate* listener = m_Delegate.get())
        listener->onSeeInfo(currentMsg_.m_msgid);
}
