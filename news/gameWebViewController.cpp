/*
 * Shows one fixed page of the terminal server in a web view filling the screen's view, and pops
 * itself off the navigation stack on back.
 */
#include "news/gameWebViewController.h"

#include "app/base/ServerConstants.h"

#include "platform/foundation/Url.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

gameWebViewController::gameWebViewController() = default;

void gameWebViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    setTitle(QStringLiteral("益智游戏"));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));

    auto* back = new plat::Button(plat::Button::Type::Custom);
    back->setFrame(QRect(0, 0, 25, 25));
    back->setImage(plat::Image::named("title_btn_back"));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));

    webView_ = new plat::WebView(view()->rect(), view());
    webView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    // The base address and the path are joined as they stand, the slash between them coming from
    // the path. The result is loaded once, when the view loads.
    webView_->loadRequest(
        plat::URLWithString(ServerConstants::terminalBaseURL() + QStringLiteral("/classSpace/game/index.jsp")));
}

void gameWebViewController::onBack()
{
    // Outside a navigation stack there is nothing to pop, and the tap does nothing.
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
