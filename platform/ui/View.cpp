/*
 * Puts a view model on top of Qt widgets: frames offset by a movable bounds origin, subviews that
 * resize with their parent, layout passes, painted backgrounds and touches. Positions are stored
 * only as Qt geometry; frames are computed from it and the superview's origin. A press either
 * belongs to a view with tap handlers (pressed_) or is watched for its recognisers (watching_)
 * while it travels on to the superviews; the move and release code branches on these flags and a
 * cancel clears both. The free functions at the end hit-test a widget tree and send made-up
 * touches through it.
 */
#include "platform/ui/View.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Touches.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace plat {

View::View(QWidget* parent) : QWidget(parent)
{
    // Qt leaves a child created under a visible parent hidden, so it is shown here. Without a
    // parent, showing it would open a window.
    if (parent)
        setVisible(true);
}

View::View(const QRect& frame, QWidget* parent) : View(parent)
{
    setFrame(frame);
}

View::~View() = default;

namespace {
QPoint originOf(const QWidget* parent)
{
    auto* view = qobject_cast<const View*>(parent);
    return view ? view->boundsOrigin() : QPoint();
}
} // namespace

QRect View::frameOf(const QWidget* widget)
{
    // With a superview origin of (0, 100), a child at geometry y 20 has frame y 120; setFrameOf()
    // subtracts the 100 again.
    return widget->geometry().translated(originOf(widget->parentWidget()));
}

void View::setFrameOf(QWidget* widget, const QRect& frame)
{
    widget->setGeometry(frame.translated(-originOf(widget->parentWidget())));
}

QRect View::frame() const
{
    return frameOf(this);
}

void View::setFrame(const QRect& frame)
{
    setFrameOf(this, frame);
}

void View::setTranslation(const QPoint& translation)
{
    if (translation == translation_)
        return;
    // Moves by the difference only, so calls do not add up: going from 10 to 30 shifts the widget
    // by 20. frame() includes the translation.
    move(pos() + translation - translation_);
    translation_ = translation;
}

void View::setCenter(const QPoint& center)
{
    QRect r = frame();
    r.moveCenter(center);
    setFrame(r);
}

void View::setBoundsOrigin(const QPoint& origin)
{
    // Raising the origin from y 0 to y 30 gives a delta of -30, so the children move up by 30.
    // Their frames keep their values, because frameOf() adds the new origin back.
    const QPoint delta = boundsOrigin_ - origin;
    if (delta.isNull())
        return;
    boundsOrigin_ = origin;
    for (QWidget* child : subviews())
        child->move(child->pos() + delta);
}

void View::addSubview(QWidget* view)
{
    if (!view || view == this)
        return;
    // Read before setParent(), which hides the widget; afterwards a deliberate hide could not be
    // told from that one.
    const bool hiddenOnPurpose = isViewHidden(view);
    if (view->parentWidget() != this) {
        // The frame keeps its numbers in the new superview's coordinates.
        const QRect frame = frameOf(view);
        view->setParent(this);
        setFrameOf(view, frame);
    }
    view->setVisible(!hiddenOnPurpose);
    view->raise();
}

void View::insertSubviewBelow(QWidget* view, QWidget* sibling)
{
    addSubview(view);
    if (view && sibling && sibling->parentWidget() == this)
        view->stackUnder(sibling);
}

void View::bringSubviewToFront(QWidget* view)
{
    if (view && view->parentWidget() == this)
        view->raise();
}

void View::sendSubviewToBack(QWidget* view)
{
    if (view && view->parentWidget() == this)
        view->lower();
}

