/*
 * Lays out a voice message row: the playable bubble, its length beside it and the failed mark. The
 * base class handles avatar, name and message state first, then the row is placed on the sender's
 * side and the AudioButton is given the file. Long presses travel from the button through this
 * cell to the row's own delegate.
 */
#include "chat/ChatAudioTableViewCell.h"

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

ChatAudioTableViewCell::ChatAudioTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier,
                                               QWidget* parent)
    : ChatBaseTableViewCell(style, reuseIdentifier, parent)
{
    m_bubbleBackGroundView = new plat::View(QRect(0, 0, 80, 40), contentView());
    m_audioBtn = new AudioButton(m_bubbleBackGroundView);
    m_audioBtn->setDelegate(this);
    m_durationLab = new plat::Label(contentView());
    m_durationLab->setTextColor(Qt::black);
    m_durationLab->setFont(plat::Font::boldSystemFont(12));
}

// Releasing the timer goes through the button's stopPlay, so destroying a row also stops the
// shared PlayerManager, even if this row was not playing.
ChatAudioTableViewCell::~ChatAudioTableViewCell()
{
    m_delegate = nullptr;
    m_audioBtn->releaseTimer();
}

void ChatAudioTableViewCell::setValueDataWithMsg(ADTChatMessage& message)
{
    ChatBaseTableViewCell::setValueDataWithMsg(message);
    // QRect::bottom() is y + height - 1, so the + 1 gives the first free line under the name.
    const int nameBottom = m_nameLab->frame().bottom() + 1;
    const QString length = QStringLiteral("%1\"").arg(message.m_duration);
    if (message.m_isFromSelf == 1) {
        m_durationLab->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_bubbleBackGroundView->setFrame(QRect(plat::kScreenWidth - 130, m_headView->frame().y(), 80, 40));
        m_audioBtn->setDirection(true, QRect(0, 0, 80, 40), message.m_strMediaPath);
        const QRect bubble = m_bubbleBackGroundView->frame();
        m_sendFailedIcon->setFrame(QRect(bubble.x() - 22, nameBottom + 3, 20, 20));
        m_sendFailedIcon->setHidden(message.m_messageStatus != ADTChatMessage::kStatusFailed);
        // With the bubble at x = 190, the length ends at 188 normally and at 166 beside the mark,
        // which covers 168 to 188.
        m_durationLab->setText(length);
        // Left of the failed mark when it shows, so the two never overlap.
        const int right = message.m_messageStatus == ADTChatMessage::kStatusFailed ? bubble.x() - 24 : bubble.x() - 2;
        m_durationLab->setFrame(QRect(right - 40, bubble.bottom() + 1 - 15, 40, 20));
    } else {
        m_durationLab->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        const int top = message.m_chatType == ADTChatMessage::kChatGroup ? nameBottom : m_headView->frame().y();
        m_bubbleBackGroundView->setFrame(QRect(52, top, 80, 40));
        m_audioBtn->setDirection(false, QRect(0, 0, 80, 40), message.m_strMediaPath);
        m_sendFailedIcon->setHidden(true);
        const QRect bubble = m_bubbleBackGroundView->frame();
        // An incoming message without a length shows no text, while an own one would show 0".
        m_durationLab->setText(message.m_duration >= 1 ? length : QString());
        m_durationLab->setFrame(QRect(bubble.right() + 1 + 3, bubble.bottom() + 1 - 15, 40, 20));
    }
}

// Only hides the mark; the stored status and the place of the length label are not touched here.
void ChatAudioTableViewCell::reSendSucceed()
{
    m_sendFailedIcon->setHidden(true);
}

void ChatAudioTableViewCell::AudioButtonLongPressed()
{
    if (ChatAudioTableViewCellDelegate* listener = m_delegate.get())
        listener->ChatAudioTableViewCellLongPressed(this);
}
