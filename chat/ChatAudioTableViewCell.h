#pragma once

#include "chat/AudioButton.h"
#include "chat/ChatBaseTableViewCell.h"

class ChatAudioTableViewCell;

class ChatAudioTableViewCellDelegate {
public:
    virtual ~ChatAudioTableViewCellDelegate() = default;
    virtual void ChatAudioTableViewCellLongPressed(ChatAudioTableViewCell* cell) {}
};

// The bubble row of a voice message ("AUDIO_CELL"): an 80 x 40 voice bubble
// (AudioButton) on the sender's side with the length (5") beside it, and
// the failed mark of an own message that failed.
class ChatAudioTableViewCell : public ChatBaseTableViewCell, public AudioButtonDelegate {
    Q_OBJECT
public:
    explicit ChatAudioTableViewCell(plat::TableViewCellStyle style = plat::TableViewCellStyle::Default,
                                    const QString& reuseIdentifier = QStringLiteral("AUDIO_CELL"),
                                    QWidget* parent = nullptr);
    ~ChatAudioTableViewCell() override;

    void setValueDataWithMsg(ADTChatMessage& message) override;
    void reSendSucceed() override;
    void setM_delegate(ChatAudioTableViewCellDelegate* delegate) { m_delegate = delegate; }

    void AudioButtonLongPressed() override;

    AudioButton* m_audioBtn = nullptr;
    plat::View* m_bubbleBackGroundView = nullptr;
    plat::Label* m_durationLab = nullptr;

private:
    plat::WeakDelegate<ChatAudioTableViewCellDelegate> m_delegate;
};
