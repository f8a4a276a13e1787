#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QPixmap;
class QWidget;
class YeltGridView;
class YeltGridViewDataSource;
class YeltGridViewDelegate;
class YeltGridViewDefaultCell;

namespace plat {
class PageControl;
class View;
} // namespace plat

// How the album screens build their picture grids, so the class, space and
// terminal albums look and page alike.
namespace albumgrid {

// A white grid in `parent` at `frame` that asks `dataSource` for its cells
// and tells `delegate` of taps and pulls.
YeltGridView* makeGrid(const QRect& frame, QWidget* parent, YeltGridViewDataSource* dataSource,
                       YeltGridViewDelegate* delegate);

// A grid that fills `view` and follows its size, three columns 10 apart in
// one long vertical list (the class albums).
YeltGridView* makeColumnGrid(plat::View* view, YeltGridViewDataSource* dataSource, YeltGridViewDelegate* delegate);

// Three columns 5 apart in pages: 5 rows on a screen 568 high, else 4 rows
// in a grid cut to 416 high (the space and terminal albums).
void setUpPages(YeltGridView* grid);

// Page dots in `parent` with the colours of the dots and of the current one.
plat::PageControl* makePageControl(QWidget* parent, const QColor& dots, const QColor& current);

// The dots follow the grid's pages.
void showPage(YeltGridView* grid, plat::PageControl* pageControl);

// A cell showing the picture at `url` (`placeholder` until it came) over
// `text`: one `grid` gives back for reuse when there is one, else a new one.
// `requester`: who the picture comes from (its uploader).
YeltGridViewDefaultCell* pictureCell(const QString& url, const QString& text, const QPixmap& placeholder,
                                     YeltGridView* grid = nullptr, const QString& requester = QString());

// The picture shown while a photo is on its way.
QPixmap loadingPicture();

} // namespace albumgrid
