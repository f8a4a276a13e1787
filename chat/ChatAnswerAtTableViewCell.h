#pragma once

#include "chat/ChatBaseTableViewCell.h"

class ChatAnswerAtTableViewCellDelagate {
public:
    virtual ~ChatAnswerAtTableViewCellDelagate() = default;
    // A tap on the bubble: the message's kit id.
    virtual void onSeeInfo(const QString& msgId) {}
};

// The bubble row of an @-answer ("CHAT_AT_CELL"): the body as one line of
// plain text in a bubble on the sender's side; a tap reports the message.
class ChatAnswerAtTableViewCell : public ChatBaseTableViewCell {
    Q_OBJECT
public:
    explicit ChatAnswerAtTableViewCell(plat::TableViewCellStyle style = plat::TableViewCellStyle::Default,
                                       const QString& reuseIdentifier = QStringLiteral("CHAT_AT_CELL"),
                                       QWidget* parent = nullptr);

    void setValueDataWithMsg(ADTChatMessage& message) override;
    void setM_Delegate(ChatAnswerAtTableViewCellDelagate* delegate) { m_Delegate = delegate; }
    void handleSingleTap();

    plat::Label* m_content = nullptr;
    plat::ImageView* m_bubbleBackGroundView = nullptr;

private:
    plat::WeakDelegate<ChatAnswerAtTableViewCellDelagate> m_Delegate;
};