QList<QWidget*> View::subviews() const
{
    return findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

void View::removeFromSuperview()
{
    removeFromSuperview(this);
}

void View::removeFromSuperview(QWidget* view)
{
    if (!view || !view->parentWidget())
        return;
    // The widget tree no longer owns the view. Whoever wants to keep it must give it a new parent
    // before the event loop runs the deferred check.
    view->setParent(nullptr);
    releaseWhenOrphaned(view);
}

QWidget* View::viewWithTag(int tag)
{
    if (tag_ == tag)
        return this;
    for (QWidget* child : findChildren<QWidget*>()) {
        if (auto* v = qobject_cast<View*>(child); v && v->tag() == tag)
            return v;
    }
    return nullptr;
}

void View::setBackgroundColor(const QColor& color)
{
    backgroundColor_ = color;
    update();
}

void View::setCornerRadius(qreal radius)
{
    cornerRadius_ = radius;
    applyMask();
    update();
}

void View::setBorder(qreal width, const QColor& color)
{
    borderWidth_ = width;
    borderColor_ = color;
    update();
}

void View::setClipsToBounds(bool clips)
{
    clipsToBounds_ = clips;
    applyMask();
    update();
}

void View::setAlpha(qreal alpha)
{
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    applyTouchability();
    if (alpha_ >= 1.0) {
        // This also deletes the installed effect, so an opaque view is painted directly again.
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha_);
}

void View::setUserInteractionEnabled(bool enabled)
{
    userInteractionEnabled_ = enabled;
    applyTouchability();
}

void View::applyTouchability()
{
    // Qt's own delivery and the kit's hit test both pass over a widget
    // transparent for the mouse, and over everything inside it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !userInteractionEnabled_ || alpha_ < kMinimumTouchableAlpha);
}

QSize View::sizeThatFits(const QSize&) const
{
    return size();
}

void View::sizeToFit()
{
    resize(sizeThatFits(size()));
}

void View::setNeedsLayout()
{
    // Several requests before the timer fires share one pass. The view is the timer's context, so
    // destroying it drops the call.
    if (layoutPending_)
        return;
    layoutPending_ = true;
    QTimer::singleShot(0, this, [this] { layoutIfNeeded(); });
}

void View::layoutIfNeeded()
{
    // Cleared first, so that a setNeedsLayout() made during the layout schedules another pass. The
    // layout runs whether or not one was pending.
    layoutPending_ = false;
    layoutSubviews();
    if (layoutHandler_)
        layoutHandler_();
}

bool View::endEditing(bool force)
{
    QWidget* current = Responder::current();
    if (!current || (current != this && !isAncestorOf(current)))
        return true;
    return Responder::resign(current, force);
}

void View::addTapHandler(std::function<void()> handler)
{
    if (handler)
        tapHandlers_.append(std::move(handler));
}

bool View::tap()
{
    // A tap from code needs the view's centre to be reachable: a hidden, disabled or covered view
    // answers false and runs nothing.
    if (tapHandlers_.isEmpty() || !isReachableByTouch(this))
        return false;
    return runTapHandlers();
}

bool View::runTapHandlers()
{
    if (tapHandlers_.isEmpty())
        return false;
    const auto handlers = tapHandlers_; // a handler may add or remove others
    for (const auto& handler : handlers)
        handler();
    return true;
}

void View::paintBackground(QPainter& painter) const
{
    if (backgroundColor_.alpha() == 0 && borderWidth_ <= 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing, cornerRadius_ > 0);
    // A pen is centred on the outline, so the rectangle shrinks by half the border on each side: a
    // width of 4 insets it by 2 and keeps the stroke inside the view.
    const QRectF r = QRectF(rect()).adjusted(borderWidth_ / 2, borderWidth_ / 2, -borderWidth_ / 2, -borderWidth_ / 2);
    painter.setPen(borderWidth_ > 0 ? QPen(borderColor_, borderWidth_) : Qt::NoPen);
    painter.setBrush(backgroundColor_);
    if (cornerRadius_ > 0)
        painter.drawRoundedRect(r, cornerRadius_, cornerRadius_);
    else
        painter.drawRect(r);
}

void View::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
}

void View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Qt can deliver a resize without a valid old size, as when a widget is first shown. The size
    // the subviews were last placed for then stands in.
    const QSize oldSize = event->oldSize().isValid() ? event->oldSize() : subviewsSize_;
    if (oldSize.isValid())
        autoresizeSubviews(oldSize, event->size());
    subviewsSize_ = event->size();
    applyMask();
    // Runs after autoresizing, so positions set by layoutSubviews() win over it, and the layout
    // handler has the last word.
    layoutSubviews();
    if (layoutHandler_)
        layoutHandler_();
}

