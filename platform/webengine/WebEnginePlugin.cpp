// The browser engine behind plat::WebView, built as a plugin of its own that
// the web view loads on first use. It links Qt only (the platform library is
// linked into the executable, and a second copy here would have singletons
// of its own), so the policy of what may load stays in the web view; what is
// here is what only the engine can enforce.
#include "platform/webengine/WebEnginePlugin.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QObject>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

// The screen kit's category, so the engine's lines read like the web view's.
Q_LOGGING_CATEGORY(lcUi, "platform.ui")

using plat::WebEngineHost;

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

// The engine's page, asking the host whether a navigation may start.
class HostedPage : public QWebEnginePage {
public:
    HostedPage(WebEngineHost* host, QObject* parent) : QWebEnginePage(parent), host_(host)
    {
        // A new window (a link with a target, window.open) never opens: its
        // address goes to the host, which may load it in this page, as the
        // phone's web view does. The engine's new page is dropped unused, so
        // a script address given to window.open runs nowhere. Handing the
        // engine this page as the new one instead crashes it.
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            if (host_)
                host_->engineWantsNewWindow(request.requestedUrl());
        });
    }

    void forgetHost() { host_ = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        return !host_ || host_->engineShouldStart(url, navigation(type), isMainFrame);
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    // The engine's own dialogs are desktop message boxes that wait for an
    // answer in an event loop of their own, modal to the whole app: a page
    // raising them in a loop locks it. The host shows them its way and
    // answers at once; a page without a host (its view is going) gets the
    // answers nobody gave: not confirmed, no text, leave.
    void javaScriptAlert(const QUrl&, const QString& message) override
    {
        if (host_)
            host_->engineScriptDialog(WebEngineHost::ScriptDialog::Alert, message);
    }

    bool javaScriptConfirm(const QUrl&, const QString& message) override
    {
        // The engine asks whether to leave a page that wants to be asked
        // (before-unload) as a confirm of this one text of its own.
        const bool leaving =
            message
            == QCoreApplication::translate(
                "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
        if (!host_)
            return leaving;
        return host_->engineScriptDialog(
            leaving ? WebEngineHost::ScriptDialog::Leave : WebEngineHost::ScriptDialog::Confirm, message);
    }

    bool javaScriptPrompt(const QUrl&, const QString& message, const QString& defaultValue, QString* result) override
    {
        if (!host_ || !host_->engineScriptDialog(WebEngineHost::ScriptDialog::Prompt, message))
            return false;
        *result = defaultValue;
        return true;
    }

private:
    static WebEngineHost::Navigation navigation(NavigationType type)
    {
        switch (type) {
        case NavigationTypeLinkClicked:
            return WebEngineHost::Navigation::LinkClicked;
        case NavigationTypeFormSubmitted:
            return WebEngineHost::Navigation::FormSubmitted;
        case NavigationTypeBackForward:
            return WebEngineHost::Navigation::BackForward;
        case NavigationTypeReload:
            return WebEngineHost::Navigation::Reload;
        default:
            return WebEngineHost::Navigation::Other;
        }
    }

    WebEngineHost* host_;
};

// The engine's network error codes that tell the user something of their own.
enum NetError {
    kAborted = -3,
    kTimedOut = -7,
    kInternetDisconnected = -106,
    kNameNotResolved = -105,
    kConnectionTimedOut = -118,
};

WebEngineHost::Failure failureOf(const QWebEngineLoadingInfo& info)
{
    using Failure = WebEngineHost::Failure;
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus || info.errorCode() == kAborted)
        return Failure::Stopped;
    switch (info.errorCode()) {
    case kTimedOut:
    case kConnectionTimedOut:
        return Failure::TimedOut;
    case kInternetDisconnected:
        return Failure::Offline;
    case kNameNotResolved:
        return Failure::NoServer;
    default:
        break;
    }
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        return Failure::Unreachable;
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return Failure::NoServer;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return Failure::Insecure;
    case QWebEngineLoadingInfo::HttpErrorDomain:
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return Failure::BadReply;
    default:
        return Failure::Other;
    }
}

