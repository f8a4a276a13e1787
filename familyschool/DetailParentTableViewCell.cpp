/*
 * Builds a 320 by 50 row of two labels and leaves their text to the caller.
 */
#include "DetailParentTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

DetailParentTableViewCell::DetailParentTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    // Has to come before CreatCell, which takes both label positions from width(): at 320 the name
    // spans 10 to 245 and the status starts at 255.
    setFrame(QRect(0, 0, 320, 50));
    CreatCell();
}

void DetailParentTableViewCell::CreatCell()
{
    // The name stops short of the status so that a long one ends in "…".
    timeLable = new plat::Label(QRect(10, 10, width() - 85, 30), contentView());
    timeLable->setFont(plat::Font::systemFont(13));
    sendLable = new plat::Label(QRect(width() - 65, 10, 60, 30), contentView());
    sendLable->setTextColor(plat::Color::lightGray());
    sendLable->setFont(plat::Font::systemFont(13));
}
