#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

namespace plat {

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(WebView* webView, const QUrl& url) { return true; }
    virtual void webViewDidStartLoad(WebView* webView) {}
    virtual void webViewDidFinishLoad(WebView* webView) {}
    virtual void didFailLoadWithError(WebView* webView, const QString& error) {}
};

// Shows a web page. It fetches the address itself (http, https, file) and
// shows HTML as rich text with its links, other text as it is; it runs no
// scripts. A tapped link loads in the same view. A new load cancels the one
// under way. A page that fails to load shows a short message instead.
class WebView : public View {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);
    explicit WebView(const QRect& frame, QWidget* parent = nullptr);
    ~WebView() override;

    void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
    void loadRequest(const QUrl& url);
    void loadHTMLString(const QString& html, const QUrl& baseUrl = {});
    void stopLoading();
    void reload();

    QUrl url() const { return url_; }
    bool isLoading() const { return !reply_.isNull(); }
    // The <title> of the page shown, and its text as a reader sees it.
    QString pageTitle() const;
    QString pageText() const;

protected:
    void layoutSubviews() override;

private:
    void finished(QNetworkReply* reply);
    void showPage(const QByteArray& body, const QString& contentType, const QUrl& base);

    WeakDelegate<WebViewDelegate> delegate_;
    QTextBrowser* browser_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    QUrl url_;
};

} // namespace plat
