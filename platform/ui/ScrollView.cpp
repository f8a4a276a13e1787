/*
 * Turns finger drags and wheel events into a content offset, which applyOffset() stores, hands to
 * the bounds origin and reports to listeners. A touch taken over for scrolling runs through
 * takeTouch(), followTouch() and releaseTouch(); drag() plays the same beginDrag(), moveDrag() and
 * endDrag() sequence from code. Settling after a release happens in one jump, with the
 * deceleration callbacks around it. Listeners may delete the view, which is why a QPointer to it
 * is tested between notifications.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/TouchRouter.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <cmath>

namespace plat {

namespace {
// A finger lifted while moving at least this fast (points a second, over
// the last kFlickWindowMs) throws the content on: a page turns however
// little of it was dragged.
constexpr double kFlickSpeed = 300;
constexpr qint64 kFlickWindowMs = 100;
} // namespace

ScrollView::ScrollView(QWidget* parent) : View(parent)
{
    TouchRouter::install();
    setClipsToBounds(true);
}

ScrollView::ScrollView(const QRect& frame, QWidget* parent) : ScrollView(parent)
{
    setFrame(frame);
}

void ScrollView::setContentSize(const QSize& size)
{
    // A negative side counts as 0.
    contentSize_ = size.expandedTo(QSize(0, 0));
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    // The offset stays put even if it now lies outside the new limits; a caller that wants the
    // content moved, as RefreshHeader::holdInView() does, sets the offset itself.
    inset_ = inset;
}

QPoint ScrollView::minimumContentOffset() const
{
    return QPoint(-inset_.left, -inset_.top);
}

QPoint ScrollView::maximumContentOffset() const
{
    // The maximum is never below the minimum, which std::clamp needs. Content 300 high in a view
    // of 500 without insets gives max(0, -200) = 0, so it rests at the top.
    const QPoint min = minimumContentOffset();
    return QPoint(std::max(min.x(), contentSize_.width() + inset_.right - width()),
                  std::max(min.y(), contentSize_.height() + inset_.bottom - height()));
}

bool ScrollView::canScrollAlong(Qt::Orientation orientation) const
{
    return scrollEnabled_ && (orientation == Qt::Horizontal ? canScrollHorizontally() : canScrollVertically());
}

bool ScrollView::canScrollHorizontally() const
{
    // Content that fits exactly does not scroll, unless alwaysBounceHorizontal_ lets it be dragged
    // anyway.
    return alwaysBounceHorizontal_ || contentSize_.width() + inset_.left + inset_.right > width();
}

bool ScrollView::canScrollVertically() const
{
    return alwaysBounceVertical_ || contentSize_.height() + inset_.top + inset_.bottom > height();
}

void ScrollView::applyOffset(const QPoint& offset, bool byFinger)
{
    // An unchanged offset notifies nobody, so a listener that sets the same offset again does not
    // recurse.
    if (offset == offset_)
        return;
    offset_ = offset;
    // Must follow the assignment above, since rebaseDrag() copies offset_ as the drag's new start.
    if (!byFinger)
        rebaseDrag();
    setBoundsOrigin(offset);
    QPointer<ScrollView> self(this);
    contentOffsetDidChange();
    if (self)
        emit scrolled();
    if (self && delegate_)
        delegate_->scrollViewDidScroll(this);
}

void ScrollView::setContentOffset(const QPoint& offset, bool animated)
{
    QPointer<ScrollView> self(this);
    // The move is immediate either way; `animated` only adds the end callback, which comes even if
    // the offset did not change.
    applyOffset(offset);
    if (self && animated && delegate_)
        delegate_->scrollViewDidEndScrollingAnimation(this);
}

void ScrollView::scrollRectToVisible(const QRect& rect, bool animated)
{
    QPoint target = offset_;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: rows 150 to 169 in a
    // view 100 high at offset 0 give 169 + 1 - 100 = 70.
    if (rect.bottom() >= offset_.y() + height())
        target.setY(rect.bottom() + 1 - height());
    // Tested against the target, not the old offset, so a rectangle taller than the view ends up
    // showing its top.
    if (rect.top() < target.y())
        target.setY(rect.top());
    if (rect.right() >= offset_.x() + width())
        target.setX(rect.right() + 1 - width());
    if (rect.left() < target.x())
        target.setX(rect.left());
    const QPoint min = minimumContentOffset();
    const QPoint max = maximumContentOffset();
    target = QPoint(std::clamp(target.x(), min.x(), max.x()), std::clamp(target.y(), min.y(), max.y()));
    setContentOffset(target, animated);
}

void ScrollView::beginDrag()
{
    dragging_ = true;
    decelerating_ = false;
    dragStartOffset_ = offset_;
    lastTranslation_ = QPoint();
    dragBaseTranslation_ = QPoint();
    QPointer<ScrollView> self(this);
    emit draggingBegan();
    if (self && delegate_)
        delegate_->scrollViewWillBeginDragging(this);
}

void ScrollView::rebaseDrag()
{
    // The app moved the content under a finger (to the newest message on
    // its arrival, say): the drag goes on from where the content now is,
    // moved only by what the finger does from here on.
    if (!dragging_)
        return;
    // Say the finger has moved -50 when the app puts the content at 300: the start becomes 300 and
    // the base -50, so a finger at -60 gives 300 - (-60 + 50) = 310.
    dragStartOffset_ = offset_;
    dragBaseTranslation_ = lastTranslation_;
}

void ScrollView::moveDrag(const QPoint& fingerTranslation)
{
    lastTranslation_ = fingerTranslation;
    // The offset runs against the finger: moving up by 30 gives a translation of -30 and an offset
    // 30 larger.
    QPoint target = dragStartOffset_ - (fingerTranslation - dragBaseTranslation_);
    if (!canScrollHorizontally())
        target.setX(dragStartOffset_.x());
    if (!canScrollVertically())
        target.setY(dragStartOffset_.y());
    // With bounces_ the content follows the finger past its edges undamped, and endDrag() brings
    // it back.
    if (!bounces_) {
        const QPoint min = minimumContentOffset();
        const QPoint max = maximumContentOffset();
        target = QPoint(std::clamp(target.x(), min.x(), max.x()), std::clamp(target.y(), min.y(), max.y()));
    }
    applyOffset(target, true);
}

QPoint ScrollView::settledOffset(bool withMomentum) const
{
    const QPoint min = minimumContentOffset();
    const QPoint max = maximumContentOffset();
    QPoint target = offset_;
    // What the finger moved since the content was last put somewhere.
    const QPoint fingerMoved = lastTranslation_ - dragBaseTranslation_;
    if (paging_) {
        auto page = [&](int start, int now, int size, int moved) {
            // A view without a size has no pages; this also avoids dividing by zero.
            if (size <= 0)
                return now;
            int index = int(std::lround(double(now) / size));
            // A flick turns one page from where the drag started, not from the nearest one. With
            // pages 320 wide, a start at 320 and a finger moved -40, the offset 360 rounds to page
            // 1, but a flick goes to page 2, offset 640.
            if (withMomentum && moved != 0) {
                const int from = int(std::lround(double(start) / size));
                index = from + (moved < 0 ? 1 : -1);
            }
            return index * size;
        };
        target = QPoint(page(dragStartOffset_.x(), offset_.x(), width(), fingerMoved.x()),
                        page(dragStartOffset_.y(), offset_.y(), height(), fingerMoved.y()));
    } else if (withMomentum) {
        target -= fingerMoved; // the content keeps going about as far again
    }
    // Also brings back content pulled past an edge, with or without momentum.
    return QPoint(std::clamp(target.x(), min.x(), max.x()), std::clamp(target.y(), min.y(), max.y()));
}

void ScrollView::endDrag(bool withMomentum)
{
    QPointer<ScrollView> self(this);
    // Cleared before the signal, so an offset set by a listener is a plain move with no drag to
    // rebase.
    dragging_ = false;
    emit draggingEnded();
    if (!self)
        return;
    // The delegate may change the insets here (a pull-down header that
    // starts refreshing keeps itself in view), so the settling point is
    // worked out afterwards.
    const bool moves = settledOffset(withMomentum) != offset_ || withMomentum;
    // With momentum `moves` is true even if the content is already at its limit, so the
    // deceleration callbacks still come.
    if (delegate_)
        delegate_->scrollViewDidEndDragging(this, moves);
    if (!self || !moves)
        return;
    decelerating_ = true;
    if (delegate_)
        delegate_->scrollViewWillBeginDecelerating(this);
    if (!self)
        return;
    // Worked out afresh, as the delegate calls above may have changed the insets, the content size
    // or the offset.
    applyOffset(settledOffset(withMomentum));
    if (!self)
        return;
    decelerating_ = false;
    if (delegate_)
        delegate_->scrollViewDidEndDecelerating(this);
}

bool ScrollView::drag(const QPoint& fingerTranslation, bool withMomentum)
{
    if (!scrollEnabled_ || !isReachableByTouch(this))
        return false;
    QPointer<ScrollView> self(this);
    beginDrag();
    if (!self)
        return true;
    // The finger moves in a few steps, so the content follows it.
    constexpr int steps = 4;
    // Multiplying before dividing makes the last step exact: a translation of 10 goes 3, 5, 8, 10.
    // The loop stops if a listener deletes the view.
    for (int i = 1; i <= steps && self; ++i)
        moveDrag(fingerTranslation * i / steps);
    if (self)
        endDrag(withMomentum);
    return true;
}

void ScrollView::layoutSubviews() {}

void ScrollView::mousePressEvent(QMouseEvent* event)
{
    movedPastSlop_ = false;
    pressPos_ = event->globalPosition().toPoint();
    if (!scrollEnabled_ || event->button() != Qt::LeftButton) {
        View::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    recognizersTouchesBegan(event->position().toPoint());
}

void ScrollView::touchesCancelled()
{
    View::touchesCancelled();
    pressed_ = false;
    if (touchDragging_) {
        // Cleared first, so a followTouch() or releaseTouch() that comes later does nothing.
        touchDragging_ = false;
        samples_.clear();
    }
    // A cancelled drag still settles, without momentum: to the nearest page, or back within the
    // limits.
    if (dragging_)
        endDrag(false);
}

void ScrollView::mouseMoveEvent(QMouseEvent* event)
{
    // The drag itself starts in the touch router, which knows which of the
    // scroll views under the finger can scroll the way it moves.
    if (isBeyondTouchSlop(event->globalPosition().toPoint() - pressPos_))
        movedPastSlop_ = true;
    if (!pressed_)
        return;
    recognizersTouchesMoved(event->position().toPoint());
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event)
{
    if (isBeyondTouchSlop(event->globalPosition().toPoint() - pressPos_))
        movedPastSlop_ = true;
    if (!pressed_) {
        View::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    // A recognizer's handler may delete the view.
    QPointer<ScrollView> self(this);
    const bool longPress = recognizersTouchesEnded();
    if (!self)
        return;
    // A tap is a touch that stayed within the slop, was no long press and lifted inside the view.
    if (movedPastSlop_ || longPress || longPressRecognized() || !rect().contains(event->position().toPoint()))
        return;
    // Reported in content coordinates: a touch at y 20 with the content at offset 300 is at 320.
    emit tappedAt(event->position().toPoint() + contentOffset());
    // A touch that did not move is a tap of the scroll view too.
    if (self)
        runTapHandlers();
}

void ScrollView::takeTouch(const QPoint& downAt, const QPoint& at, qint64 ms)
{
    touchDragging_ = true;
    // Keeps the release of this touch from counting as a tap.
    movedPastSlop_ = true;
    touchDownAt_ = downAt;
    samples_.clear();
    addSample(at, ms);
    // A listener told by beginDrag() may delete the view or cancel the touch, so both are tested
    // before moving.
    QPointer<ScrollView> self(this);
    beginDrag();
    // The content follows the finger from where it went down.
    if (self && touchDragging_)
        moveDrag(at - touchDownAt_);
}

void ScrollView::followTouch(const QPoint& at, qint64 ms)
{
    if (!touchDragging_)
        return;
    addSample(at, ms);
    moveDrag(at - touchDownAt_);
}

void ScrollView::releaseTouch(const QPoint& at, qint64 ms)
{
    if (!touchDragging_)
        return;
    touchDragging_ = false;
    addSample(at, ms);
    // Judged before the samples are cleared, and before moveDrag() notifies listeners.
    const bool flick = isFlick();
    samples_.clear();
    if (at - touchDownAt_ != lastTranslation_)
        moveDrag(at - touchDownAt_);
    // A listener of that last move may already have ended the drag.
    if (dragging_)
        endDrag(flick);
}

void ScrollView::addSample(const QPoint& at, qint64 ms)
{
    // The second sample's age decides, so the oldest one kept spans the whole window. With samples
    // at 0, 50, 120 and 160 ms, the one at 0 goes (160 - 50 = 110) and the one at 50 stays (160 -
    // 120 = 40).
    samples_.append({at, ms});
    // Only the last moments before the finger lifts count for its speed.
    while (samples_.size() > 2 && ms - samples_.at(1).ms >= kFlickWindowMs)
        samples_.removeFirst();
}

bool ScrollView::isFlick() const
{
    if (samples_.size() < 2)
        return false;
    const Sample& first = samples_.first();
    const Sample& last = samples_.last();
    const QPoint moved = last.at - first.at;
    if (moved.isNull())
        return false;
    // Events of one instant (no time between them) are as fast as can be.
    const qint64 ms = std::max<qint64>(1, last.ms - first.ms);
    // Measured straight from first to last sample, so movement back and forth cancels out. 24
    // points in 80 ms make 300 a second, just enough.
    const double speed = std::hypot(double(moved.x()), double(moved.y())) * 1000.0 / double(ms);
    return speed >= kFlickSpeed;
}

void ScrollView::wheelEvent(QWheelEvent* event)
{
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    const QPoint min = minimumContentOffset();
    const QPoint max = maximumContentOffset();
    // Pixel deltas are used when the device gives them; otherwise a usual wheel notch of 120 moves
    // 40 points.
    QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 3 : event->pixelDelta();
    if (paging_) {
        // One event turns one page, however large its delta; a negative delta goes to the next
        // page.
        const int step = (delta.y() != 0 ? delta.y() : delta.x()) < 0 ? 1 : -1;
        QPoint target = offset_;
        // Pages turn sideways whenever the content can scroll that way, even for a vertical wheel.
        if (canScrollHorizontally())
            target.rx() += step * width();
        else
            target.ry() += step * height();
        target = QPoint(std::clamp(target.x(), min.x(), max.x()), std::clamp(target.y(), min.y(), max.y()));
        // At the first or last page nothing moves, so no end of deceleration is reported.
        if (target != offset_) {
            applyOffset(target);
            if (delegate_)
                delegate_->scrollViewDidEndDecelerating(this);
        }
        return;
    }
    QPoint target = offset_ - delta;
    if (!canScrollHorizontally())
        target.setX(offset_.x());
    // Clamped whatever bounces_ says: a wheel cannot pull the content past its edges as a finger
    // can.
    target = QPoint(std::clamp(target.x(), min.x(), max.x()), std::clamp(target.y(), min.y(), max.y()));
    applyOffset(target);
}

} // namespace plat
