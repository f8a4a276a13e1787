#include "platform/ui/WebView.h"

#include "platform/ui/UiLog.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace plat {

namespace {

// Local content (a file: page) reaches nothing: no other file and no
// address on the network, not even by a picture, a form or a change of its
// own address, which would carry what it read to a server. No page at all
// loads a file.
class LocalContentGuard : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        // Inline content reaches nothing (it is how the app's own HTML comes).
        if (scheme == u"data")
            return;
        const bool fromLocal = info.initiator().scheme() == u"file" || info.firstPartyUrl().scheme() == u"file";
        if (scheme == u"file" || fromLocal) {
            qCWarning(lcUi).noquote() << "web view: blocked a request of local content for"
                                      << info.requestUrl().toString(QUrl::RemoveQuery);
            info.block(true);
        }
    }
};

} // namespace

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
        return !owner_ || owner_->shouldStart(url, navigationType(type), isMainFrame);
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
    // Pages come from servers and from addresses in received messages: a
    // page must never read the user's files, and local content (a file that
    // got onto the disk somehow, HTML the app shows itself) must not reach
    // out to the network. No plugins; an address of another scheme is never
    // handed to the desktop's programs.
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    page_->setUrlRequestInterceptor(new LocalContentGuard(page_));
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

bool WebView::isAllowedAddress(const QUrl& url, bool isMainFrame)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return true;
    // The HTML the app hands over itself arrives as such an address, and
    // frames inside a page use them for blank or inline content.
    const bool inline_ = scheme == u"data" || scheme == u"about";
    if (inline_ && !isMainFrame)
        return true;
    if (isMainFrame && htmlPending_ && (inline_ || url == requested_)) {
        htmlPending_ = false;
        return true;
    }
    return false;
}

bool WebView::shouldStart(const QUrl& url, WebViewDelegate::NavigationType type, bool isMainFrame)
{
    if (!isAllowedAddress(url, isMainFrame)) {
        qCWarning(lcUi).noquote() << "web view: refused to load" << url.toString(QUrl::RemoveQuery)
                                  << "(only web addresses are shown)";
        return false;
    }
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
    // Addresses come from servers and messages. One of another scheme would
    // not even reach the page's checks ("javascript:" runs in the page shown).
    const QString scheme = request.url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        qCWarning(lcUi).noquote() << "web view: refused to load" << request.url.toString(QUrl::RemoveQuery)
                                  << "(only web addresses are shown)";
        if (WebViewDelegate* d = delegate_.get())
            d->didFailLoadWithError(this, QStringLiteral("refused: not a web address"));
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
    htmlPending_ = true;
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