class EnginePage : public plat::WebEnginePage {
public:
    EnginePage(WebEngineHost* host, QWidget* parent) : host_(host)
    {
        view_ = new QWebEngineView(parent);
        view_->setVisible(true);
        page_ = new HostedPage(host, view_);
        // Pages come from servers and from addresses in received messages: a
        // page must never read the user's files, and local content (a file
        // that got onto the disk somehow, HTML the app shows itself) must not
        // reach out to the network. No plugins, no page icons (asking every
        // server for one is waste); an address of another scheme is never
        // handed to the desktop's programs.
        QWebEngineSettings* settings = page_->settings();
        settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        // A page that fails to load gets the view's own notice, in Chinese,
        // not the engine's English one; and pages scroll by touch on a
        // phone-sized view, without a desktop's scroll bars.
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        page_->setUrlRequestInterceptor(new LocalContentGuard(page_));
        // The service's pages are UTF-8 and do not all say so; the engine
        // would read such a page as Latin-1 and garble its Chinese.
        settings->setDefaultTextEncoding(QStringLiteral("utf-8"));
        view_->setPage(page_);
        // The page outlives nothing: it goes with its view, and this object
        // with the page.
        QObject::connect(page_, &QObject::destroyed, page_, [this] { delete this; });
        QObject::connect(page_, &QWebEnginePage::loadingChanged, page_, [this](const QWebEngineLoadingInfo& info) {
            if (!host_)
                return;
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                host_->engineDidStartLoad();
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                host_->engineDidFinishLoad();
                break;
            case QWebEngineLoadingInfo::LoadFailedStatus:
            case QWebEngineLoadingInfo::LoadStoppedStatus:
                host_->engineDidFailLoad(info.url(),
                                         info.errorString().isEmpty() ? QStringLiteral("stopped") : info.errorString(),
                                         failureOf(info));
                break;
            }
        });
    }

    QWidget* widget() override { return view_; }

    void forgetHost() override
    {
        // The engine reports the load it stops and answers the scripts still
        // running while it goes: nobody hears them.
        host_ = nullptr;
        page_->forgetHost();
    }

    void load(const plat::WebRequest& request) override
    {
        const bool post = request.method.compare("POST", Qt::CaseInsensitive) == 0;
        QWebEngineHttpRequest engineRequest(request.url,
                                            post ? QWebEngineHttpRequest::Post : QWebEngineHttpRequest::Get);
        if (post)
            engineRequest.setPostData(request.body);
        for (const auto& [name, value] : request.headers)
            engineRequest.setHeader(name, value);
        page_->load(engineRequest);
    }

    void setHtml(const QString& html, const QUrl& baseUrl) override { page_->setHtml(html, baseUrl); }
    void stop() override { page_->triggerAction(QWebEnginePage::Stop); }
    void reload() override { page_->triggerAction(QWebEnginePage::Reload); }
    void goBack() override { page_->triggerAction(QWebEnginePage::Back); }
    void goForward() override { page_->triggerAction(QWebEnginePage::Forward); }

    void unload() override
    {
        // The engine lets go of a page only while it is not shown. Shown
        // again, it starts the page anew in a fresh renderer, to be replaced
        // at once by whatever the caller loads next.
        const bool shown = page_->isVisible();
        page_->setVisible(false);
        page_->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
        page_->setVisible(shown);
    }
    bool canGoBack() const override { return page_->history()->canGoBack(); }
    bool canGoForward() const override { return page_->history()->canGoForward(); }
    QUrl url() const override { return page_->url(); }
    QString title() const override { return page_->title(); }

    void runJavaScript(const QString& script, std::function<void(const QVariant& result)> done) override
    {
        page_->runJavaScript(script, [done = std::move(done)](const QVariant& result) {
            if (done)
                done(result);
        });
    }

    QWidget* inputWidget() const override { return view_->focusProxy(); }

private:
    WebEngineHost* host_;
    QWebEngineView* view_ = nullptr;
    HostedPage* page_ = nullptr;
};

} // namespace

plat::WebEnginePage* WebEnginePlugin::createPage(plat::WebEngineHost* host, QWidget* parent)
{
    return new EnginePage(host, parent);
}