void View::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // A subview added now is placed for the size the view has now, even
    // when that size has not reached the view in an event yet.
    if (event->added() && event->child()->isWidgetType())
        subviewsSize_ = size();
}

bool View::event(QEvent* event)
{
    if (event->type() != TouchCancelEvent::eventType())
        return QWidget::event(event);
    touchesCancelled();
    // Accepting tells cancelTouch() that the view ended its touch itself; a target that does not
    // accept is also sent a release far outside.
    event->accept();
    return true;
}

void View::addGestureRecognizer(LongPressGestureRecognizer* recognizer)
{
    if (!recognizer || recognizers_.contains(recognizer))
        return;
    // The view owns the recogniser from here on. Entries whose recogniser has been deleted are
    // dropped before the new one is added.
    recognizer->setParent(this);
    recognizers_.removeAll(nullptr);
    recognizers_ << recognizer;
    connect(recognizer, &LongPressGestureRecognizer::recognizedLongPress, this, [this] {
        // A watched press went on to the superviews, which may be following it too. They are
        // cancelled so that the lift does not also count as a tap there. A view with tap handlers
        // kept the press to itself, so there is nothing to cancel.
        if (!watching_)
            return;
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* view = qobject_cast<View*>(w))
                view->touchesCancelled();
    });
}

QList<LongPressGestureRecognizer*> View::gestureRecognizers() const
{
    QList<LongPressGestureRecognizer*> alive;
    for (const auto& recognizer : recognizers_)
        if (recognizer)
            alive << recognizer;
    return alive;
}

void View::setLongPressHandler(std::function<void(const QPoint&)> handler, int minimumDurationMs)
{
    // One long-press handler a view: a recogniser of its own, replaced on a
    // second call.
    if (longPressRecognizer_) {
        recognizers_.removeAll(longPressRecognizer_);
        delete longPressRecognizer_.data();
    }
    auto* recognizer = new LongPressGestureRecognizer([handler](LongPressGestureRecognizer* r) {
        if (r->state() == LongPressGestureRecognizer::State::Began)
            handler(r->location());
    });
    recognizer->setMinimumPressDurationMs(minimumDurationMs);
    longPressRecognizer_ = recognizer;
    addGestureRecognizer(recognizer);
}

void View::recognizersTouchesBegan(const QPoint& point)
{
    for (LongPressGestureRecognizer* recognizer : gestureRecognizers())
        recognizer->touchesBegan(point);
}

void View::recognizersTouchesMoved(const QPoint& point)
{
    const auto recognizers = recognizers_; // an action may remove one
    for (const auto& recognizer : recognizers)
        if (recognizer)
            recognizer->touchesMoved(point);
}

bool View::recognizersTouchesEnded()
{
    // An action may delete this view, so its existence is checked after each recogniser. If it is
    // gone, the answer is true and no member is touched again.
    QPointer<View> self(this);
    bool longPress = false;
    const auto recognizers = recognizers_; // an action may remove one
    for (const auto& recognizer : recognizers) {
        if (!recognizer)
            continue;
        // Read before touchesEnded(), so the answer describes the press as it was at the lift. One
        // recognised long press is enough to keep the tap handlers from running.
        longPress = longPress || recognizer->recognized();
        recognizer->touchesEnded();
        if (!self)
            return true;
    }
    return longPress;
}

bool View::longPressRecognized() const
{
    for (const auto& recognizer : recognizers_)
        if (recognizer && recognizer->recognized())
            return true;
    return false;
}

void View::touchesCancelled()
{
    pressed_ = false;
    watching_ = false;
    const auto recognizers = recognizers_;
    for (const auto& recognizer : recognizers)
        if (recognizer)
            recognizer->touchesCancelled();
}

