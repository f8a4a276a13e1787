#pragma once

#include "platform/ui/View.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace plat {

class ViewController;

// The app's window: a phone screen of 320 x 568 points. It owns its root
// controller; presented controllers lie over the root in the window, and
// alerts and window-wide HUDs above them.
// With VARI_ZIDU_REPORT_FIRST_PAINT set, the first window painted says so on
// the standard output ("first paint"), once its picture is on the screen,
// and so does the first paint after each later change of root ("root
// painted <class>"): what start-up measurements wait for.
class Window : public View {
    Q_OBJECT
public:
    explicit Window(const QRect& frame = screenBounds());
    ~Window() override;

    ViewController* rootViewController() const;
    // Replaces the root (the old one disappears and is released). A
    // controller that was presented somewhere leaves that presentation.
    void setRootViewController(ViewController* controller);

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static Window* keyWindow();

    // Runs `work` on the main queue right after the key window's first
    // paint, so work the first screen does not show comes after it; at once
    // when that window painted already or none is on the screen to paint.
    static void afterFirstPaint(std::function<void()> work);

    // Where the root's and the presented controllers' views live.
    View* controllersLayer() const { return layer_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void layoutSubviews() override;

private:
    void runWaitingForPaint();

    View* layer_ = nullptr;
    QPointer<ViewController> root_;
    bool painted_ = false;
    std::vector<std::function<void()>> waitingForPaint_;
};

} // namespace plat
