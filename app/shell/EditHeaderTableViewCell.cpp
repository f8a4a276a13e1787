/*
 * Lays out a table row with a square picture on the left and two lines of text beside it; the
 * picture and the texts are set from outside through the public members.
 */
#include "app/shell/EditHeaderTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

EditHeaderTableViewCell::EditHeaderTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    titleImage = new plat::ImageView(QRect(20, 7, 80, 80), contentView());
    titleImage->setBackgroundColor(plat::Color::clear());
    titleImage->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);

    // QRect::right() is the last column inside the frame, here 20 + 80 - 1 = 99, so the + 1 is
    // needed to reach the edge and x becomes 110.
    const int x = titleImage->frame().right() + 1 + 10;
    titleLable = new plat::Label(QRect(x, 5, 200, 40), contentView());
    titleLable->setFont(plat::Font::systemFont(15));
    titleLable->setTextColor(plat::Color::black());
    titleLable->setBackgroundColor(plat::Color::clear());

    zhanghaoLabel = new plat::Label(QRect(x, titleLable->frame().y() + 30, 200, 40), contentView());
    zhanghaoLabel->setFont(plat::Font::systemFont(13));
    zhanghaoLabel->setTextColor(plat::Color::lightGray());
    zhanghaoLabel->setBackgroundColor(plat::Color::clear());
}
