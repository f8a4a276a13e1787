#include "inwebViewController.h"

#include "platform/foundation/Url.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/WebView.h"

inwebViewController::inwebViewController() = default;

void inwebViewController::loadView()
{
    auto* root = new plat::View(plat::screenBounds());
    root->setBackgroundColor(QColor(255, 255, 255));
    auto* web = new plat::WebView(root->rect(), root);
    web->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    setView(root);
    setInweb(web);
}

void inwebViewController::viewDidLoad()
{
    // The page is laid out for the phone's screen (568 points high, or the
    // older 480), kept within the screen's own area: below the navigation
    // bar here, so no part of the page hides past the bottom edge.
    if (inweb_) {
        const QRect screen(0, 0, 320, plat::screenBounds().height() == 568 ? 568 : 480);
        inweb_->setFrame(screen.intersected(view()->rect()));
    }
    setTitle(QStringLiteral("资讯"));
    if (inweb_ && !url.isEmpty())
        inweb_->loadRequest(plat::URLWithString(url));
    plat::ViewController::viewDidLoad();

    auto* back = new plat::Button(plat::Button::Type::Custom);
    back->setFrame(QRect(0, 0, 25, 25));
    back->setImage(plat::Image::named("title_btn_back"));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
}

void inwebViewController::onBack()
{
    dismissViewControllerAnimated(true);
}
