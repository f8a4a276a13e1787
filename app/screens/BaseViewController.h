#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

namespace plat {
class Button;
class ImageView;
class Label;
} // namespace plat

// The base of full-screen pages that draw their own top bar (a blue strip
// with a back button and a centred title) instead of the navigation
// controller's, which they hide while they are on screen. Pages stay in
// portrait. Subclasses call viewDidLoad() first and then add their views.
class BaseViewController : public plat::ViewController {
    Q_OBJECT
public:
    // The portrait mask.
    static constexpr int PortraitOrientationMask = 2;

    BaseViewController();
    ~BaseViewController() override;

    // Also shows the title in the bar at once (once the view is loaded).
    void setTitle(const QString& title) override;

    // The back button's action: pops this page. Subclasses leave their own way.
    virtual void backBtnClicked();
    // Keyboard hooks for subclasses that observe the keyboard; they do nothing here.
    virtual void keyboardWillShow(const plat::Notification& notification) {}
    virtual void keyboardWillHide(const plat::Notification& notification) {}
    virtual void didReceiveMemoryWarning();

    int supportedInterfaceOrientations() const { return PortraitOrientationMask; }
    bool shouldAutorotate() const { return false; }
    bool shouldAutorotateToInterfaceOrientation(int) const { return true; }

    plat::ImageView* navigationBG = nullptr;
    plat::Button* backBtn = nullptr;
    // The bar's title label (mirrors title()).
    plat::Label* titleLabel = nullptr;
    // A slot for a right-hand bar button; the base screen never fills it.
    plat::Button* m_rightBtn = nullptr;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};
