#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

namespace plat {
class WebView;
}

// A web page of the content server under its own title: the caller sets the
// address and the title, then pushes the screen; its back button pops it.
class ServiceWebViewController : public plat::ViewController {
    Q_OBJECT
public:
    ServiceWebViewController();

    QString webUrl;
    QString titlenName;

    plat::WebView* webView() const { return webView_; }
    void backPage();

protected:
    void viewDidLoad() override;

private:
    plat::WebView* webView_ = nullptr;
};
