/*
 * Draws page dots from two bundle pictures, one for the current page and one for the rest. Each
 * change of page goes through setCurrentPage(), which stores it in the base class and then
 * requests a repaint.
 */
#include "emoji/GrayPageControl.h"

#include "platform/ui/Image.h"

#include <QPainter>

GrayPageControl::GrayPageControl(QWidget* parent)
    : PageControl(parent)
    , activeImage_(plat::Image::named(QStringLiteral("inactive_page_image")))
    , inactiveImage_(plat::Image::named(QStringLiteral("active_page_image")))
{
    // Page 1 is selected until the host sets another, so a host that starts at the first page must
    // set 0 itself.
    setCurrentPage(1);
}

GrayPageControl::GrayPageControl(const QRect& frame, QWidget* parent) : GrayPageControl(parent)
{
    setFrame(frame);
}

void GrayPageControl::setCurrentPage(int page)
{
    PageControl::setCurrentPage(page);
    updateDots();
}

void GrayPageControl::updateDots()
{
    update();
}

void GrayPageControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    // Without pages only the background is painted.
    if (numberOfPages() == 0)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Both pictures are drawn at the larger of the two sizes, so the row does not shift when the
    // current page changes.
    const QSize dot = plat::Image::pointSize(activeImage_).expandedTo(plat::Image::pointSize(inactiveImage_));
    constexpr int spacing = 8;
    // There is one space fewer than there are dots: four dots 10 wide take 4 * 10 + 3 * 8 = 64, so
    // in a width of 100 the row starts at x = 18.
    const int total = numberOfPages() * dot.width() + (numberOfPages() - 1) * spacing;
    int x = (width() - total) / 2;
    const int y = (height() - dot.height()) / 2;
    for (int page = 0; page < numberOfPages(); ++page) {
        const QPixmap& picture = page == currentPage() ? activeImage_ : inactiveImage_;
        painter.drawPixmap(QRect(QPoint(x, y), dot), picture);
        x += dot.width() + spacing;
    }
}
