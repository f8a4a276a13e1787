/*
 * Shows a web app's page under the platform bar and decides how it is left. `viewDidLoad` builds
 * the bar, gets the web view from `currentWebView` and starts one load; the address, token and
 * name are read only there, so later changes to them have no effect. Both bar buttons end in
 * `leave`, the back button only once the page's own history is used up.
 */
#include "news/WebViewController.h"

#include "platform/foundation/Url.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

WebViewController::WebViewController() = default;

WebViewController::WebViewController(const QString& actionUrl) : actionUrl(actionUrl) {}

WebViewController::~WebViewController()
{
    // The web view is a child of the page's view and may still exist here; without this it could
    // call a delegate that is being destroyed.
    if (currentWebView_)
        currentWebView_->setDelegate(nullptr);
}

plat::WebView* WebViewController::currentWebView()
{
    if (!currentWebView_) {
        currentWebView_ = new plat::WebView(view()->rect(), view());
        // The frame is taken from the view only once; the mask makes the web view follow later
        // size changes.
        currentWebView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
        currentWebView_->setDelegate(this);
        currentWebView_->show();
    }
    return currentWebView_;
}

// For example, "a+b~" becomes "appToken=a%2Bb%7E". An unescaped "+" would be read as a space in a
// form body.
QByteArray WebViewController::tokenBody(const QString& token)
{
    // "~" is escaped too: some servers read it apart.
    return QByteArrayLiteral("appToken=") + QUrl::toPercentEncoding(token, QByteArray(), QByteArrayLiteral("~"));
}

void WebViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    setTitle(appName);

    auto* back = new plat::Button(plat::Button::Type::Custom);
    back->setFrame(QRect(0, 0, 25, 25));
    back->setImage(plat::Image::named("title_btn_back"));
    back->addTarget([this] { onBack(); });
    backButton_ = back;
    auto* line = new plat::View(QRect(0, 0, 1, 30));
    line->setBackgroundColor(plat::Color::white());
    auto* close = new plat::Button(plat::Button::Type::Custom);
    close->setFrame(QRect(0, 0, 30, 30));
    close->setTitle(QStringLiteral("关闭"));
    close->titleLabel()->setFont(plat::Font::systemFont(14));
    close->addTarget([this] { offBtnClick(); });
    closeButton_ = close;
    navigationItem()->setLeftBarButtonItems(
        {new plat::BarButtonItem(back), new plat::BarButtonItem(line), new plat::BarButtonItem(close)});

    view()->setBackgroundColor(plat::Color::white());
    plat::WebView* web = currentWebView();
    const QUrl address = plat::URLWithString(actionUrl);
    if (!appToken.isEmpty()) {
        plat::WebRequest request;
        request.url = address;
        request.method = "POST";
        request.body = tokenBody(appToken);
        // Tells the server that the body holds form fields, matching what `tokenBody` builds.
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        web->loadRequest(request);
    } else {
        web->loadRequest(address);
    }
}

void WebViewController::onBack()
{
    if (currentWebView_ && currentWebView_->canGoBack())
        currentWebView_->goBack();
    else
        leave();
}

void WebViewController::offBtnClick()
{
    leave();
}

// Goes back one screen; outside a navigation controller it does nothing.
void WebViewController::leave()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
