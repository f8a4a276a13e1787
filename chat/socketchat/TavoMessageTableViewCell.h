#pragma once

#include "chat/socketchat/TavoMessage.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>

class TavoMessageBubbleView;
class TavoMessageTableViewCell;

namespace plat {
class Label;
class RemoteImageView;
} // namespace plat

// What a web-socket chat cell tells its chat screen.
class TavoMessageTableViewCellDelegate {
public:
    virtual ~TavoMessageTableViewCellDelegate() = default;
    // A tap on a photo, video, voice or location bubble.
    virtual void multiMediaMessageDidSelectedOnMessage(const TavoMessagePtr& message, const plat::IndexPath& indexPath,
                                                       TavoMessageTableViewCell* cell)
    {
    }
    // A double tap on a text bubble.
    virtual void didDoubleSelectedOnTextMessage(const TavoMessagePtr& message, const plat::IndexPath& indexPath) {}
    virtual void didSelectedAvatorOnMessage(const TavoMessagePtr& message, const plat::IndexPath& indexPath) {}
    virtual void menuDidSelectedAtBubbleMessageMenuSelecteType(int type) {}
};

// One web-socket chat message in the chat table: the time above (when shown),
// the sender's head picture on its side and the bubble beside it.
class TavoMessageTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 40;
    static constexpr int kAvatarMargin = 5;
    static constexpr int kTimestampHeight = 25;

    TavoMessageTableViewCell(const TavoMessagePtr& message, bool displaysTimestamp, const QString& reuseIdentifier);

    // 46 with the time shown, 21 without, plus the taller of the head
    // picture and the bubble.
    static int calculateCellHeightWithMessage(const TavoMessageModel& message, bool displaysTimestamp);

    void configureCellWithMessage(const TavoMessagePtr& message, bool displaysTimestamp);
    TavoMessagePtr message() const { return message_; }
    TavoMessageBubbleView* messageBubbleView() const { return bubbleView_; }
    plat::Label* timestampLabel() const { return timestampLabel_; }
    plat::RemoteImageView* avatorButton() const { return avatar_; }

    void setDelegate(TavoMessageTableViewCellDelegate* delegate) { delegate_ = delegate; }
    TavoMessageTableViewCellDelegate* delegate() const { return delegate_.get(); }
    plat::IndexPath indexPath() const { return indexPath_; }
    void setIndexPath(const plat::IndexPath& indexPath) { indexPath_ = indexPath; }

    // The bubble's menu (a long press): copy a text, forward, keep.
    void showMenu(const QPoint& at);
    // The menu's actions: keep the text among the user's chat favourites,
    // and hand it to the forward screen (notification "trancemsg").
    void favoriteMessage();
    void forwardMessage();

    // A second tap on the bubble within this long is a double tap.
    static constexpr int kDoubleTapMs = 300;

protected:
    void layoutSubviews() override;

private:
    void bubbleTapped();
    void applyTimestamp();

    TavoMessagePtr message_;
    bool displaysTimestamp_ = false;
    plat::IndexPath indexPath_;
    plat::WeakDelegate<TavoMessageTableViewCellDelegate> delegate_;
    plat::Label* timestampLabel_ = nullptr;
    plat::RemoteImageView* avatar_ = nullptr;
    TavoMessageBubbleView* bubbleView_ = nullptr;
    qint64 lastBubbleTapMs_ = 0;
};
