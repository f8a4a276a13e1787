/*
 * Builds a table cell from one dynamicmsg by stacking its parts from top to bottom: a running y
 * starts at 30 and grows by each part's height and gap. heightForItem adds up the same steps
 * without widgets, so the table can learn a row's height before a cell exists; the two must change
 * together. A fill first removes what the former fill built, then records its own widgets in
 * built_. Likes and comments go out through the service clients for the item held in dmsg_, and a
 * success is announced with kReloadNotification.
 */
#include "feed/dongtaiTableViewCell.h"

#include "feed/audioPlayButton.h"

#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/InsetsLabel.h"

#include "services/SpeHttpClicent.h"
#include "services/ZuruVidaru.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <QUrl>

namespace {

constexpr int kTextWidth = 225;
constexpr int kLineWidth = 250;
constexpr int kPicture = 44;
constexpr int kPictureStep = 50; // a picture and the gap after it
constexpr int kColumnLeft = 59;

// Pictures stand in one row; only those that would run off the screen go
// on to the rows below (five fit in 320 points).
constexpr int kPictureColumns = (plat::kScreenWidth - kColumnLeft - kPicture) / kPictureStep + 1;

// Rows are rounded up, and the last one counts without its gap. With five columns, 5 pictures give
// (5 + 4) / 5 = 1 row and 44 points, 6 give 2 rows and 50 + 44 = 94. A count of 0 would come out
// as -6, so the callers ask only for an item that has pictures.
int picturesHeight(int count)
{
    const int rows = (count + kPictureColumns - 1) / kPictureColumns;
    return (rows - 1) * kPictureStep + kPicture;
}
constexpr int kVoiceHeight = 25;

QString trimmed(const QString& text)
{
    return text.trimmed();
}

// A measured height of up to 21 is used as it is, a taller text gets 21 more: 16 stays 16, 48
// becomes 69. The row height and the label both take their value from here, which keeps them in
// step.
int textLabelHeight(const QString& text)
{
    const int h = globinfo::getHeightWithText(plat::Font::systemFont(13), text, kTextWidth);
    return h <= 21 ? h : h + 21;
}

// A space follows each nickname, so likes by A and B read "A B 觉得很赞". The same string is measured
// and shown; a change here reaches both.
QString likeLine(const QList<praisemsg>& likes)
{
    QString line;
    for (const praisemsg& like : likes)
        line += like.sender_nickname + QLatin1Char(' ');
    return line + QStringLiteral("觉得很赞");
}

QString commentLine(const commentmsg& comment)
{
    return comment.sender_nickname + QLatin1Char(':') + comment.content;
}

// Splitting an empty text would give a list with one empty entry, which would count as one
// attachment; the check returns an empty list instead.
QStringList parts(const QString& list)
{
    return list.isEmpty() ? QStringList() : list.split(QLatin1Char(','));
}

// The text goes to the key window and not to a cell, since it may be due after the cell has moved
// on to another item. With no key window nothing is shown.
void showShortText(const QString& text)
{
    if (plat::Window* window = plat::Window::keyWindow())
        GlowboxHelper::showMsg(text, window);
}

} // namespace

dongtaiTableViewCell::dongtaiTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kReuseIdentifier)
{
    // 53 is what heightForItem gives an item without text, attachments, likes or comments: 30 + 21
    // + 2.
    setFrame(QRect(0, 0, 320, 53));
    setSelectionStyle(plat::TableViewCellSelectionStyle::None);
}

// Follows initwithData part by part, with the same helpers, fonts and widths. An item with a text
// of 16 points and one picture needs 30 + (16 + 5) + (44 + 5) + 23 = 123. A step changed in only
// one of the two makes rows overlap or leaves gaps.
int dongtaiTableViewCell::heightForItem(const dynamicmsg& item)
{
    int y = 30;
    const QString text = trimmed(item.content);
    if (!text.isEmpty())
        y += textLabelHeight(text) + 5;
    if (!item.image_attachment.isEmpty())
        y += picturesHeight(int(parts(item.image_attachment).size())) + 5;
    if (!item.audio_attachment.isEmpty())
        y += kVoiceHeight + 5;
    y += 21 + 2;
    if (!item.praiselist.isEmpty())
        y += globinfo::getHeightWithText(plat::Font::systemFont(12), likeLine(item.praiselist), kLineWidth) + 5;
    for (const commentmsg& comment : item.commentlist)
        y += globinfo::getHeightWithText(plat::Font::systemFont(12), commentLine(comment), kLineWidth) + 10;
    return y;
}

