#pragma once

#include "platform/ui/ViewController.h"

#include <QString>

namespace plat {
class WebView;
}

// A message's web page under the title "信息详情": it loads its address
// when the view loads; the back button pops it.
class DetailParentWebViewController : public plat::ViewController {
    Q_OBJECT
public:
    DetailParentWebViewController();

    plat::WebView* webView = nullptr;
    QString urlStr;

    void onBack();

protected:
    void viewDidLoad() override;
};
