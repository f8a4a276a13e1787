/*
 * Sets up picture grids, their page dots and their cells. A paged grid comes from makeGrid, is
 * laid out by setUpPages and then goes to showPage whenever the dots should catch up, while
 * makeColumnGrid does its whole layout in one call. No state is kept here; it lives in the grids
 * and controls passed in or returned.
 */
#include "AlbumGrid.h"

#include "YeltGridView.h"
#include "YeltGridViewDefaultCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"

#include <QUrl>

namespace albumgrid {

YeltGridView* makeGrid(const QRect& frame, QWidget* parent, YeltGridViewDataSource* dataSource,
                       YeltGridViewDelegate* delegate)
{
    auto* grid = new YeltGridView(frame, parent);
    grid->setBackgroundColor(plat::Color::white());
    grid->scrollView()->setBackgroundColor(plat::Color::white());
    grid->setDataSource(dataSource);
    grid->setDelegate(delegate);
    return grid;
}

YeltGridView* makeColumnGrid(plat::View* view, YeltGridViewDataSource* dataSource, YeltGridViewDelegate* delegate)
{
    YeltGridView* grid = makeGrid(view->bounds(), view, dataSource, delegate);
    grid->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    grid->setNumberOfColumns(3);
    grid->setCellMargin(10);
    grid->setLayoutStyle(1);
    grid->setLayoutStyle(0);
    return grid;
}

void setUpPages(YeltGridView* grid)
{
    if (plat::screenBounds().height() == 568) {
        grid->setNumberOfRows(5);
    } else {
        const QRect frame = grid->frame();
        // Only the height changes: a grid of 320 by 504 at (0, 0) becomes 320 by 416 at the same
        // corner.
        grid->setFrame(QRect(frame.topLeft(), QSize(frame.width(), 416)));
        grid->setNumberOfRows(4);
    }
    grid->setCellMargin(5);
    grid->setNumberOfColumns(3);
    grid->setLayoutStyle(1);
    grid->setLayoutStyle(0);
}

plat::PageControl* makePageControl(QWidget* parent, const QColor& dots, const QColor& current)
{
    auto* pageControl = new plat::PageControl(parent);
    pageControl->setPageIndicatorTintColor(dots);
    pageControl->setCurrentPageIndicatorTintColor(current);
    return pageControl;
}

void showPage(YeltGridView* grid, plat::PageControl* pageControl)
{
    if (!grid || !pageControl)
        return;
    // The count goes in before the index, so the index is set against the current number of pages.
    pageControl->setNumberOfPages(int(grid->numberOfPages()));
    pageControl->setCurrentPage(int(grid->currentPageIndex()));
}

YeltGridViewDefaultCell* pictureCell(const QString& url, const QString& text, const QPixmap& placeholder,
                                     YeltGridView* grid, const QString& requester)
{
    YeltGridViewCell* reused = grid ? grid->dequeueReusableCell() : nullptr;
    auto* cell = qobject_cast<YeltGridViewDefaultCell*>(reused);
    if (!cell) {
        // A dequeued cell of another class is of no use here and would be lost, so it is deleted;
        // when nothing was dequeued the pointer is null and delete does nothing.
        delete reused;
        cell = new YeltGridViewDefaultCell();
    }
    // Text and picture are set on each call because a reused cell may still carry those of its
    // former place.
    cell->textLabel()->setText(text);
    cell->setImageURL(QUrl(url), placeholder, requester);
    return cell;
}

QPixmap loadingPicture()
{
    return plat::Image::named(QStringLiteral("loadingImage_50x118"));
}

} // namespace albumgrid
