/*
 * Shows a web page under a bar of its own, made of plain views in viewDidLoad. Because that bar
 * stands in for the navigation bar, the appear and disappear methods hide and restore the latter
 * as a pair. Back works for a presented page as well as for a pushed one.
 */
#include "newWebViewController.h"

#include "platform/foundation/Url.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

newWebViewController::newWebViewController() = default;

void newWebViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    const int width = view()->width();

    topBar_ = new plat::View(QRect(0, 0, width, 64), view());
    topBar_->setBackgroundColor(plat::Color::rgb(96, 205, 246));
    topBar_->setUserInteractionEnabled(true);

    backButton_ = new plat::Button(QRect(12, 22, 40, 40), topBar_);
    backButton_->setImage(plat::Image::named("title_btn_back"));
    backButton_->addTarget([this] { onBack(); });

    titleLabel_ = new plat::Label(QRect(50, 35, width - 100, 20), topBar_);
    titleLabel_->setTextColor(plat::Color::white());
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
    // The title is read only here, so a subTitle set after the view has loaded doesn't reach the
    // bar.
    titleLabel_->setText(subTitle);

    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));

    // The page starts under the 64-point bar: a view of 320 x 568 leaves it 320 x 504.
    webView_ = new plat::WebView(QRect(0, 64, width, view()->height() - 64), view());
    webView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    // A text that is no address loads nothing: the page stays blank.
    webView_->loadRequest(plat::URLWithString(webUrl));
}

void newWebViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true, false);
}

void newWebViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    // The navigation bar belongs to the whole stack, so it is shown again for the screen that
    // comes next.
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

void newWebViewController::onBack()
{
    // Presentation is tested first: a page inside a presented stack closes that stack rather than
    // going back one level.
    if (presentingViewController())
        dismissViewControllerAnimated(true);
    else if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}
