/*
 * Shows one entry's web page under the entry's title. The static open creates the page, copies
 * address and title into it and only then hands it on for pushing, because viewDidLoad reads both
 * to set the title and start loading. The back button pops the page off its navigation stack.
 */
#include "news/ServiceWebViewController.h"

#include "app/screens/PushOrDelete.h"
#include "services/ServiceItem.h"

#include "platform/foundation/Url.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

ServiceWebViewController::ServiceWebViewController() = default;

void ServiceWebViewController::open(plat::ViewController* from, const ServiceItem& item)
{
    auto* page = new ServiceWebViewController();
    page->webUrl = item.msg_url;
    page->titlenName = item.msg_title;
    pushOrDelete(from, page);
}

void ServiceWebViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    setTitle(titlenName);
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));

    auto* back = new plat::Button(plat::Button::Type::Custom);
    back->setFrame(QRect(0, 0, 25, 25));
    back->setImage(plat::Image::named("title_btn_back"));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));

    webView_ = new plat::WebView(view()->rect(), view());
    // The web view takes the view's size at load time; the flexible mask lets it follow later
    // changes of that size.
    webView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    // A text that is no address loads nothing: the page stays blank.
    webView_->loadRequest(plat::URLWithString(webUrl));
}

void ServiceWebViewController::onBack()
{
    // Without a navigation controller there is nothing to pop, and the button does nothing.
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
