/*
 * Lays out a task row in its constructor, with fixed frames and no texts; whoever creates the cell
 * fills in the two labels.
 */
#include "rewards/taskBGTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

taskBGTableViewCell::taskBGTableViewCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Default, reuseIdentifier)
{
    BgImage = new plat::ImageView(QRect(20, 5, 70, 20), contentView());
    BgImage->setImage(plat::Image::named(QStringLiteral("buttonbg")));
    // A child of the image, so its frame counts from the badge's corner and the title moves along
    // with the badge.
    titleLable = new plat::Label(QRect(0, 0, 70, 20), BgImage);
    titleLable->setFont(plat::Font::systemFont(11));
    titleLable->setTextColor(plat::Color::white());
    titleLable->setTextAlignment(Qt::AlignCenter);
    // Starts 5 points below the badge, which ends at 25, and reaches down to 50.
    taskLable = new plat::Label(QRect(20, 30, 200, 20), contentView());
    taskLable->setFont(plat::Font::systemFont(12));
    taskLable->setTextColor(plat::Color::red());
}
