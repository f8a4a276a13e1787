#include "news/ServiceTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

ServiceTableViewCell::ServiceTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    background_ = new plat::ImageView(contentView());
    background_->setImage(plat::Image::named(QStringLiteral("set_notice_bg")));
    background_->setContentMode(plat::ImageView::ContentMode::ScaleToFill);
    titleLable = new plat::Label(contentView());
    titleLable->setFont(plat::Font::systemFont(15));
    titleLable->setTextColor(plat::Color::rgb(51, 51, 51));
    titleLable->setBackgroundColor(plat::Color::clear());
}

void ServiceTableViewCell::layoutSubviews()
{
    plat::TableViewCell::layoutSubviews();
    const QRect area = contentView()->rect();
    background_->setFrame(area);
    // Clear of the row picture's rounded edge and of its arrow at the right.
    titleLable->setFrame(QRect(22, 0, area.width() - 22 - 34, area.height()));
}
