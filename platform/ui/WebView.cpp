#include "platform/ui/WebView.h"

#include "platform/foundation/PluginLoader.h"
#include "platform/foundation/Url.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UiLog.h"
#include "platform/ui/WebErrorView.h"
#include "platform/ui/WebScriptDialogs.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTimer>

#include <utility>

// Qt GUI's hooks for the OpenGL context every other context shares with.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace plat {

namespace {

// What a web view shows, and its delegate hears, where there is no engine.
const QString kNoEngineNotice = QStringLiteral("无法显示网页：未能载入网页引擎");

// The engine plugin, loaded once per process by the first web view.
// VARI_ZIDU_WEB_ENGINE names another plugin file than the one built with
// the app.
WebEngineFactory* engineFactory()
{
    static WebEngineFactory* const factory = [] {
        // The engine draws through a context shared with Qt's, which Qt makes
        // at start when asked to; the engine asks when it is linked. Loaded
        // later, it finds the context made here (where no OpenGL can be made,
        // as on the offscreen platform, it draws in software).
        if (!qt_gl_global_share_context()) {
            auto* shared = new QOpenGLContext(QCoreApplication::instance());
            shared->create();
            qt_gl_set_global_share_context(shared);
        }
        return loadPlugin<WebEngineFactory>(QStringLiteral("the web view's engine"), "VARI_ZIDU_WEB_ENGINE",
                                            QStringLiteral(VZ_WEB_ENGINE_PLUGIN));
    }();
    return factory;
}

// Why a page did not load, as the user is told under "网页无法打开".
QString reasonOf(WebEngineHost::Failure failure)
{
    switch (failure) {
    case WebEngineHost::Failure::Offline:
        return QStringLiteral("网络未连接，请检查网络设置");
    case WebEngineHost::Failure::NoServer:
        return QStringLiteral("找不到网站的服务器");
    case WebEngineHost::Failure::Unreachable:
        return QStringLiteral("无法连接到服务器");
    case WebEngineHost::Failure::TimedOut:
        return QStringLiteral("连接服务器超时");
    case WebEngineHost::Failure::BadReply:
        return QStringLiteral("服务器出错，未能返回网页");
    case WebEngineHost::Failure::Insecure:
        return QStringLiteral("网站的安全证书有问题");
    case WebEngineHost::Failure::Stopped:
    case WebEngineHost::Failure::Other:
        break;
    }
    return QStringLiteral("网页载入出错");
}

WebViewDelegate::NavigationType navigationType(WebEngineHost::Navigation type)
{
    switch (type) {
    case WebEngineHost::Navigation::LinkClicked:
        return WebViewDelegate::NavigationType::LinkClicked;
    case WebEngineHost::Navigation::FormSubmitted:
        return WebViewDelegate::NavigationType::FormSubmitted;
    case WebEngineHost::Navigation::BackForward:
        return WebViewDelegate::NavigationType::BackForward;
    case WebEngineHost::Navigation::Reload:
        return WebViewDelegate::NavigationType::Reload;
    case WebEngineHost::Navigation::Other:
        break;
    }
    return WebViewDelegate::NavigationType::Other;
}

} // namespace

WebView::WebView(QWidget* parent) : View(parent), dialogs_(std::make_unique<WebScriptDialogs>(this))
{
    if (WebEngineFactory* factory = engineFactory()) {
        engine_ = factory->createPage(this, this);
        engine_->widget()->setGeometry(rect());
        return;
    }
    notice_ = new Label(rect(), this);
    notice_->setText(kNoEngineNotice);
    notice_->setTextAlignment(Qt::AlignCenter);
    notice_->setNumberOfLines(0);
    notice_->setTextColor(QColor(0x88, 0x88, 0x88));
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
    if (engine_)
        engine_->forgetHost();
}

void WebView::layoutSubviews()
{
    if (engine_)
        engine_->widget()->setGeometry(rect());
    if (notice_)
        notice_->setFrame(rect().adjusted(16, 0, -16, 0));
    if (errorView_)
        errorView_->setFrame(rect());
    dialogs_->layout();
}

void WebView::engineDidStartLoad()
{
    loading_ = true;
    // The page after a stopped one may raise dialogs.
    if (std::exchange(stoppedPage_, false))
        dialogs_->clear();
    if (WebViewDelegate* d = delegate_.get())
        d->webViewDidStartLoad(this);
}

void WebView::engineDidFinishLoad()
{
    loading_ = false;
    hideError();
    if (WebViewDelegate* d = delegate_.get())
        d->webViewDidFinishLoad(this);
}

void WebView::engineDidFailLoad(const QUrl& url, const QString& error, Failure failure)
{
    loading_ = false;
    qCInfo(lcUi) << "web view: load failed" << url.toString() << error;
    if (failure != Failure::Stopped)
        showError(url, failure);
    if (WebViewDelegate* d = delegate_.get())
        d->didFailLoadWithError(this, error);
}

void WebView::engineWantsNewWindow(const QUrl& url)
{
    // No second view: the new window's page loads here, asked about as any
    // other load. Another address (a script, which would run in the page
    // shown; a blank page for the opener to fill) is refused and the page
    // stays as it is.
    if (!isWebAddress(url)) {
        qCWarning(lcUi).noquote() << "web view: refused a new window of" << (url.isEmpty() ? "no" : url.scheme())
                                  << "address";
        return;
    }
    WebRequest request;
    request.url = url;
    startLoad(request);
}

