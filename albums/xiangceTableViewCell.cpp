/*
 * Builds an album row by adding a cover image and a count label to the standard subtitle cell,
 * then places these and the two standard labels at fixed positions on each layout pass.
 */
#include "xiangceTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

xiangceTableViewCell::xiangceTableViewCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Subtitle, reuseIdentifier)
{
    // The cover loads by address, so it stands in for the standard picture.
    cover_ = new plat::RemoteImageView(QRect(15, 5, 50, 50), contentView());
    cover_->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    // Aspect fill lets a picture that is not square spill over the frame, so it is cut at the
    // edges.
    cover_->setClipsToBounds(true);
    cover_->setUserInteractionEnabled(false);
    countLabel_ = new plat::Label(QRect(70, 47, 200, 18), contentView());
    countLabel_->setFont(plat::Font::systemFont(12));
    countLabel_->setTextColor(plat::Color::gray());
    countLabel_->setBackgroundColor(plat::Color::clear());
    countLabel_->setTag(100);
}

void xiangceTableViewCell::layoutSubviews()
{
    // The base lays out first so that the frames set below have the last word.
    plat::TableViewCell::layoutSubviews();
    cover_->setFrame(QRect(15, 8, 50, 50));
    textLabel()->setFrame(QRect(70, 6, 230, 22));
    detailTextLabel()->setFrame(QRect(70, 28, 230, 17));
    countLabel_->setFrame(QRect(70, 46, 200, 16));
}