void View::mousePressEvent(QMouseEvent* event)
{
    watching_ = false;
    if (tapHandlers_.isEmpty()) {
        // Recognisers alone only watch the touch, which goes on to the
        // superviews as a touch would (a table's row tap, a scroll view's
        // drag). Qt gives its moves and its end to this view first.
        if (!gestureRecognizers().isEmpty()) {
            watching_ = true;
            recognizersTouchesBegan(event->position().toPoint());
        }
        event->ignore();
        return;
    }
    pressed_ = true;
    pressPos_ = event->position().toPoint();
    recognizersTouchesBegan(pressPos_);
}

void View::mouseMoveEvent(QMouseEvent* event)
{
    if (watching_) {
        QPointer<View> self(this);
        recognizersTouchesMoved(event->position().toPoint());
        // A recogniser's action that took the view away ends the touch here.
        event->setAccepted(!self);
        return;
    }
    if (!pressed_) {
        event->ignore();
        return;
    }
    recognizersTouchesMoved(event->position().toPoint());
}

void View::mouseReleaseEvent(QMouseEvent* event)
{
    if (watching_) {
        watching_ = false;
        QPointer<View> self(this);
        recognizersTouchesEnded();
        // Ignored while the view lives, so that a superview can take the same lift as its own tap.
        event->setAccepted(!self);
        return;
    }
    if (!pressed_) {
        event->ignore();
        return;
    }
    pressed_ = false;
    QPointer<View> self(this);
    const bool longPress = recognizersTouchesEnded();
    if (!self)
        return;
    // A tap needs all three: no long press, a finger lifted within the slop of its press, and a
    // lift inside the view.
    if (!longPress && !isBeyondTouchSlop(event->position().toPoint() - pressPos_)
        && rect().contains(event->position().toPoint()))
        runTapHandlers();
}

void View::applyMask()
{
    // Qt already clips children to the rectangle, so only rounded corners need a mask. It is built
    // from the current size, which is why resizeEvent() calls this again.
    if (clipsToBounds_ && cornerRadius_ > 0 && !rect().isEmpty()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else if (!mask().isEmpty()) {
        clearMask();
    }
}

void View::autoresizeSubviews(const QSize& oldSize, const QSize& newSize)
{
    const int dw = newSize.width() - oldSize.width();
    const int dh = newSize.height() - oldSize.height();
    if (dw == 0 && dh == 0)
        return;
    // Shares a change among the flexible parts of one axis; the size takes
    // the rounding remainder, a flexible trailing margin takes its share
    // implicitly.
    auto share = [](int delta, bool leading, bool size, bool trailing, int& pos, int& len) {
        const int parts = int(leading) + int(size) + int(trailing);
        if (parts == 0)
            return;
        // A change of 10 with all three parts flexible gives 10 / 3 = 3 each: the position moves
        // by 3, the length grows by 10 - 3 * 2 = 4, and the trailing margin is left with 3.
        const int each = delta / parts;
        if (leading)
            pos += each;
        if (size)
            len += delta - each * (parts - 1);
    };
    for (QWidget* child : subviews()) {
        auto* v = qobject_cast<View*>(child);
        if (!v || v->autoresizingMask_ == FlexibleNone)
            continue;
        const int m = v->autoresizingMask_;
        QRect r = v->geometry();
        int x = r.x(), w = r.width(), y = r.y(), h = r.height();
        share(dw, m & FlexibleLeftMargin, m & FlexibleWidth, m & FlexibleRightMargin, x, w);
        share(dh, m & FlexibleTopMargin, m & FlexibleHeight, m & FlexibleBottomMargin, y, h);
        // A shrink can exceed the length: a width of 20 changed by -30 would be -10 and is held at
        // 0.
        v->setGeometry(x, y, std::max(0, w), std::max(0, h));
    }
}

bool isBeyondTouchSlop(const QPoint& moved)
{
    // In 64 bits: a far-away point (a release outside everything) squares
    // past the range of an int.
    const qint64 x = moved.x();
    const qint64 y = moved.y();
    // A distance equal to the slop already counts as beyond. If the slop were 8, a move of (6, 6)
    // would give 72 against 64 and be a drag.
    return x * x + y * y >= qint64(kTouchSlop) * kTouchSlop;
}

bool isViewHidden(const QWidget* view)
{
    if (!view->isHidden())
        return false;
    // A widget never shown because its parent was never shown is not hidden
    // on purpose; an explicit hide() or one under a shown parent is.
    return view->testAttribute(Qt::WA_WState_ExplicitShowHide)
           || (view->parentWidget() && view->parentWidget()->isVisible());
}

QWidget* hitTest(QWidget* root, const QPoint& point)
{
    // The point is in root's own coordinates. Failing here rules out the whole subtree, so the
    // part of a child that sticks out of its parent cannot be hit.
    if (!root || isViewHidden(root) || !root->isEnabled() || root->testAttribute(Qt::WA_TransparentForMouseEvents)
        || !root->rect().contains(point))
        return nullptr;
    if (const auto* view = qobject_cast<const View*>(root); view && !view->pointInside(point))
        return nullptr;
    const QObjectList& kids = root->children();
    // Later children lie on top (raise() moves a widget to the end), so the search runs backwards
    // and the front-most match wins.
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (!child || child->isWindow())
            continue;
        if (QWidget* hit = hitTest(child, child->mapFromParent(point)))
            return hit;
    }
    if (!root->mask().isEmpty() && !root->mask().contains(point))
        return nullptr;
    return root;
}

