#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"
#include "platform/ui/WebEngine.h"

#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

namespace plat {

class AlertView;
class Label;
class WebErrorView;
class WebScriptDialogs;
class WebView;

class WebViewDelegate {
public:
    // Why the web view is about to load a page.
    enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, Other };

    virtual ~WebViewDelegate() = default;
    // Asked before a page or a frame loads; answering false keeps the web
    // view as it is (a load the app itself asks for is asked about too).
    // Every load that starts ends once, in a finish or a failure; one that
    // was refused ends as a failure.
    virtual bool shouldStartLoadWithRequest(WebView* webView, const QUrl& url, NavigationType type) { return true; }
    virtual void webViewDidStartLoad(WebView* webView) {}
    virtual void webViewDidFinishLoad(WebView* webView) {}
    // A load that failed or was stopped. For a page that did not load, the
    // web view itself shows a notice in Chinese with a "重试" button in its
    // place (the delegate need not say it again); a stopped or refused one
    // leaves what was shown.
    virtual void didFailLoadWithError(WebView* webView, const QString& error) {}
};

// Shows web pages with a real browser engine (Qt WebEngine): scripts, styles,
// forms and a history of its own. Links tapped inside load in the same view;
// so does the address of a new window a page opens (a link with a target,
// window.open), checked as any other load; a new window of another address
// (a script, a blank page) is refused, and no page ever opens a second view.
// Only web addresses (http, https) load; any other (a file, a scheme of
// another program) is refused with a log line and ends as a failed load,
// before the delegate is asked. HTML the app hands over may not read files
// nor reach the network.
// The engine is a plugin loaded with the first web view of the process (so a
// process that shows no page never maps it); it keeps nothing on disk (an
// off-the-record profile). Where the engine cannot be loaded, the web view
// says so in its place and every load fails with that reason.
// A page's script dialogs (alert, confirm, prompt) show over the page in the
// app's alert style, never blocking the screen around it; the script does not
// wait for them, so a question counts as declined. A page that raises them
// faster than they are read raises no more until the next page the app or the
// user loads. A page is always left when the user goes, whatever it asks.
class WebView : public View, private WebEngineHost {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);
    explicit WebView(const QRect& frame, QWidget* parent = nullptr);
    ~WebView() override;

    void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
    WebViewDelegate* delegate() const { return delegate_.get(); }

    // An empty or invalid address loads nothing (the view stays as it is);
    // one that is not http or https is refused: the delegate hears of a
    // failure at once and the view stays as it is.
    void loadRequest(const QUrl& url);
    void loadRequest(const WebRequest& request);
    void loadHTMLString(const QString& html, const QUrl& baseUrl = {});
    void stopLoading();
    void reload();

    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();

    // The address of the page shown (or being loaded).
    QUrl url() const;
    bool isLoading() const { return loading_; }
    // The page's <title> (as its scripts left it); without one, the engine
    // answers the page's address.
    QString pageTitle() const;

    // Runs a script in the page; its result (a number, text, list or map)
    // arrives on the main thread, unless the web view is gone by then.
    void evaluateJavaScript(const QString& script, std::function<void(const QVariant& result)> done = {});

    // Test hook: a finger's tap at `point` (in the view's coordinates), given
    // to the engine as a press and a release; false when no page is on screen
    // to take it or something covers the view.
    bool tapAt(const QPoint& point);
    // Test hook: the page's dialog shown over it, if any.
    AlertView* scriptDialog() const;

protected:
    void layoutSubviews() override;

private:
    bool engineShouldStart(const QUrl& url, Navigation type, bool isMainFrame) override;
    void engineDidStartLoad() override;
    void engineDidFinishLoad() override;
    void engineDidFailLoad(const QUrl& url, const QString& error, Failure failure) override;
    void engineWantsNewWindow(const QUrl& url) override;
    bool engineScriptDialog(ScriptDialog kind, const QString& message) override;
    // A load the page asked for.
    void startLoad(const WebRequest& request);
    // The app or the user leaves the page shown (another page, back,
    // forward, reload): its dialogs go, and so does a page stuck raising them.
    void leavePage();
    bool isAllowedAddress(const QUrl& url, bool isMainFrame);
    void failWithoutEngine();
    void showError(const QUrl& url, Failure failure);
    void hideError();

    WeakDelegate<WebViewDelegate> delegate_;
    // The engine's page, or null where the engine could not be loaded (then
    // the notice says so).
    WebEnginePage* engine_ = nullptr;
    Label* notice_ = nullptr;
    // Over the page while the last page did not load; made on first need.
    WebErrorView* errorView_ = nullptr;
    std::unique_ptr<WebScriptDialogs> dialogs_;
    // The last request the app made (a form's POST is sent again as such on
    // "重试") and the page that did not load.
    WebRequest lastRequest_;
    QUrl failed_;
    QUrl requested_;
    bool loading_ = false;
    bool htmlPending_ = false; // loadHTMLString's own load has not started yet
    bool stoppedPage_ = false; // a page stuck raising dialogs was stopped; none loaded since
    // Cleared when the web view starts to go, before its page does.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace plat
