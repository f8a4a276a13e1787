#include "platform/ui/ScrollView.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

namespace plat {

namespace {
constexpr int kDragThreshold = 6;
} // namespace

ScrollView::ScrollView(QWidget* parent) : View(parent)
{
    setClipsToBounds(true);
}

ScrollView::ScrollView(const QRect& frame, QWidget* parent) : ScrollView(parent)
{
    setFrame(frame);
}

void ScrollView::setContentSize(const QSize& size)
{
    contentSize_ = size.expandedTo(QSize(0, 0));
}

void ScrollView::setContentInset(const EdgeInsets& inset)
{
    inset_ = inset;
}

QPoint ScrollView::minimumContentOffset() const
{
    return QPoint(-inset_.left, -inset_.top);
}

QPoint ScrollView::maximumContentOffset() const
{
    const QPoint min = minimumContentOffset();
    return QPoint(std::max(min.x(), contentSize_.width() + inset_.right - width()),
                  std::max(min.y(), contentSize_.height() + inset_.bottom - height()));
}

bool ScrollView::canScrollHorizontally() const
{
    return alwaysBounceHorizontal_ || contentSize_.width() + inset_.left + inset_.right > width();
}

bool ScrollView::canScrollVertically() const
{
    return alwaysBounceVertical_ || contentSize_.height() + inset_.top + inset_.bottom > height();
}

void ScrollView::applyOffset(const QPoint& offset)
{
    if (offset == offset_)
        return;
    offset_ = offset;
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
    applyOffset(offset);
    if (self && animated && delegate_)
        delegate_->scrollViewDidEndScrollingAnimation(this);
}

void ScrollView::scrollRectToVisible(const QRect& rect, bool animated)
{
    QPoint target = offset_;
    if (rect.bottom() >= offset_.y() + height())
        target.setY(rect.bottom() + 1 - height());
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
    QPointer<ScrollView> self(this);
    emit draggingBegan();
    if (self && delegate_)
        delegate_->scrollViewWillBeginDragging(this);
}

void ScrollView::moveDrag(const QPoint& fingerTranslation)
{
    lastTranslation_ = fingerTranslation;
    QPoint target = dragStartOffset_ - fingerTranslation;
    if (!canScrollHorizontally())
        target.setX(dragStartOffset_.x());
    if (!canScrollVertically())
        target.setY(dragStartOffset_.y());
    if (!bounces_) {
        const QPoint min = minimumContentOffset();
        const QPoint max = maximumContentOffset();
        target = QPoint(std::clamp(target.x(), min.x(), max.x()), std::clamp(target.y(), min.y(), max.y()));
    }
    applyOffset(target);
}

QPoint ScrollView::settledOffset(bool withMomentum) const
{
    const QPoint min = minimumContentOffset();
    const QPoint max = maximumContentOffset();
    QPoint target = offset_;
    if (paging_) {
        auto page = [&](int start, int now, int size, int moved) {
            if (size <= 0)
                return now;
            int index = int(std::lround(double(now) / size));
            if (withMomentum && moved != 0) {
                const int from = int(std::lround(double(start) / size));
                index = from + (moved < 0 ? 1 : -1);
            }
            return index * size;
        };
        target = QPoint(page(dragStartOffset_.x(), offset_.x(), width(), lastTranslation_.x()),
                        page(dragStartOffset_.y(), offset_.y(), height(), lastTranslation_.y()));
    } else if (withMomentum) {
        target -= lastTranslation_; // the content keeps going about as far again
    }
    return QPoint(std::clamp(target.x(), min.x(), max.x()), std::clamp(target.y(), min.y(), max.y()));
}

void ScrollView::endDrag(bool withMomentum)
{
    QPointer<ScrollView> self(this);
    dragging_ = false;
    emit draggingEnded();
    if (!self)
        return;
    // The delegate may change the insets here (a pull-down header that
    // starts refreshing keeps itself in view), so the settling point is
    // worked out afterwards.
    const bool moves = settledOffset(withMomentum) != offset_ || withMomentum;
    if (delegate_)
        delegate_->scrollViewDidEndDragging(this, moves);
    if (!self || !moves)
        return;
    decelerating_ = true;
    if (delegate_)
        delegate_->scrollViewWillBeginDecelerating(this);
    if (!self)
        return;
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
    for (int i = 1; i <= steps && self; ++i)
        moveDrag(fingerTranslation * i / steps);
    if (self)
        endDrag(withMomentum);
    return true;
}

void ScrollView::layoutSubviews() {}

void ScrollView::mousePressEvent(QMouseEvent* event)
{
    if (!scrollEnabled_ || event->button() != Qt::LeftButton) {
        View::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    pressPos_ = event->globalPosition().toPoint();
    lastPos_ = pressPos_;
    lastMove_.start();
    recognizersTouchesBegan(event->position().toPoint());
}

void ScrollView::touchTakenBySubview()
{
    View::touchTakenBySubview();
    pressed_ = false;
    if (dragging_)
        endDrag(false);
}

void ScrollView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_)
        return;
    QPointer<ScrollView> self(this);
    recognizersTouchesMoved(event->position().toPoint());
    if (!self)
        return;
    const QPoint pos = event->globalPosition().toPoint();
    // A finger held into a long press no longer scrolls.
    if (!dragging_ && !longPressRecognized() && (pos - pressPos_).manhattanLength() >= kDragThreshold)
        beginDrag();
    if (dragging_) {
        lastMove_.restart();
        lastPos_ = pos;
        moveDrag(pos - pressPos_);
    }
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressed_) {
        View::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    QPointer<ScrollView> self(this);
    const bool longPress = recognizersTouchesEnded();
    if (!self)
        return;
    if (dragging_) {
        // A finger still moving when it lifts throws the content on.
        const bool momentum =
            lastMove_.elapsed() < 80 && (event->globalPosition().toPoint() - pressPos_).manhattanLength() > 30;
        endDrag(momentum);
        return;
    }
    if (longPress || longPressRecognized() || !rect().contains(event->position().toPoint()))
        return;
    emit tappedAt(event->position().toPoint() + contentOffset());
    // A touch that did not scroll is a tap of the scroll view too.
    if (self)
        runTapHandlers();
}

void ScrollView::wheelEvent(QWheelEvent* event)
{
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    const QPoint min = minimumContentOffset();
    const QPoint max = maximumContentOffset();
    QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 3 : event->pixelDelta();
    if (paging_) {
        const int step = (delta.y() != 0 ? delta.y() : delta.x()) < 0 ? 1 : -1;
        QPoint target = offset_;
        if (canScrollHorizontally())
            target.rx() += step * width();
        else
            target.ry() += step * height();
        target = QPoint(std::clamp(target.x(), min.x(), max.x()), std::clamp(target.y(), min.y(), max.y()));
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
    target = QPoint(std::clamp(target.x(), min.x(), max.x()), std::clamp(target.y(), min.y(), max.y()));
    applyOffset(target);
}

} // namespace plat
