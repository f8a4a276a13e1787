#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

namespace plat {
class Button;
class Label;
class View;
class WebView;
} // namespace plat

// One web page under the app's own coloured bar with a back button and a
// title. The opener sets `webUrl` and `subTitle`, then presents or pushes
// it; the address is read once, when the view loads. While it shows, the
// navigation bar of a stack holding it is hidden.
class newWebViewController : public plat::ViewController {
    Q_OBJECT
public:
    newWebViewController();

    QString webUrl;
    QString subTitle;

    plat::WebView* webView() const { return webView_; }
    plat::View* topBar() const { return topBar_; }
    plat::Button* backButton() const { return backButton_; }
    plat::Label* titleLabel() const { return titleLabel_; }

    // Dismissed when it (or a stack holding it) was presented, else popped.
    void onBack();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    plat::View* topBar_ = nullptr;
    plat::Button* backButton_ = nullptr;
    plat::Label* titleLabel_ = nullptr;
    plat::WebView* webView_ = nullptr;
};
