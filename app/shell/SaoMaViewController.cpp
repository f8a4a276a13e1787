/*
 * Shows the download page in a web view that fills the screen, with a back button that pops the
 * screen off its navigation stack.
 */
#include "app/shell/SaoMaViewController.h"

#include "app/base/ServerConstants.h"
#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

#include <QUrl>

SaoMaViewController::SaoMaViewController() = default;

void SaoMaViewController::viewDidLoad()
{
    setTitle(QStringLiteral("扫码下载"));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        // Outside a navigation stack there is nothing to pop, and the button does nothing.
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
    webView_ = new plat::WebView(view()->rect(), view());
    // The frame is computed once, so the mask keeps it filling the page after a resize.
    webView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    webView_->loadRequest(QUrl(ServerConstants::downloadPageURL()));
}
