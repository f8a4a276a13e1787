/*
 * Sets the title font once when the cell is made, then corrects the base class's layout on each
 * pass; a row without an image keeps the frames the base class gave it.
 */
#include "app/shell/gerentablecellTableViewCell.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

gerentablecellTableViewCell::gerentablecellTableViewCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Value1, reuseIdentifier)
{
    QFont font = plat::Font::fontWithName(QStringLiteral("Helvetica"), 17);
    font.setBold(true);
    font.setItalic(true);
    textLabel()->setFont(font);
    setSeparatorInset(15);
}

void gerentablecellTableViewCell::layoutSubviews()
{
    // Has to run first: the image's size below is worked out from the frame set here.
    plat::TableViewCell::layoutSubviews();
    plat::ImageView* picture = imageView();
    const bool showsImage = !picture->image().isNull();
    picture->setVisible(showsImage);
    if (showsImage) {
        // The content is as wide as the row less its accessory: the head
        // image sits at the right edge, a little smaller than its place.
        const QRect place = picture->frame();
        // If the place is 88 x 88 in a content view of 320 x 88, side is 80: the image goes to x
        // 230, y 4 with radius 40, and the title is 207 wide.
        const int side = std::max(0, std::min(place.width(), place.height()) - 8);
        picture->setFrame(QRect(contentView()->width() - side - 10, (contentView()->height() - side) / 2, side, side));
        picture->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
        picture->setCornerRadius(side / 2.0);
        picture->setClipsToBounds(true);
        textLabel()->setFrame(QRect(15, 0, std::max(0, picture->frame().left() - 15 - 8), contentView()->height()));
    }
    if (plat::Label* value = detailTextLabel())
        value->setTextAlignment(Qt::AlignRight);
}
