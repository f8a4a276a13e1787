#pragma once

#include <QEvent>

class QObject;
class QWidget;

namespace plat {

// Drags a widget keeps. The touch router and the pan recognisers take a
// finger that moves past the touch slop away from whatever it went down on;
// a widget that follows the finger itself keeps it instead (as a phone lets
// a view tell its parents not to intercept its touches). The filters ask
// before they take a press: the widget it went down on and every widget
// between that one and the taker.

// Every drag that starts on `widget` or inside it stays there (an index
// strip that the finger slides along).
void setKeepsDrags(QWidget* widget, bool keeps = true);
// The touch under way stays with `widget`, which took its press, until the
// finger lifts (a text view that began selecting).
void keepTouch(QWidget* widget);
// Whether a drag that went down on `from` stays with it or with a widget
// between it and `upTo` (`upTo` itself not included; nullptr: up to the
// window). Besides the two calls above, a slider of Qt's own keeps the drag
// of its held handle.
bool keepsDrag(QWidget* from, const QWidget* upTo);
// For the filters: a new touch went down; what a widget kept of the one
// before ends.
void touchBegan();

// The end of a touch that went elsewhere while a widget was following it (a
// scroll view began dragging it, a pan took it): no lift, so no tap, no
// click, no end of a selection, and the widget forgets the touch. A widget
// that knows it accepts it; views end their touches on it.
class TouchCancelEvent : public QEvent {
public:
    TouchCancelEvent();
    static QEvent::Type eventType();
};

// Cancels the touch for every widget from `target` (the widget the press
// went to) up to its window.
void cancelTouch(QWidget* target);
// Whether cancelTouch() is sending its events: the filters let them by.
bool isCancellingTouch();

// `object` as a widget, or nullptr. Safe on objects made by libraries built
// without run-time type information (the web engine's Qt Quick items), on
// which calling any member (isWidgetType() too) is what the
// undefined-behaviour sanitizer's check of the dynamic type stops at: the
// type is read in Qt's own code.
QWidget* asWidget(QObject* object);

} // namespace plat
