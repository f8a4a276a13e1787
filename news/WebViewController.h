#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <QPointer>
#include <QString>

// The page of a web app of the app centre, under the platform bar: the
// app's name as title, and at the left a back button and "关闭". Back walks
// the page's own history first and leaves the page when there is none; 关闭
// leaves at once. Its opener sets `appName` and `actionUrl` before it is
// shown; with `appToken` set the address is posted the token, otherwise it
// is fetched. A page without an address (or with a text that is none) stays
// empty and reports nothing.
class WebViewController : public plat::ViewController, public plat::WebViewDelegate {
    Q_OBJECT
public:
    WebViewController();
    // With the address to load.
    explicit WebViewController(const QString& actionUrl);
    ~WebViewController() override;

    // The web view, made and added to the page's view on first use.
    plat::WebView* currentWebView();

    QString actionUrl;
    QString appToken;
    QString appName;
    // Kept for callers; the page shows neither.
    QString titleText;
    plat::Button* ruleBtn = nullptr;

    plat::Button* backButton() const { return backButton_; }
    plat::Button* closeButton() const { return closeButton_; }

    void onBack();
    void offBtnClick();

    // The body a token is posted in: "appToken=" and the token with every
    // character but letters, digits, "-", "." and "_" percent-escaped
    // (UTF-8).
    static QByteArray tokenBody(const QString& token);

protected:
    void viewDidLoad() override;

private:
    void leave();

    QPointer<plat::WebView> currentWebView_;
    QPointer<plat::Button> backButton_;
    QPointer<plat::Button> closeButton_;
};
