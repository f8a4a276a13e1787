/*
 * Tells single taps from double taps with one timer: the first tap starts it, a second tap before
 * it ends reports a double tap, and its timeout reports the selection.
 */
#include "YeltGridViewCell.h"

#include "YeltGridView.h"

namespace {
constexpr int kSingleTapDelayMs = 300;
}

YeltGridViewCell::YeltGridViewCell(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    singleTap_.setSingleShot(true);
    singleTap_.setInterval(kSingleTapDelayMs);
    connect(&singleTap_, &QTimer::timeout, this, [this] {
        // A QPointer turns null when the grid is deleted, so a late timeout does nothing.
        if (gridView_)
            gridView_->cellWasSelected(this);
    });
}

YeltGridView* YeltGridViewCell::gridView() const
{
    return gridView_;
}

void YeltGridViewCell::setGridView(YeltGridView* grid)
{
    gridView_ = grid;
}

bool YeltGridViewCell::tap()
{
    return plat::tapAt(this, rect().center());
}

void YeltGridViewCell::tapped()
{
    if (!gridView_)
        return;
    if (singleTap_.isActive()) {
        // The second tap of a double tap: the first one's selection is off.
        singleTap_.stop();
        gridView_->cellWasDoubleTapped(this);
        return;
    }
    singleTap_.start();
}
