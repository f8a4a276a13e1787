/*
 * Shows a picture under a caption strip and decides when that picture is fetched. Setting an
 * address only stores it and shows the placeholder; updatePicture then compares what the grid
 * allows (near and may fetch) with fetched_ and starts or drops the picture. It runs again
 * whenever either permission changes.
 */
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
    // Gives the subviews their real frames at once instead of waiting for the first layout pass.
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

void YeltGridViewDefaultCell::setImageURL(const QUrl& url, const QPixmap& placeholder, const QString& requester)
{
    url_ = url;
    // A reused cell may still count its former picture as fetched; without this reset the new
    // address would not be loaded.
    fetched_ = false;
    backgroundView_->setRequester(requester);
    backgroundView_->setPlaceholderImage(placeholder);
    backgroundView_->setPicture(placeholder);
    updatePicture();
}

void YeltGridViewDefaultCell::setNearVisible(bool nearVisible)
{
    if (nearVisible == isNearVisible())
        return;
    YeltGridViewCell::setNearVisible(nearVisible);
    updatePicture();
}

void YeltGridViewDefaultCell::setMayFetch(bool mayFetch)
{
    // The grid repeats this call for its near cells on each scroll, so an unchanged value must
    // cost nothing.
    if (mayFetch == this->mayFetch())
        return;
    YeltGridViewCell::setMayFetch(mayFetch);
    updatePicture();
}

// A picture already shown stays while the cell is near; one still on its
// way is dropped when the cell may no longer fetch, and asked for again
// when it may.
void YeltGridViewDefaultCell::updatePicture()
{
    if (url_.isEmpty())
        return;
    // A cell being filled in cellAtIndex isn't near yet, so its fetch starts only when the grid
    // calls setNearVisible(true).
    const bool wanted = isNearVisible() && mayFetch();
    if (wanted && !fetched_) {
        backgroundView_->setImageURL(url_);
        fetched_ = true;
    } else if (!wanted && fetched_ && (!isNearVisible() || backgroundView_->isLoading())) {
        backgroundView_->setPicture(backgroundView_->placeholderImage());
        fetched_ = false;
    }
}
