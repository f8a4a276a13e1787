#include "SpaceGridScreen_sq.h"

#include "SpaceScreens_sq.h"

#include "albums/YeltGridViewDefaultCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"

#include <QUrl>

void SpaceGridScreen_sq::buildGrid()
{
    view()->setBackgroundColor(plat::Color::white());
    const QRect bounds = view()->bounds();
    gridView = new YeltGridView(QRect(0, 0, bounds.width(), bounds.height() - PageControlHeight), view());
    gridView->setBackgroundColor(plat::Color::white());
    gridView->scrollView()->setBackgroundColor(plat::Color::white());
    gridView->setDataSource(this);
    gridView->setDelegate(this);
    pageControl = new plat::PageControl(view());
    pageControl->setGeometry(0, bounds.height() - PageControlHeight, bounds.width(), PageControlHeight);
    pageControl->setPageIndicatorTintColor(plat::Color::rgb(200, 200, 200));
    pageControl->setCurrentPageIndicatorTintColor(plat::Color::rgb(90, 90, 90));
    SpaceScreens_sq::setUpGrid(gridView);
    setupPageControl();
}

void SpaceGridScreen_sq::viewDidLayoutSubviews()
{
    if (!gridView)
        return;
    const QRect bounds = view()->bounds();
    gridView->setFrame(QRect(0, 0, bounds.width(), bounds.height() - PageControlHeight));
    pageControl->setGeometry(0, bounds.height() - PageControlHeight, bounds.width(), PageControlHeight);
    setupPageControl();
}

void SpaceGridScreen_sq::setupPageControl()
{
    if (!gridView || !pageControl)
        return;
    pageControl->setNumberOfPages(int(gridView->numberOfPages()));
    pageControl->setCurrentPage(int(gridView->currentPageIndex()));
}

void SpaceGridScreen_sq::changedPageToIndex(YeltGridView*, quint64)
{
    setupPageControl();
}

void SpaceGridScreen_sq::reload()
{
    gridView->reloadData();
}

void SpaceGridScreen_sq::LoadDataFinished()
{
    gridView->reloadData();
    gridView->loadMoreFinished();
    gridView->isRefreshFinished();
    gridView->layoutIfDirty();
    setupPageControl();
}

YeltGridViewDefaultCell* SpaceGridScreen_sq::pictureCell(const QString& url, const QString& text, bool placeholder)
{
    auto* cell = new YeltGridViewDefaultCell();
    cell->textLabel()->setText(text);
    cell->setImageURL(QUrl(url), placeholder ? plat::Image::named(QStringLiteral("loadingImage_50x118")) : QPixmap());
    return cell;
}
