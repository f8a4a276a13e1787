#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

struct ServiceItem;

namespace plat {
class WebView;
}

// A notice's web page under the navigation bar, titled with the notice's
// title: the opener sets `webUrl` and `titlenName`, then pushes it; its back
// button pops it. The address is read once, when the view loads.
class ServiceWebViewController : public plat::ViewController {
    Q_OBJECT
public:
    ServiceWebViewController();

    // Pushes the page of a notice list's row on `from`'s stack.
    static void open(plat::ViewController* from, const ServiceItem& item);

    QString webUrl;
    QString titlenName;

    plat::WebView* webView() const { return webView_; }
    void onBack();

protected:
    void viewDidLoad() override;

private:
    plat::WebView* webView_ = nullptr;
};
