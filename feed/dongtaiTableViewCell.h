#pragma once

#include "feed/CommentButton.h"
#include "feed/dynamicmsg.h"

#include "platform/ui/TableViewCell.h"

#include <QList>
#include <QPointer>

class InsetsLabel;
class audioPlayButton;
namespace plat {
class Button;
class Label;
class RemoteImageView;
} // namespace plat

class dongtaiTableViewCellDelegate {
public:
    virtual ~dongtaiTableViewCellDelegate() = default;
    // The user sent a comment from this cell.
    virtual void onClickedSendButton() {}
};

// One feed item: the poster's head picture and name, the text, a row of
// pictures, the voice clips, the time, delete, like and comment, the likes
// and the comments, as tall as its content. The cell sends likes and
// comments itself; the list wires the other buttons.
class dongtaiTableViewCell : public plat::TableViewCell, public CommentButtonDelegate {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("dynamic_cell_identifier");
    static inline const QString kReloadNotification = QStringLiteral("reloaddongtaipage");

    dongtaiTableViewCell();

    // Builds the cell's content for the item (anything of a former item goes
    // first) and sets the cell's height to what it needs.
    void initwithData(const dynamicmsg& item);
    // The height initwithData gives the item, without building a cell.
    static int heightForItem(const dynamicmsg& item);

    void likeacion();
    void sendmsg(const QString& text) override;

    void setDelegate(dongtaiTableViewCellDelegate* delegate) { delegate_ = delegate; }
    const dynamicmsg& dmsg() const { return dmsg_; }

    plat::RemoteImageView* avatarimg = nullptr;
    plat::Label* nickname = nullptr;
    plat::Label* connentmsg = nullptr;
    plat::Label* updatetime = nullptr;
    plat::Button* likeitem = nullptr;
    plat::Button* imagebutton = nullptr;
    CommentButton* pinglun = nullptr;
    QList<audioPlayButton*> audiobuttonlist;
    QList<plat::Button*> imagebuttonlist;
    plat::Button* deleteButton = nullptr;
    InsetsLabel* parlable = nullptr;
    QList<InsetsLabel*> commentLabels;

private:
    dynamicmsg dmsg_;
    QList<QPointer<QWidget>> built_;
    plat::WeakDelegate<dongtaiTableViewCellDelegate> delegate_;
};
