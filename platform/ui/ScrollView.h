#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>

namespace plat {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView* scrollView) {}
    virtual void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView* scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView* scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView* scrollView) {}
};

// A view whose subviews lie on a content area larger than itself, moved by
// dragging (or the wheel) and by setContentOffset(). The content offset is
// the point of the content shown at the view's top left: subviews' frames
// are in content coordinates (set them with setFrame), and may lie above or
// left of the content (a pull-down header at y -60).
//
// A drag follows the finger; past the edges the content may be pulled
// (bounces) and springs back when released. With paging, a released drag
// settles on a whole page and tells the delegate when it has settled.
// Animations are instantaneous; the delegate calls keep the platform's order.
class ScrollView : public View {
    Q_OBJECT
    friend class TouchRouter;

public:
    explicit ScrollView(QWidget* parent = nullptr);
    ScrollView(const QRect& frame, QWidget* parent);

    QSize contentSize() const { return contentSize_; }
    void setContentSize(const QSize& size);
    QPoint contentOffset() const { return offset_; }
    // Any offset is taken as given (also outside the content); tells the
    // delegate scrollViewDidScroll, and, animated, that the animation ended.
    void setContentOffset(const QPoint& offset, bool animated = false);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(const EdgeInsets& inset);
    void scrollRectToVisible(const QRect& rect, bool animated);

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool enabled) { paging_ = enabled; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    void setAlwaysBounceVertical(bool always) { alwaysBounceVertical_ = always; }
    void setAlwaysBounceHorizontal(bool always) { alwaysBounceHorizontal_ = always; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVerticalIndicator_ = shows; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontalIndicator_ = shows; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }
    bool scrollsToTop() const { return scrollsToTop_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
    ScrollViewDelegate* delegate() const { return delegate_.get(); }

    // The smallest and largest offsets a released drag settles within.
    QPoint minimumContentOffset() const;
    QPoint maximumContentOffset() const;
    // Whether a drag along the axis would move the content: scrolling is on
    // and the content is larger than the view that way (or always bounces).
    bool canScrollAlong(Qt::Orientation orientation) const;

    // Test hook: a finger drags the content by `fingerTranslation` (down and
    // right are positive, so (0, 60) pulls the content down 60 points) and
    // lifts, with or without momentum. Does nothing when scrolling is off
    // or the view is covered.
    bool drag(const QPoint& fingerTranslation, bool withMomentum = false);

signals:
    // For views that follow the scrolling without being its delegate (a
    // pull-to-refresh header): each is sent just before the delegate hears
    // of the same step. A handler of draggingEnded may change the insets;
    // the content settles within the new ones.
    void scrolled();
    void draggingBegan();
    void draggingEnded();
    // A finger lifted where it went down, with no drag and no long press:
    // a tap on the content at `contentPoint` (content coordinates), for
    // owners that tell their content's parts apart (a grid's cells) while
    // the scroll view keeps the touches it needs to scroll.
    void tappedAt(const QPoint& contentPoint);

protected:
    // Runs whenever the offset changed, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}

    void layoutSubviews() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void touchesCancelled() override;
    // Whether the finger of the touch under way (or just lifted) moved past
    // the touch slop: then it is no tap of the content.
    bool touchMovedPastSlop() const { return movedPastSlop_; }

    // The steps of a drag, shared by the mouse and the test hook.
    void beginDrag();
    void moveDrag(const QPoint& fingerTranslation);
    void endDrag(bool withMomentum);

private:
    // A finger handed over by the touch router once it moved past the slop
    // (global positions, event times in ms): it drags the content until it
    // lifts, with momentum when it was still moving fast then.
    void takeTouch(const QPoint& downAt, const QPoint& at, qint64 ms);
    void followTouch(const QPoint& at, qint64 ms);
    void releaseTouch(const QPoint& at, qint64 ms);
    void addSample(const QPoint& at, qint64 ms);
    bool isFlick() const;

    // `byFinger`: the drag's own step; any other change of the offset during
    // a drag becomes the point the drag goes on from (rebaseDrag).
    void applyOffset(const QPoint& offset, bool byFinger = false);
    void rebaseDrag();
    QPoint settledOffset(bool withMomentum) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    QSize contentSize_;
    QPoint offset_;
    EdgeInsets inset_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool showsVerticalIndicator_ = true;
    bool showsHorizontalIndicator_ = true;
    bool scrollsToTop_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    // The offset a drag moves from, and the finger's translation then: the
    // content is at dragStartOffset_ - (translation - dragBaseTranslation_).
    QPoint dragStartOffset_;
    QPoint dragBaseTranslation_;
    QPoint lastTranslation_;
    // The touch that went down on the scroll view itself.
    bool pressed_ = false;
    bool movedPastSlop_ = false;
    QPoint pressPos_;
    // The touch the router handed over: where it went down and its latest
    // positions, for the speed at which it lifts.
    struct Sample {
        QPoint at;
        qint64 ms;
    };
    bool touchDragging_ = false;
    QPoint touchDownAt_;
    QList<Sample> samples_;
    WeakDelegate<ScrollViewDelegate> delegate_;
};

} // namespace plat
