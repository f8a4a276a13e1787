/*
 * Fills the screen with a web view that requests urlStr as soon as the view loads, so urlStr has
 * to be set before then; a custom back button leaves the page.
 */
#include "DetailParentWebViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

#include <QUrl>

DetailParentWebViewController::DetailParentWebViewController() = default;

void DetailParentWebViewController::viewDidLoad()
{
    setTitle(QStringLiteral("信息详情"));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back.png")));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    webView = new plat::WebView(view()->rect(), view());
    // Lets the web view follow later size changes of the view, since its frame is set just once.
    webView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    plat::WebRequest request;
    request.url = QUrl(urlStr);
    request.method = "POST";
    webView->loadRequest(request);
}

void DetailParentWebViewController::onBack()
{
    // Outside a navigation controller the back button does nothing.
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
