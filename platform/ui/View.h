#pragma once

#include "platform/ui/Geometry.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

namespace plat {

class LongPressGestureRecognizer;

// How far a finger may move from where it went down and still make a tap,
// in points. A press that moves further is a drag: inside a scroll view
// that can scroll that way, the scroll view takes it over.
constexpr int kTouchSlop = 10;
bool isBeyondTouchSlop(const QPoint& moved);

// The base of every view of the kit: a QWidget with the phone platform's
// vocabulary (frame, background colour, tag, subviews, corner radius,
// user interaction, autoresizing, layoutSubviews).
//
// Ownership: a view belongs to its superview (Qt's parent). A view made
// with a parent is shown with it, like a subview on the phone.
// removeFromSuperview() detaches a view and deletes it on the next pass of
// the event loop unless it was added somewhere again by then.
class View : public QWidget {
    Q_OBJECT
    friend class TouchRouter;

public:
    enum AutoresizingFlag {
        FlexibleNone = 0,
        FlexibleLeftMargin = 1 << 0,
        FlexibleWidth = 1 << 1,
        FlexibleRightMargin = 1 << 2,
        FlexibleTopMargin = 1 << 3,
        FlexibleHeight = 1 << 4,
        FlexibleBottomMargin = 1 << 5,
    };

    explicit View(QWidget* parent = nullptr);
    explicit View(const QRect& frame, QWidget* parent = nullptr);
    ~View() override;

    // The frame is in the superview's coordinates, which start at its bounds
    // origin (a scroll view's content offset); bounds are the view's own.
    QRect frame() const;
    void setFrame(const QRect& frame);
    QRect bounds() const { return QRect(boundsOrigin_, size()); }
    QPoint boundsOrigin() const { return boundsOrigin_; }
    QPoint center() const { return frame().center(); }
    void setCenter(const QPoint& center);
    // The frame of any widget in its parent's coordinates.
    static QRect frameOf(const QWidget* widget);
    static void setFrameOf(QWidget* widget, const QRect& frame);

    // Subviews. addSubview() re-parents and shows the view (unless it was
    // hidden on purpose) on top of its siblings.
    void addSubview(QWidget* view);
    void insertSubviewBelow(QWidget* view, QWidget* sibling);
    void bringSubviewToFront(QWidget* view);
    void sendSubviewToBack(QWidget* view);
    QList<QWidget*> subviews() const;
    QWidget* superview() const { return parentWidget(); }
    void removeFromSuperview();
    static void removeFromSuperview(QWidget* view);

    // A translation transform: the view is drawn (and touched) moved by it
    // from where its frame would be without it. Setting it moves the view
    // by the change; the identity is (0, 0).
    QPoint translation() const { return translation_; }
    void setTranslation(const QPoint& translation);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first) with the tag.
    QWidget* viewWithTag(int tag);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    qreal cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(qreal radius);
    void setBorder(qreal width, const QColor& color);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool clips);
    // The opacity the view is drawn with. Below kMinimumTouchableAlpha the
    // view counts as not there for touches, like a hidden one: a faded-out
    // control is no target, whatever was under it is.
    static constexpr qreal kMinimumTouchableAlpha = 0.01;
    qreal alpha() const { return alpha_; }
    void setAlpha(qreal alpha);

    // A view without user interaction takes no touches, and neither does
    // anything inside it.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled);

    int autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(int mask) { autoresizingMask_ = mask; }

    virtual QSize sizeThatFits(const QSize& size) const;
    void sizeToFit();
    void setNeedsLayout();
    void layoutIfNeeded();

    // Runs after layoutSubviews() on every size change: lets an owner (a
    // container controller) lay out a plain view.
    void setLayoutHandler(std::function<void()> handler) { layoutHandler_ = std::move(handler); }

    // Resigns the first responder inside this view.
    bool endEditing(bool force = true);

    // A one-finger single tap anywhere on the view (a tap gesture). Several
    // handlers run in the order they were added.
    void addTapHandler(std::function<void()> handler);

    // Gesture recognisers beside the taps (a long press): the view owns them
    // and gives them its touches.
    void addGestureRecognizer(LongPressGestureRecognizer* recognizer);
    QList<LongPressGestureRecognizer*> gestureRecognizers() const;

    // A finger pressed on the view and held still for `minimumDurationMs`
    // (a long press): the handler runs while the finger is still down, with
    // where it is; lifting it then is no tap. One handler a view (a
    // recogniser of its own).
    void setLongPressHandler(std::function<void(const QPoint&)> handler, int minimumDurationMs = 500);

    // Whether a touch at `point` (in the view's coordinates) lands on this
    // view; a view answering false lets it through to what lies below, as
    // if the view were not there. True by default.
    virtual bool pointInside(const QPoint& point) const { return true; }

    // Test hook: a tap at the view's centre, as a finger would do it. It
    // reaches the view only when nothing covers it and every view above it
    // takes touches; answers whether the view acted on it.
    virtual bool tap();

