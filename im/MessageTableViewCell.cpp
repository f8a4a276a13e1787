/*
 * Builds a row that serves two uses with one set of subviews: a fixed entry with picture, centred
 * heading and unread dot, or a photo comment filled by setValueDataWith. The constructor creates
 * the labels and leaves most of them empty; whoever uses the cell fills the public ones it needs.
 * layoutSubviews places them all from the current width, except that the message's height is the
 * one set by setValueDataWith.
 */
#include "im/MessageTableViewCell.h"

#include "im/MessageCenterTableviewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
constexpr int kAvatar = 40;
constexpr int kTextLeft = 60;
constexpr int kDot = 8;
} // namespace

MessageTableViewCell::MessageTableViewCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Default, reuseIdentifier)
{
    MessageCenterTableviewCell::applyRowLook(this);
    plat::View* content = contentView();

    avatorImageView = new plat::ImageView(QRect(10, 10, kAvatar, kAvatar), content);
    avatorImageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);

    auto grey = [content](int size) {
        auto* label = new plat::Label(content);
        label->setFont(plat::Font::systemFont(size));
        label->setTextColor(plat::Color::gray());
        return label;
    };
    name = new plat::Label(content);
    name->setFont(plat::Font::systemFont(16));
    NewName = new plat::Label(content);
    NewName->setFont(plat::Font::systemFont(16));
    NewName->setTextColor(plat::Color::black());
    message = grey(13);
    message->setNumberOfLines(0);
    time = grey(12);
    ptime = grey(12);

    badgeImageView = new plat::ImageView(QRect(0, 0, kDot, kDot), content);
    badgeImageView->setImage(plat::Image::named(QStringLiteral("tab_number")));
    badgeImageView->hide();
    badgeLabel = new plat::Label(badgeImageView);
    badgeLabel->setFrame(QRect(0, 0, kDot, kDot));
    badgeLabel->setTextAlignment(Qt::AlignCenter);
}

void MessageTableViewCell::setBadgeNumber(unsigned number)
{
    badgeNumber_ = number;
    // The number is kept for badgeNumber(), but the label stays blank, so 1 and 500 look the same:
    // a bare dot.
    badgeLabel->setText(QString());
    badgeImageView->setVisible(number != 0);
}

void MessageTableViewCell::setValueDataWith(const PTopicItem& item)
{
    message->setFont(plat::Font::boldSystemFont(13));
    message->setLineBreakMode(plat::Label::LineBreakMode::CharWrapping);
    message->setText(item.text);
    // The measured text under the name line, with the row's margins kept.
    message->setFrame(QRect(message->x(), 40, message->width(), std::max(0, int(item.totalHeight) - 48)));
    setNeedsLayout();
}

void MessageTableViewCell::layoutSubviews()
{
    plat::TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    name->setFrame(QRect(kTextLeft, 10, 150, 20));
    // The heading stands in the middle of the row; the dot right after it.
    const int headingWidth = std::min(w - kTextLeft - 40, NewName->sizeThatFits(QSize(w, 20)).width());
    NewName->setFrame(QRect(kTextLeft, (height() - 20) / 2, std::max(0, headingWidth), 20));
    badgeImageView->setFrame(QRect(kTextLeft + headingWidth + 4, (height() - 20) / 2 + 1, kDot, kDot));
    const QSize timeSize = time->sizeThatFits(QSize(w, 20));
    // time is as wide as its text and ptime a fixed 120; both end 10 before the right edge.
    time->setFrame(QRect(w - timeSize.width() - 10, 10, timeSize.width(), 20));
    ptime->setFrame(QRect(w - 130, 10, 120, 20));
    // Only position and width are renewed; the height is read back, so the one chosen in
    // setValueDataWith survives each layout.
    message->setFrame(QRect(kTextLeft, 40, std::max(0, w - kTextLeft - 10), message->height()));
}
