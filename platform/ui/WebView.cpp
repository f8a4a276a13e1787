#include "platform/ui/WebView.h"

#include "platform/ui/UiLog.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace plat {

// The engine's page, asking the web view's delegate whether a navigation may
// start. Pages that a link wants to open in a new window load here instead,
// as the phone's web view does.
class WebViewPage : public QWebEnginePage {
public:
    WebViewPage(WebView* owner, QObject* parent) : QWebEnginePage(parent), owner_(owner) {}

    void forgetOwner() { owner_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return !owner_ || owner_->shouldStart(url, navigationType(type));
    }

    QWebEnginePage* createWindow(WebWindowType) override { return this; }

private:
    static WebViewDelegate::NavigationType navigationType(NavigationType type)
    {
        switch (type) {
        case NavigationTypeLinkClicked:
            return WebViewDelegate::NavigationType::LinkClicked;
        case NavigationTypeFormSubmitted:
            return WebViewDelegate::NavigationType::FormSubmitted;
        case NavigationTypeBackForward:
            return WebViewDelegate::NavigationType::BackForward;
        case NavigationTypeReload:
            return WebViewDelegate::NavigationType::Reload;
        default:
            return WebViewDelegate::NavigationType::Other;
        }
    }

    WebView* owner_;
};

WebView::WebView(QWidget* parent) : View(parent)
{
    engine_ = new QWebEngineView(this);
    engine_->setVisible(true);
    page_ = new WebViewPage(this, engine_);
    // The app shows no page icons: asking every server for one is waste.
    page_->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // The service's pages are UTF-8 and do not all say so; the engine would
    // read such a page as Latin-1 and garble its Chinese.
    page_->settings()->setDefaultTextEncoding(QStringLiteral("utf-8"));
    engine_->setPage(page_);
    engine_->setGeometry(rect());
    connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        WebViewDelegate* d = delegate_.get();
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            loading_ = true;
            if (d)
                d->webViewDidStartLoad(this);
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            loading_ = false;
            if (d)
                d->webViewDidFinishLoad(this);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus: {
            loading_ = false;
            const QString error = info.errorString().isEmpty() ? QStringLiteral("stopped") : info.errorString();
            qCInfo(lcUi) << "web view: load failed" << info.url().toString() << error;
            if (d)
                d->didFailLoadWithError(this, error);
            break;
        }
        }
    });
}

WebView::WebView(const QRect& frame, QWidget* parent) : WebView(parent)
{
    setFrame(frame);
}

WebView::~WebView()
{
    // The engine reports the load it stops and answers the scripts still
    // running while it goes: nobody hears them.
    *alive_ = false;
    page_->disconnect(this);
    page_->forgetOwner();
}

void WebView::layoutSubviews()
{
    engine_->setGeometry(rect());
}

bool WebView::shouldStart(const QUrl& url, WebViewDelegate::NavigationType type)
{
    WebViewDelegate* d = delegate_.get();
    return !d || d->shouldStartLoadWithRequest(this, url, type);
}

void WebView::loadRequest(const QUrl& url)
{
    WebRequest request;
    request.url = url;
    loadRequest(request);
}

void WebView::loadRequest(const WebRequest& request)
{
    if (request.url.isEmpty() || !request.url.isValid()) {
        qCWarning(lcUi) << "web view: no address to load" << request.url.toString();
        return;
    }
    const bool post = request.method.compare("POST", Qt::CaseInsensitive) == 0;
    QWebEngineHttpRequest engineRequest(request.url, post ? QWebEngineHttpRequest::Post : QWebEngineHttpRequest::Get);
    if (post)
        engineRequest.setPostData(request.body);
    for (const auto& [name, value] : request.headers)
        engineRequest.setHeader(name, value);
    requested_ = request.url;
    page_->load(engineRequest);
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl)
{
    requested_ = baseUrl;
    page_->setHtml(html, baseUrl);
}

void WebView::stopLoading()
{
    page_->triggerAction(QWebEnginePage::Stop);
}

void WebView::reload()
{
    page_->triggerAction(QWebEnginePage::Reload);
}

bool WebView::canGoBack() const
{
    return page_->history()->canGoBack();
}

bool WebView::canGoForward() const
{
    return page_->history()->canGoForward();
}

void WebView::goBack()
{
    page_->triggerAction(QWebEnginePage::Back);
}

void WebView::goForward()
{
    page_->triggerAction(QWebEnginePage::Forward);
}

QUrl WebView::url() const
{
    const QUrl shown = page_->url();
    return shown.isEmpty() ? requested_ : shown;
}

QString WebView::pageTitle() const
{
    return page_->title();
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant& result)> done)
{
    page_->runJavaScript(script, [alive = alive_, done = std::move(done)](const QVariant& result) {
        if (*alive && done)
            done(result);
    });
}

bool WebView::tapAt(const QPoint& point)
{
    // The engine takes input through the widget it draws the page in, which
    // exists once a page has been shown.
    QWidget* input = engine_->focusProxy();
    if (!input || !rect().contains(point) || !isReachableByTouch(this))
        return false;
    const QPointF local = input->mapFrom(this, QPointF(point));
    const QPointF global = input->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &release);
    return true;
}

} // namespace plat
