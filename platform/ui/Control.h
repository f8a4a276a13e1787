#pragma once

#include "platform/ui/View.h"

#include <QFlags>
#include <QList>

#include <functional>

namespace plat {

enum class ControlEvent : unsigned {
    TouchDown = 1u << 0,
    TouchUpInside = 1u << 1,
    TouchUpOutside = 1u << 2,
    ValueChanged = 1u << 3,
    EditingDidBegin = 1u << 4,
    EditingChanged = 1u << 5,
    EditingDidEnd = 1u << 6,
    EditingDidEndOnExit = 1u << 7,
    // A finger held on the control left its area, or came back into it.
    TouchDragExit = 1u << 8,
    TouchDragEnter = 1u << 9,
};
Q_DECLARE_FLAGS(ControlEvents, ControlEvent)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlEvents)

// States of a control; Normal is no flag set.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

// A view with target-action: actions run on control events (a touch that
// ends inside, a value change, an edit), and it has enabled, selected and
// highlighted states. A disabled control takes no touches.
class Control : public View {
    Q_OBJECT
public:
    explicit Control(QWidget* parent = nullptr);

    // Adds an action for the events; answers an id for removeTarget().
    int addTarget(std::function<void()> action, ControlEvents events = ControlEvent::TouchUpInside);
    void removeTarget(int id);
    void removeAllTargets();
    void sendActionsForControlEvents(ControlEvents events);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    unsigned state() const;

    // Test hook: a touch that goes down and up inside the control. Does
    // nothing (and answers false) when the control is disabled, hidden or
    // covered, as a finger would find it.
    bool tap() override;
    // Test hooks for a held finger, through the same steps as the mouse:
    // down on the control (false when it could not be reached), moved out
    // of its area or back in, and lifted where it is.
    bool touchDown();
    void dragTouch(bool inside);
    void touchUp();

protected:
    // Runs when the state (selected, highlighted, enabled) changed.
    virtual void stateChanged() { update(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A scroll view took the touch (it became a drag): no highlight, no
    // action.
    void touchesCancelled() override;

    // What a completed touch does (buttons: nothing more; switches toggle).
    virtual void touchUpInside() { sendActionsForControlEvents(ControlEvent::TouchUpInside); }

private:
    void beginTouch(const QPoint& point);
    void moveTouch(bool inside);
    void endTouch(bool inside);

    struct Target {
        int id;
        ControlEvents events;
        std::function<void()> action;
    };
    QList<Target> targets_;
    int nextId_ = 1;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool inside_ = false;
};

} // namespace plat
