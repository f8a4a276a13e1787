#include "newWebViewController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

#include <QUrl>

newWebViewController::newWebViewController() = default;

void newWebViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(subTitle_);
    const int top = navigationBG->frame().bottom() + 1;
    webView_ = new plat::WebView(QRect(0, top, view()->width(), view()->height() - top), view());
    webView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    webView_->loadRequest(QUrl(webUrl_));
}

void newWebViewController::backBtnClicked()
{
    if (presentingViewController()) {
        dismissViewControllerAnimated(true);
        return;
    }
    BaseViewController::backBtnClicked();
}
