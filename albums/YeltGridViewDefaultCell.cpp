#include "YeltGridViewDefaultCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

YeltGridViewDefaultCell::YeltGridViewDefaultCell(const QRect& frame, QWidget* parent) : YeltGridViewCell(frame, parent)
{
    backgroundView_ = new plat::RemoteImageView(QRect(4, 4, 36, 36), this);
    backgroundView_->setPlaceholderImage(plat::Image::named(QStringLiteral("pic_default.png")));
    backgroundView_->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    backgroundView_->setClipsToBounds(true);
    backgroundView_->setUserInteractionEnabled(false);
    backgroundView_->setDecodesAtViewSize(true);

    textLabelBackgroundView_ = new plat::View(this);
    textLabelBackgroundView_->setBackgroundColor(plat::Color::withAlpha(plat::Color::black(), 0.7));
    textLabelBackgroundView_->setUserInteractionEnabled(false);
    textLabel_ = new plat::Label(textLabelBackgroundView_);
    textLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    textLabel_->setTextColor(plat::Color::white());
    textLabel_->setFont(plat::Font::systemFont(12));
    textLabel_->setBackgroundColor(plat::Color::clear());
    layoutSubviews();
}

void YeltGridViewDefaultCell::layoutSubviews()
{
    labelHeight_ = 30;
    labelInset_ = 5;
    backgroundView_->setFrame(QRect(0, 0, width(), height()));
    textLabelBackgroundView_->setFrame(QRect(0, height() - labelHeight_, width(), labelHeight_));
    textLabel_->setFrame(QRect(labelInset_, 0, width() - 2 * labelInset_, labelHeight_));
}

void YeltGridViewDefaultCell::setImageURL(const QUrl& url, const QPixmap& placeholder)
{
    url_ = url;
    backgroundView_->setPlaceholderImage(placeholder);
    if (isNearVisible())
        backgroundView_->setImageURL(url_);
    else
        backgroundView_->setPicture(placeholder);
}

void YeltGridViewDefaultCell::setNearVisible(bool nearVisible)
{
    if (nearVisible == isNearVisible())
        return;
    YeltGridViewCell::setNearVisible(nearVisible);
    if (url_.isEmpty())
        return;
    if (nearVisible)
        backgroundView_->setImageURL(url_);
    else
        backgroundView_->setPicture(backgroundView_->placeholderImage());
}