void dongtaiTableViewCell::initwithData(const dynamicmsg& item)
{
    // A cell is rebuilt completely: nothing of a former item survives.
    // The content view also holds the cell's own labels: only what a former
    // fill built goes.
    for (const QPointer<QWidget>& child : std::as_const(built_))
        if (child)
            plat::View::removeFromSuperview(child);
    built_.clear();
    // Taken after the old widgets are gone and before the first new one is made, so that the
    // difference at the end is just what this fill built.
    const QList<QWidget*> before = contentView()->subviews();
    // The lists and pointers still refer to widgets removed above. parlable stays null for an item
    // without likes and connentmsg for one without text, so whoever uses them has to test first.
    audiobuttonlist.clear();
    imagebuttonlist.clear();
    commentLabels.clear();
    parlable = nullptr;
    connentmsg = nullptr;
    dmsg_ = item;
    plat::View* content = contentView();

    imagebutton = new plat::Button(QRect(5, 5, 50, 50), content);
    // The title carries the sender's id; the clear colour below keeps it out of sight.
    imagebutton->titleLabel()->setText(item.sender_id);
    imagebutton->setTitle(item.sender_id);
    imagebutton->setTitleColor(plat::Color::clear());

    updatetime = new plat::Label(QRect(59, 84, 163, 21), content);
    updatetime->setFont(plat::Font::systemFont(10));
    updatetime->setTextColor(plat::Color::gray());

    likeitem = new plat::Button(QRect(230, 91, 74, 38), content);

    // The picture lies within the button made above (10 to 50 inside 5 to 55) and takes no
    // interaction itself, which leaves the tap to the button.
    avatarimg = new plat::RemoteImageView(QRect(10, 10, 40, 40), content);
    avatarimg->setUserInteractionEnabled(false);
    avatarimg->setPlaceholderImage(plat::Image::named(QStringLiteral("avatar_0.png")));
    if (!item.user_avatar.isEmpty())
        avatarimg->setImageURL(QUrl(item.user_avatar), plat::ImageDownloader::CacheOption::MemoryOnly);

    nickname = new plat::Label(QRect(59, 5, 143, 25), content);
    nickname->setFont(plat::Font::systemFont(15));
    nickname->setTextColor(globinfo::stringTOColor(QStringLiteral("2ab7e7")));
    nickname->setText(item.sender_name);

    int y = 30;
    // dmsg_ keeps the trimmed text, so dmsg() can differ from the item passed in. heightForItem
    // trims for itself and reaches the same height.
    dmsg_.content = trimmed(item.content);
    if (!dmsg_.content.isEmpty()) {
        const int h = textLabelHeight(dmsg_.content);
        connentmsg = new plat::Label(QRect(59, y, kTextWidth, h), content);
        connentmsg->setFont(plat::Font::systemFont(13));
        connentmsg->setNumberOfLines(0);
        connentmsg->setLineBreakMode(plat::Label::LineBreakMode::Clipping);
        connentmsg->setText(dmsg_.content);
        y += h + 5;
    }

    if (!item.image_attachment.isEmpty()) {
        const QStringList urls = parts(item.image_attachment);
        for (int k = 0; k < urls.size(); ++k) {
            // k runs along a row, then down: with five columns, k = 6 lands in column 1 of row 1,
            // at x = 59 + 50 = 109 and 50 below the first row.
            const QPoint at(kColumnLeft + kPictureStep * (k % kPictureColumns),
                            y + kPictureStep * (k / kPictureColumns));
            auto* button = new plat::Button(QRect(at, QSize(kPicture, kPicture)), content);
            button->setImage(plat::Image::named(QStringLiteral("chat-index_icon1")));
            // The tag is the picture's position in the list; the table's owner reads it to open
            // the same picture at full size.
            button->imageView()->setTag(k);
            button->imageView()->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
            // The download may end after a refill has destroyed this button; the guard is null
            // then and the picture is dropped. A null picture leaves the placeholder in place.
            QPointer<plat::Button> guard(button);
            // Decoded in turn with other authors' pictures.
            const plat::ImageAsker author{item.sender_id};
            plat::ImageDownloader::shared().loadImage(
                QUrl(urls[k]),
                [guard](const QPixmap& image) {
                    if (guard && !image.isNull())
                        guard->setImage(image);
                },
                plat::ImageDownloader::CacheOption::MemoryAndDisk, QSize(), author);
            imagebuttonlist.append(button);
        }
        y += picturesHeight(int(urls.size())) + 5;
    }

    if (!item.audio_attachment.isEmpty()) {
        const QStringList urls = parts(item.audio_attachment);
        // audio_lenth is optional; missing or empty, it makes the button show "?".
        const QStringList lengths = item.audio_lenth ? parts(*item.audio_lenth) : QStringList();
        const QString shown = lengths.isEmpty() ? QStringLiteral("?") : lengths.first();
        for (const QString& url : urls) {
            auto* button = new audioPlayButton(QRect(59, y, 70, kVoiceHeight), shown, content);
            button->setAudiourl(url);
            audiobuttonlist.append(button);
        }
        y += kVoiceHeight + 5;
    }

    // Only here is the height of the parts above known. The frame given at creation was
    // provisional, as is the one of likeitem, which moves to this line too.
    updatetime->setFrame(QRect(59, y, kTextWidth, 21));
    updatetime->setText(item.update_time);

    deleteButton = new plat::Button(QRect(170, y, 42, 21), content);
    deleteButton->setTitle(QStringLiteral("删除"));
    deleteButton->titleLabel()->setFont(plat::Font::systemFont(12));
    deleteButton->setTitleColor(plat::Color::systemBlue());
    deleteButton->setTitleColor(plat::Color::lightGray(), plat::ControlStateHighlighted);
    // A user of type "3" is matched by teacherAccount, the others by user_id. Only the sender of
    // the item sees the delete button.
    const globinfo& info = globinfo::getInstance();
    const QString me = info.type() == QLatin1String("3") ? info.teacherAccount() : info.user_id();
    deleteButton->setHidden(item.sender_id != me);

    likeitem->setFrame(QRect(220, y, 42, 21));
    likeitem->setImage(plat::Image::named(item.like_flag != 0 ? QStringLiteral("action1_goodjob2.png")
                                                              : QStringLiteral("action1_goodjob.png")));
    // likeitem is new with each fill, so it carries this one target; on a button kept between
    // fills they would pile up and send a like several times.
    likeitem->addTarget([this] { likeacion(); });

    pinglun = new CommentButton(QRect(270, y, 42, 21), content);
    pinglun->setImage(plat::Image::named(QStringLiteral("action1_chat.png")));
    pinglun->setDelegate(this);

    y += 21 + 2;

    const QColor lineBackground = globinfo::stringTOColor(QStringLiteral("f8f8f8"));
    if (!item.praiselist.isEmpty()) {
        const QString line = likeLine(item.praiselist);
        const int hp = globinfo::getHeightWithText(plat::Font::systemFont(12), line, kLineWidth);
        parlable = new InsetsLabel(QRect(59, y, kLineWidth, hp), QMarginsF(10, 0, 0, 0), content);
        parlable->setFont(plat::Font::systemFont(12));
        parlable->setNumberOfLines(0);
        parlable->setBackgroundColor(lineBackground);
        parlable->setText(line);
        y += hp + 5;
    }
    for (const commentmsg& comment : item.commentlist) {
        const QString line = commentLine(comment);
        const int hc = globinfo::getHeightWithText(plat::Font::systemFont(12), line, kLineWidth);
        // The label is as tall as the step to the next one, hc + 10, so comments touch and their
        // backgrounds form one block.
        auto* label = new InsetsLabel(QRect(59, y, kLineWidth, hc + 10), QMarginsF(10, 0, 0, 0), content);
        label->setFont(plat::Font::systemFont(12));
        label->setNumberOfLines(0);
        label->setLineBreakMode(plat::Label::LineBreakMode::Clipping);
        label->setBackgroundColor(lineBackground);
        label->setText(line);
        commentLabels.append(label);
        y += hc + 10;
    }

    const QRect old = frame();
    // y now equals what heightForItem gives for the item; position and width stay as the table set
    // them.
    setFrame(QRect(old.x(), old.y(), old.width(), y));
    // Views added to a cell already on screen show only when told to.
    for (QWidget* child : contentView()->subviews()) {
        if (before.contains(child))
            continue;
        // Recorded for the next fill. A widget whose visibility was set explicitly is left alone:
        // showing the hidden delete button here would offer it on other people's items.
        built_.append(child);
        if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
}

// The reply handler holds the button that was tapped, not the cell's member, because a refill in
// the meantime puts another item's button into likeitem. Any result other than 1 changes nothing.
void dongtaiTableViewCell::likeacion()
{
    QPointer<plat::Button> button(likeitem);
    SpeHttpClicent::sharedClient().sendLikeDynamicRequestWithId(
        QString::number(dmsg_.dynid),
        [button](const QVariant& reply) {
            if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) != 1)
                return;
            plat::NotificationCenter::defaultCenter().postNotificationName(kReloadNotification);
            if (button)
                button->setSelected(!button->isSelected());
        },
        [](const QVariant&, const plat::HttpError&) {});
}