namespace {

// A finger put down on whatever is at `point` of `view` and lifted again,
// after `whileDown` (if any) has run. False when nothing is there.
bool touchAt(QWidget* view, const QPoint& point, const std::function<void()>& whileDown)
{
    if (!view)
        return false;
    QWidget* top = view->window();
    const QPoint inTop = view->mapTo(top, point);
    // The test starts at the window, so a widget lying over `view` gets the touch, as it would
    // from a finger. The pointer is guarded because the press may delete the widget.
    QPointer<QWidget> hit = hitTest(top, inTop);
    if (!hit)
        return false;
    const QPointF local = hit->mapFrom(top, inTop);
    const QPointF global = top->mapToGlobal(QPointF(inTop));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hit, &press);
    if (whileDown)
        whileDown();
    if (!hit)
        return true; // the touch took the widget away
    // Lifted where it was pressed, so the touch stays within the slop and can count as a tap.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(hit, &release);
    return true;
}

} // namespace

bool tapAt(QWidget* view, const QPoint& point)
{
    return touchAt(view, point, {});
}

bool pressAt(QWidget* view, const QPoint& point, int holdMs)
{
    // The finger stays down while the app runs on.
    return touchAt(view, point, [holdMs] { holdFor(holdMs); });
}

void holdFor(int ms)
{
    if (DelayClock::isManual()) {
        // On the clock the test moves: what falls due meanwhile (a long
        // press) comes, however long the machine takes.
        QCoreApplication::processEvents();
        DelayClock::advance(ms);
        QCoreApplication::processEvents();
        return;
    }
    // On the real clock a nested event loop runs meanwhile, so the app goes on working and may
    // delete the pressed widget; touchAt() checks for that.
    QEventLoop hold;
    QTimer::singleShot(ms, &hold, &QEventLoop::quit);
    hold.exec();
}

bool isReachableByTouch(QWidget* view)
{
    if (!view)
        return false;
    QWidget* top = view->window();
    // Only the centre is tested. A hit on a descendant counts; a hit on a widget lying over the
    // view does not.
    const QPoint center = view->mapTo(top, view->rect().center());
    QWidget* hit = hitTest(top, center);
    return hit && (hit == view || view->isAncestorOf(hit));
}

void releaseWhenOrphaned(QObject* object)
{
    if (!object)
        return;
    // Checked on a later turn of the event loop, so an object that has been given a new parent by
    // then survives. Nothing runs if the object is deleted first, as it is the timer's context.
    QTimer::singleShot(0, object, [object] {
        if (!object->parent())
            object->deleteLater();
    });
}

} // namespace plat
