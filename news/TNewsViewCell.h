#pragma once

#include "news/nswItem.h"

#include "platform/ui/TableViewCell.h"

#include <QPointer>

namespace plat {
class Button;
class Label;
class RemoteImageView;
class View;
} // namespace plat

class TNewsViewCell;

class TNewsViewCellDelegate {
public:
    virtual ~TNewsViewCellDelegate() = default;
    // A button of a group card: `index` is the entry of the record's
    // `messageList` it stands for.
    virtual void onTap(int index, const nswItem& newsItem) = 0;
};

// One pushed-news record as a card under its date, laid out once, when it is
// made, in the layout its `msgtype` names. A record of another type, or one
// whose card has no entry to show, takes no height.
class TNewsViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    static TNewsViewCell* cellWithData(const nswItem& item);

    qreal cellheight = 0;
    nswItem newsItem;
    TNewsViewCellDelegate* delegate = nullptr;

    // What a test looks at: the date label, the card and the card's views.
    plat::Label* dateLabel() const { return dateLabel_; }
    plat::View* card() const { return card_; }
    plat::Label* titleLabel() const { return titleLabel_; }
    plat::Label* summaryLabel() const { return summaryLabel_; }
    plat::RemoteImageView* picture() const { return picture_; }
    QList<plat::Button*> buttons() const { return buttons_; }

    // A group card's button: tells the delegate its tag.
    void onTap(plat::Button* button);

private:
    TNewsViewCell();
    void layOut();
    // Each returns the card's height for its layout.
    int layOutArticle(const MessageItem& entry, int width);
    int layOutGroup(const QList<MessageItem>& entries, int width);
    int layOutText(const MessageItem& entry, int width);
    int layOutPicture(const MessageItem& entry, int width);

    plat::View* content_ = nullptr;
    plat::Label* dateLabel_ = nullptr;
    plat::View* card_ = nullptr;
    plat::Label* titleLabel_ = nullptr;
    plat::Label* summaryLabel_ = nullptr;
    plat::RemoteImageView* picture_ = nullptr;
    QList<plat::Button*> buttons_;
};
