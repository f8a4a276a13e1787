#pragma once

#include "chat/ChatBaseTableViewCell.h"
#include "emoji/LomRichTextView.h"

class ChatTextTableViewCell;

class ChatTextTableViewCellDelegate {
public:
    virtual ~ChatTextTableViewCellDelegate() = default;
    // A press held on a text bubble (the chat screen offers copy and favourite).
    virtual void ChatTextTableViewCellLongPressed(ChatTextTableViewCell* cell) {}
};

// The bubble row of a text message ("TEXT_CELL"): the display text
// (m_strShiftedMsg: emoji codes already turned into image codes) drawn by a
// rich-text view in system font 14, in a bubble on the sender's side; the
// spinner while the own message is sent and the failed mark beside it.
class ChatTextTableViewCell : public ChatBaseTableViewCell, public LomRichTextViewDelegate {
    Q_OBJECT
public:
    static constexpr int kFontSize = 14;

    explicit ChatTextTableViewCell(plat::TableViewCellStyle style = plat::TableViewCellStyle::Default,
                                   const QString& reuseIdentifier = QStringLiteral("TEXT_CELL"),
                                   QWidget* parent = nullptr);
    ~ChatTextTableViewCell() override;

    void setValueDataWithMsg(ADTChatMessage& message) override;
    void reSendSucceed() override;
    void setM_delegate(ChatTextTableViewCellDelegate* delegate) { m_delegate = delegate; }

    // The room a display text takes in a bubble: lines no wider than the
    // screen width - 140, at least 60 wide.
    static QSize getSizeWithContent(const QString& text);

    LomRichTextView* m_content = nullptr;
    plat::ImageView* m_bubbleBackGroundView = nullptr;

protected:
    void handleLongPress() override;

private:
    plat::WeakDelegate<ChatTextTableViewCellDelegate> m_delegate;
};
