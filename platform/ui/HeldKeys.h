#pragma once

#include <QObject>

#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace plat {

// Keys that reach a window of the app after its input let go of the focus
// the window gave it on coming up, while nothing has the focus, kept for the
// click that comes after them. A window manager busy on a loaded machine
// passes a click on an input on only after the keys typed behind it (it
// holds the click in its grab of the button, never the keys), so the input
// has not taken the keyboard yet when they come. The input that the click
// then gives the keyboard takes the keys the display stamped after the
// click; the others go nowhere, as they would have anyway. The next click
// or the app going inactive ends the holding.
class HeldKeys : public QObject {
public:
    static HeldKeys& shared();

    // An input let go of the focus its window gave it: keys that come to no
    // focus from now on are held.
    void hold();
    // A press stamped `pressTime` (the display's clock) gave `editor` the
    // keyboard: it gets the held keys typed after it. Holding ends.
    void deliverAfter(quint64 pressTime, QWidget* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HeldKeys() = default;
    void stop();

    bool holding_ = false;
    bool watching_ = false;
    std::vector<std::unique_ptr<QKeyEvent>> keys_;
};

} // namespace plat