bool WebView::engineScriptDialog(ScriptDialog kind, const QString& message)
{
    // The user's own way off a page (back, a link, another page) is never
    // held up by the page.
    if (kind == ScriptDialog::Leave) {
        qCInfo(lcUi) << "web view: left a page that asked to be kept";
        return true;
    }
    dialogs_->raise(message);
    // Nobody has answered yet: a question is taken as declined (not
    // confirmed, no text), as from a user who said no.
    return false;
}

void WebView::leavePage()
{
    // A page raising dialogs may be raising them in a loop that never ends,
    // which would hold up the next page: it is stopped first, and what it
    // raised on its way out is not shown.
    const bool stuck = engine_ && dialogs_->inUse();
    dialogs_->clear();
    if (stuck) {
        engine_->unload();
        dialogs_->refuse();
        stoppedPage_ = true;
    }
}

AlertView* WebView::scriptDialog() const
{
    return dialogs_->shown();
}

void WebView::showError(const QUrl& url, Failure failure)
{
    failed_ = url;
    if (!errorView_) {
        errorView_ = new WebErrorView(this);
        errorView_->setRetryHandler([this] {
            // The app's own request again (with its form), else the page
            // that a link or a script led to.
            if (lastRequest_.url == failed_)
                return loadRequest(lastRequest_);
            loadRequest(failed_);
        });
    }
    errorView_->setReason(reasonOf(failure));
    errorView_->setFrame(rect());
    errorView_->raise();
    errorView_->show();
}

void WebView::hideError()
{
    if (errorView_)
        errorView_->hide();
}

void WebView::failWithoutEngine()
{
    qCWarning(lcUi) << "web view: nothing loads without the web engine";
    if (WebViewDelegate* d = delegate_.get())
        d->didFailLoadWithError(this, kNoEngineNotice);
}

bool WebView::isAllowedAddress(const QUrl& url, bool isMainFrame)
{
    if (isWebAddress(url))
        return true;
    const QString scheme = url.scheme().toLower();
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

bool WebView::engineShouldStart(const QUrl& url, Navigation type, bool isMainFrame)
{
    if (!isAllowedAddress(url, isMainFrame)) {
        qCWarning(lcUi).noquote() << "web view: refused to load" << url.toString(QUrl::RemoveQuery)
                                  << "(only web addresses are shown)";
        return false;
    }
    WebViewDelegate* d = delegate_.get();
    return !d || d->shouldStartLoadWithRequest(this, url, navigationType(type));
}

void WebView::loadRequest(const QUrl& url)
{
    WebRequest request;
    request.url = url;
    loadRequest(request);
}

void WebView::loadRequest(const WebRequest& request)
{
    leavePage();
    startLoad(request);
}

void WebView::startLoad(const WebRequest& request)
{
    if (request.url.isEmpty() || !request.url.isValid()) {
        qCWarning(lcUi) << "web view: no address to load" << request.url.toString();
        return;
    }
    // Addresses come from servers and messages. One of another scheme would
    // not even reach the page's checks ("javascript:" runs in the page shown).
    if (!isWebAddress(request.url)) {
        qCWarning(lcUi).noquote() << "web view: refused to load" << request.url.toString(QUrl::RemoveQuery)
                                  << "(only web addresses are shown)";
        if (WebViewDelegate* d = delegate_.get())
            d->didFailLoadWithError(this, QStringLiteral("refused: not a web address"));
        return;
    }
    requested_ = request.url;
    lastRequest_ = request;
    if (!engine_)
        return failWithoutEngine();
    hideError();
    engine_->load(request);
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl)
{
    requested_ = baseUrl;
    leavePage();
    if (!engine_)
        return failWithoutEngine();
    hideError();
    htmlPending_ = true;
    engine_->setHtml(html, baseUrl);
}

void WebView::stopLoading()
{
    if (engine_)
        engine_->stop();
}

void WebView::reload()
{
    leavePage();
    if (engine_)
        engine_->reload();
}

bool WebView::canGoBack() const
{
    return engine_ && engine_->canGoBack();
}

bool WebView::canGoForward() const
{
    return engine_ && engine_->canGoForward();
}

void WebView::goBack()
{
    leavePage();
    if (engine_)
        engine_->goBack();
}

void WebView::goForward()
{
    leavePage();
    if (engine_)
        engine_->goForward();
}

QUrl WebView::url() const
{
    const QUrl shown = engine_ ? engine_->url() : QUrl();
    return shown.isEmpty() ? requested_ : shown;
}

QString WebView::pageTitle() const
{
    return engine_ ? engine_->title() : QString();
}

void WebView::evaluateJavaScript(const QString& script, std::function<void(const QVariant& result)> done)
{
    auto answer = [alive = alive_, done = std::move(done)](const QVariant& result) {
        if (*alive && done)
            done(result);
    };
    if (engine_)
        return engine_->runJavaScript(script, std::move(answer));
    // No page runs it: the answer is no value, as from a page, later.
    QTimer::singleShot(0, this, [answer = std::move(answer)] { answer(QVariant()); });
}

bool WebView::tapAt(const QPoint& point)
{
    // The engine takes input through the widget it draws the page in, which
    // exists once a page has been shown.
    QWidget* input = engine_ ? engine_->inputWidget() : nullptr;
    if (!input || !rect().contains(point) || !isReachableByTouch(this) || (errorView_ && errorView_->isVisible())
        || dialogs_->shown())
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
