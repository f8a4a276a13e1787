#include "platform/ui/Touches.h"

#include <QAbstractSlider>
#include <QCoreApplication>
#include <QList>
#include <QMouseEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace plat {

namespace {

const char* const kKeepsDrags = "plat_keepsDrags";

// The widget that kept the touch under way; there is one touch at a time.
QPointer<QWidget>& keeper()
{
    static QPointer<QWidget> widget;
    return widget;
}

int cancelling = 0;

bool keepsItsDrag(const QWidget* widget)
{
    if (widget == keeper() || widget->property(kKeepsDrags).toBool())
        return true;
    const auto* slider = qobject_cast<const QAbstractSlider*>(widget);
    return slider && slider->isSliderDown();
}

} // namespace

void setKeepsDrags(QWidget* widget, bool keeps)
{
    if (widget)
        widget->setProperty(kKeepsDrags, keeps);
}

void keepTouch(QWidget* widget)
{
    keeper() = widget;
}

bool keepsDrag(QWidget* from, const QWidget* upTo)
{
    for (QWidget* w = from; w && w != upTo; w = w->isWindow() ? nullptr : w->parentWidget())
        if (keepsItsDrag(w))
            return true;
    return false;
}

void touchBegan()
{
    keeper() = nullptr;
}

TouchCancelEvent::TouchCancelEvent() : QEvent(eventType())
{
    setAccepted(false);
}

QEvent::Type TouchCancelEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void cancelTouch(QWidget* target)
{
    if (!target)
        return;
    QList<QPointer<QWidget>> chain;
    for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain << w;
    ++cancelling;
    bool known = false;
    for (const QPointer<QWidget>& w : chain) {
        if (!w)
            continue;
        TouchCancelEvent cancel;
        QCoreApplication::sendEvent(w, &cancel);
        if (w == target)
            known = cancel.isAccepted();
    }
    // A widget of Qt's own knows no cancel. The only end of a press it
    // knows is the button let go; let go far outside it, that makes no
    // click and selects nothing.
    if (!known && chain.first()) {
        QWidget* widget = chain.first();
        const QPointF away(-100000, -100000);
        QMouseEvent release(QEvent::MouseButtonRelease, away, widget->mapToGlobal(away), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }
    --cancelling;
}

bool isCancellingTouch()
{
    return cancelling > 0;
}

QWidget* asWidget(QObject* object)
{
    return static_cast<QWidget*>(QWidget::staticMetaObject.cast(object));
}

} // namespace plat