protected:
    // Moves the coordinates of the subviews: the point of them shown at this
    // view's top left (scroll views set it to their content offset).
    void setBoundsOrigin(const QPoint& origin);

    // Lays out the subviews; runs after every size change (after the
    // autoresizing of the subviews) and after setNeedsLayout().
    virtual void layoutSubviews() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    // A touch cancel (platform/ui/Touches.h) ends the view's touch.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool runTapHandlers();
    bool hasTapHandlers() const { return !tapHandlers_.isEmpty(); }

    // A finger's touches (in this view's coordinates) for the view's
    // gesture recognisers. A subclass that takes the mouse itself (a scroll
    // view) passes its touches on through these, so a long press works on
    // it as on any view. The end answers whether the touch was a long
    // press; a recogniser's action may delete the view there.
    void recognizersTouchesBegan(const QPoint& point);
    void recognizersTouchesMoved(const QPoint& point);
    bool recognizersTouchesEnded();
    // Whether the touch under way has become a long press.
    bool longPressRecognized() const;
    // Another took the touch this view was following (a subview's long
    // press, a scroll view that began dragging): the touch is no tap or
    // drag of this view any more, and its recognisers stop watching it. A
    // subclass that follows touches itself forgets its own.
    virtual void touchesCancelled();

    // Fills the background (with the corner radius and border).
    void paintBackground(QPainter& painter) const;

private:
    void applyMask();
    // Whether touches reach the view follows user interaction and alpha.
    void applyTouchability();
    void autoresizeSubviews(const QSize& oldSize, const QSize& newSize);

    int tag_ = 0;
    QPoint translation_;
    QPoint boundsOrigin_;
    QColor backgroundColor_ = QColor(0, 0, 0, 0);
    qreal cornerRadius_ = 0;
    qreal borderWidth_ = 0;
    QColor borderColor_;
    bool clipsToBounds_ = false;
    qreal alpha_ = 1.0;
    bool userInteractionEnabled_ = true;
    int autoresizingMask_ = FlexibleNone;
    bool layoutPending_ = false;
    // The size the subviews were last placed for: a view resized while
    // hidden learns its old size from no event.
    QSize subviewsSize_;
    QList<std::function<void()>> tapHandlers_;
    QList<QPointer<LongPressGestureRecognizer>> recognizers_;
    std::function<void()> layoutHandler_;
    QPoint pressPos_;
    bool pressed_ = false;
    // The view's recognisers watch a touch that went on to its superviews.
    bool watching_ = false;
    QPointer<LongPressGestureRecognizer> longPressRecognizer_;
};

// Widgets that are not hidden on purpose are part of the drawn hierarchy;
// this answers it the same way whether or not the window is on screen.
bool isViewHidden(const QWidget* view);

// The deepest widget under `point` (in `root`'s coordinates) that takes
// touches, looking at views above others first; nullptr when none.
QWidget* hitTest(QWidget* root, const QPoint& point);

// Test hook: a finger down and up at `point` (in `view`'s coordinates), as
// a touch does it: the press and the release go to the widget that the hit
// test finds there in the view's window (and on to its parents while they
// ignore them). Answers whether any widget was there to touch.
bool tapAt(QWidget* view, const QPoint& point);

// Test hook: like tapAt(), with the finger held down for `holdMs` (see
// holdFor) while the event loop runs (a long press when long enough).
bool pressAt(QWidget* view, const QPoint& point, int holdMs);

// Test hook: `ms` go by for a finger held down. While the delay clock is
// manual, that clock moves on by `ms` (the long press a view watches for
// runs on it); else the event loop runs for `ms` of real time.
void holdFor(int ms);

// Whether a finger at the centre of `view` would reach it (or one of its
// subviews): the hit test from its window lands inside it.
bool isReachableByTouch(QWidget* view);

// Deletes a detached widget on the next pass of the event loop unless it
// has a parent again by then.
void releaseWhenOrphaned(QObject* object);

} // namespace plat
