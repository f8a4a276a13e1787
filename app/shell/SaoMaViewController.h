#pragma once

#include "platform/ui/ViewController.h"

namespace plat {
class WebView;
}

// The download page: the content server's page with the code to scan for
// installing the application, in a web view over the whole screen.
class SaoMaViewController : public plat::ViewController {
    Q_OBJECT
public:
    SaoMaViewController();

    plat::WebView* webView() const { return webView_; }

protected:
    void viewDidLoad() override;

private:
    plat::WebView* webView_ = nullptr;
};
