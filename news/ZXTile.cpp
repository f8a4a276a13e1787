/*
 * Builds a tile's picture and title once, then lays them out again from the tile's current size
 * and whether the title is hidden.
 */
#include "news/ZXTile.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

ZXTile::ZXTile(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    setBackgroundColor(plat::Color::white());
    setBorder(1, plat::Color::rgb(0, 0, 0, 0.12));
    imageView = new plat::ImageView(QRect(), this);
    imageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    imageView->setClipsToBounds(true);
    titleLabel = new plat::Label(QRect(), this);
    titleLabel->setFont(plat::Font::systemFont(15));
    titleLabel->setTextColor(plat::Color::rgb(51, 51, 51));
    titleLabel->setTextAlignment(Qt::AlignCenter);
    layoutSubviews();
}

void ZXTile::layoutSubviews()
{
    plat::View::layoutSubviews();
    constexpr int titleHeight = 32;
    const bool titled = !titleLabel->isHidden();
    // In a tile 100 points high the picture gets the upper 68 and the title the lower 32; with the
    // title hidden the picture takes all 100.
    imageView->setFrame(QRect(0, 0, width(), titled ? height() - titleHeight : height()));
    titleLabel->setFrame(QRect(0, height() - titleHeight, width(), titleHeight));
}
