#include "news/ServiceWebViewController.h"

#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

#include <QUrl>

ServiceWebViewController::ServiceWebViewController() = default;

void ServiceWebViewController::viewDidLoad()
{
    setTitle(titlenName);
    view()->setBackgroundColor(plat::Color::white());
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { backPage(); }));
    webView_ = new plat::WebView(view()->rect(), view());
    webView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    // An address the server gave that is no web address shows the view's own
    // failure text instead of a page.
    webView_->loadRequest(QUrl(webUrl));
}

void ServiceWebViewController::backPage()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
