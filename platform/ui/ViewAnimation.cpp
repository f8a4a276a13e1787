/*
 * Moves a widget from its current frame to a new one with a QVariantAnimation made as the widget's
 * child. A running slide is recorded nowhere else: a fixed object name marks it, and looking up
 * that name is how a new slide finds the old one to replace and how isAnimating() gets its answer.
 */
#include "platform/ui/ViewAnimation.h"

#include "platform/ui/View.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace plat {

namespace {

const char* const kSlideName = "plat.frameSlide";

QVariantAnimation* slideOf(const QWidget* view)
{
    return view->findChild<QVariantAnimation*>(QLatin1String(kSlideName), Qt::FindDirectChildrenOnly);
}

} // namespace

void animateFrame(QWidget* view, const QRect& frame, int ms, AnimationCurve curve, std::function<void()> completion)
{
    if (!view)
        return;
    if (QVariantAnimation* running = slideOf(view)) {
        // Disconnected before stop(), so nothing the old slide still emits can move the view or
        // run its completion.
        running->disconnect();
        running->stop();
        delete running;
    }
    auto* slide = new QVariantAnimation(view);
    slide->setObjectName(QLatin1String(kSlideName));
    slide->setStartValue(View::frameOf(view));
    slide->setEndValue(frame);
    slide->setDuration(std::max(0, ms));
    slide->setEasingCurve(curve == AnimationCurve::EaseOut ? QEasingCurve::OutCubic : QEasingCurve::Linear);
    QPointer<QWidget> target(view);
    QObject::connect(slide, &QVariantAnimation::valueChanged, view, [target](const QVariant& value) {
        if (target)
            View::setFrameOf(target, value.toRect());
    });
    QObject::connect(slide, &QVariantAnimation::finished, view,
                     [slide, target, frame, completion = std::move(completion)] {
                         // Done: no later slide finds it to stop (the completion may start one).
                         slide->setObjectName(QString());
                         // The slide is still emitting finished() here, so its deletion has to
                         // wait for the event loop.
                         slide->deleteLater();
                         if (!target)
                             return;
                         View::setFrameOf(target, frame);
                         if (completion)
                             completion();
                     });
    // With a duration of 0 the completion has already run when start() returns.
    slide->start();
}

bool isAnimating(const QWidget* view)
{
    const QVariantAnimation* slide = view ? slideOf(view) : nullptr;
    return slide && slide->state() == QAbstractAnimation::Running;
}

} // namespace plat