// The keyboard goes first and the delegate hears of the sending before the text is checked, so the
// list takes its overlay away for an empty text as well.
void dongtaiTableViewCell::sendmsg(const QString& text)
{
    if (pinglun && pinglun->inputAccessoryView())
        pinglun->inputAccessoryView()->textView()->resignFirstResponder();
    if (dongtaiTableViewCellDelegate* delegate = delegate_.get())
        delegate->onClickedSendButton();
    // Only the test drops the spaces; the text is sent as it was typed.
    QString withoutSpaces = text;
    withoutSpaces.remove(QLatin1Char(' '));
    if (withoutSpaces.isEmpty()) {
        showShortText(QStringLiteral("输入内容为空，请重新输入！"));
        plat::NotificationCenter::defaultCenter().postNotificationName(kReloadNotification);
        return;
    }
    // The reply may come after this cell shows another item: it touches no cell.
    ZuruVidaru::sharedClient().sendmessage(
        text, dmsg_.dynid, [](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            // error means that the request itself failed. Without it the reply's result decides,
            // and only 1 makes the list load again.
            if (error) {
                showShortText(QStringLiteral("通信错误"));
                return;
            }
            if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1) {
                showShortText(QStringLiteral("发布成功"));
                plat::NotificationCenter::defaultCenter().postNotificationName(kReloadNotification);
                return;
            }
            showShortText(QStringLiteral("失败"));
        });
}
