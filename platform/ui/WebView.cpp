#include "platform/ui/WebView.h"

#include "platform/ui/UiLog.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>

namespace plat {

namespace {

constexpr qint64 kMaxPageBytes = 8 * 1024 * 1024;

} // namespace

WebView::WebView(QWidget* parent) : View(parent)
{
    browser_ = new QTextBrowser(this);
    browser_->setOpenLinks(false);
    browser_->setFrameShape(QFrame::NoFrame);
    browser_->setGeometry(rect());
    connect(browser_, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { loadRequest(url_.resolved(link)); });
}

WebView::WebView(const QRect& frame, QWidget* parent) : WebView(parent)
{
    setFrame(frame);
}

WebView::~WebView()
{
    stopLoading();
}

void WebView::layoutSubviews()
{
    browser_->setGeometry(rect());
}

void WebView::loadRequest(const QUrl& url)
{
    if (auto* d = delegate_.get(); d && !d->shouldStartLoadWithRequest(this, url))
        return;
    stopLoading();
    url_ = url;
    if (!url.isValid() || !(url.isLocalFile() || url.scheme() == "http" || url.scheme() == "https")) {
        qCWarning(lcUi) << "web view: cannot load" << url.toString();
        browser_->setPlainText(QStringLiteral("无法打开网页"));
        if (auto* d = delegate_.get())
            d->didFailLoadWithError(this, QStringLiteral("unsupported address"));
        return;
    }
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPageBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    if (auto* d = delegate_.get())
        d->webViewDidStartLoad(this);
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl)
{
    stopLoading();
    url_ = baseUrl;
    browser_->document()->setMetaInformation(QTextDocument::DocumentUrl, baseUrl.toString());
    browser_->setHtml(html);
    if (auto* d = delegate_.get())
        d->webViewDidFinishLoad(this);
}

void WebView::stopLoading()
{
    if (QNetworkReply* reply = reply_.data()) {
        reply_.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void WebView::reload()
{
    if (url_.isValid())
        loadRequest(url_);
}

void WebView::finished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != reply_)
        return;
    reply_.clear();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        const QString error =
            reply->error() != QNetworkReply::NoError ? reply->errorString() : QStringLiteral("HTTP %1").arg(status);
        qCInfo(lcUi) << "web view: load failed" << url_.toString() << error;
        browser_->setPlainText(QStringLiteral("无法打开网页"));
        if (auto* d = delegate_.get())
            d->didFailLoadWithError(this, error);
        return;
    }
    url_ = reply->url();
    showPage(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString(), url_);
    if (auto* d = delegate_.get())
        d->webViewDidFinishLoad(this);
}

void WebView::showPage(const QByteArray& body, const QString& contentType, const QUrl& base)
{
    const QString type = contentType.toLower();
    const bool html =
        type.contains("html") || (type.isEmpty() && Qt::mightBeRichText(QString::fromUtf8(body.left(512))));
    QString text;
    if (const int at = type.indexOf("charset="); at >= 0) {
        QStringDecoder named(type.mid(at + 8).section(';', 0, 0).trimmed().toLatin1().constData());
        if (named.isValid())
            text = named.decode(body);
    }
    if (text.isNull())
        text = QString::fromUtf8(body);
    browser_->document()->setMetaInformation(QTextDocument::DocumentUrl, base.toString());
    if (html)
        browser_->setHtml(text);
    else
        browser_->setPlainText(text);
}

QString WebView::pageTitle() const
{
    return browser_->documentTitle();
}

QString WebView::pageText() const
{
    return browser_->toPlainText();
}

} // namespace plat
