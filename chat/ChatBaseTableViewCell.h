#pragma once

#include "app/screens/ClassIconImageView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WeakDelegate.h"
#include "services/ADTChatMessage.h"

class ClassIconImageView;
class TimeHeaderView;

namespace plat {
class ActivityIndicatorView;
class ImageView;
class Label;
} // namespace plat

// What a chat bubble row tells the chat view.
class ChatBaseTableViewCellDelegate {
public:
    virtual ~ChatBaseTableViewCellDelegate() = default;
    // The avatar of someone else's message in a group chat: their chat id.
    virtual void headClicked(const QString& chaterId) {}
    // The failed mark of a message (the row's copy, as shown).
    virtual void clickFailedIcon(const ADTChatMessage& message) {}
};

// The base of every bubble row of the chat table: the avatar on the
// sender's side, the sender's name in group chats, the time header above
// the row, the sending spinner and the failed mark (placed by the
// subclasses next to their bubble), and a long-press menu "复制" that
// copies the message's text.
//
// The chat view hands each row its message with setValueDataWithMsg();
// subclasses call the base first, then lay out their bubble. Geometry (W =
// screen width): the time header (0, 10, W, 15) when shown; the avatar 40 x
// 40 at x W - 45 (own) or 5 (received), its top 30 below a shown header, else
// 0; the name right of a received avatar, 0 high outside group chats.
class ChatBaseTableViewCell : public plat::TableViewCell, public ClassIconImageViewDelegate {
    Q_OBJECT
public:
    ChatBaseTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier, QWidget* parent = nullptr);
    ~ChatBaseTableViewCell() override;

    // Lays out the shared parts for `message`: a received unread message is
    // marked read in the store (the object keeps its state), the peer's
    // stored name is written into the message, the cell keeps a copy.
    virtual void setValueDataWithMsg(ADTChatMessage& message);
    // A state report of the message's send (1 sent, -1 failed); nothing here.
    virtual void setMessageStatus(int status) {}
    virtual void reSendSucceed() {}

    void setDelegate(ChatBaseTableViewCellDelegate* delegate) { delegate_ = delegate; }
    ChatBaseTableViewCellDelegate* delegate() const { return delegate_.get(); }

    const ADTChatMessage& m_currentMsg() const { return currentMsg_; }
    int m_stateTimeLab() const { return stateTimeLab_; }

    // The avatar was tapped (only others' messages in group chats report).
    void headBeClicked() override;
    // The failed mark was tapped.
    void clickFailedIcon();

    // A delivery confirmation: `object` is a text whose last "_"-separated
    // part is a store row id. For this row's message it becomes sent (1),
    // in the row and in the store, and the failed mark and spinner go.
    void receiverReciption(const QVariant& object);
    // The send failed: unless already sent, the message becomes failed (-1)
    // in the row and in the store and the failed mark shows.
    void sendFailed();

    ClassIconImageView* m_headView = nullptr;
    plat::ImageView* m_sendFailedIcon = nullptr;
    TimeHeaderView* m_timeLab = nullptr;
    plat::ActivityIndicatorView* m_activiView = nullptr;
    plat::Label* m_nameLab = nullptr;

protected:
    // A press held on the row; the base shows the "复制" menu over the row.
    virtual void handleLongPress();
    // The menu of the long press shows / goes: the row is lit meanwhile.
    void menuWillShow();
    void menuWillHide();

    ADTChatMessage currentMsg_;
    int stateTimeLab_ = 0;

private:
    plat::WeakDelegate<ChatBaseTableViewCellDelegate> delegate_;
};
