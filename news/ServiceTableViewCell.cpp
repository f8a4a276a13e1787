/*
 * Builds a list row made of a title label on a background picture. The constructor creates both
 * through CreatCell, so titled can set the text as soon as the cell exists; it also makes the cell
 * clear and switches off its selection look.
 */
#include "news/ServiceTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

ServiceTableViewCell::ServiceTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    CreatCell();
}

ServiceTableViewCell* ServiceTableViewCell::titled(const QString& title, const QString& reuseIdentifier)
{
    auto* cell = new ServiceTableViewCell(plat::TableViewCellStyle::Default, reuseIdentifier);
    cell->setBackgroundColor(plat::Color::clear());
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    cell->titleLable->setText(title);
    return cell;
}

void ServiceTableViewCell::CreatCell()
{
    // A new cell is as wide as the screen.
    const int width = plat::screenBounds().width();
    BgImage = new plat::ImageView(contentView());
    // On a screen 320 wide the picture is 290 wide and runs from 20 to 310, leaving 20 free on the
    // left and 10 on the right.
    BgImage->setFrame(QRect(20, 5, width - 30, 50));
    BgImage->setBackgroundColor(plat::Color::clear());
    BgImage->setImage(plat::Image::named(QStringLiteral("set_notice_bg")));
    BgImage->setContentMode(plat::ImageView::ContentMode::ScaleToFill);

    // The label is a child of the picture, so its position counts from the picture's corner: 10 in
    // from each side, 270 wide for a picture of 290. The picture's frame must be set first, as the
    // width is read from it.
    titleLable = new plat::Label(QRect(10, 5, BgImage->width() - 20, 40), BgImage);
    titleLable->setFont(plat::Font::systemFont(14));
    titleLable->setTextColor(plat::Color::lightGray());
    titleLable->setBackgroundColor(plat::Color::clear());
}
