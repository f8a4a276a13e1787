/*
 * Lays out a row with a title at the left and a right-aligned value. The constructor creates both
 * labels in the content view with provisional frames, and layoutSubviews() places them again for
 * the cell's actual size.
 */
#include "app/shell/AboutTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

AboutTableViewCell::AboutTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    titleLable = new plat::Label(QRect(10, 5, 200, 40), contentView());
    titleLable->setFont(plat::Font::systemFont(15));
    titleLable->setTextColor(plat::Color::black());
    titleLable->setBackgroundColor(plat::Color::clear());
    finalLable = new plat::Label(QRect(width() - 200, 5, 190, 40), contentView());
    finalLable->setTextAlignment(Qt::AlignRight);
    finalLable->setFont(plat::Font::systemFont(13));
    finalLable->setTextColor(plat::Color::gray());
    finalLable->setBackgroundColor(plat::Color::clear());
}

void AboutTableViewCell::layoutSubviews()
{
    plat::TableViewCell::layoutSubviews();
    // Centres the 40 high labels: a row 55 high gives (55 - 40) / 2 = 7 in whole numbers.
    const int height = contentView()->height();
    titleLable->setFrame(QRect(10, (height - 40) / 2, 200, 40));
    // Ends 10 short of the right edge: a cell 320 wide puts the label at 120, and 120 + 190 = 310.
    finalLable->setFrame(QRect(width() - 200, (height - 40) / 2, 190, 40));
}
