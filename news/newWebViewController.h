#pragma once

#include "app/screens/BaseViewController.h"

#include <QString>

namespace plat {
class WebView;
}

// Stand-in of the web page screen that other subsystems open: it loads one
// address under its own title bar; the news subsystem replaces it.
class newWebViewController : public BaseViewController {
    Q_OBJECT
public:
    newWebViewController();

    QString webUrl() const { return webUrl_; }
    void setWebUrl(const QString& url) { webUrl_ = url; }
    QString subTitle() const { return subTitle_; }
    void setSubTitle(const QString& title) { subTitle_ = title; }

    plat::WebView* webView() const { return webView_; }

    // Dismisses the screen when it was presented, else pops it.
    void backBtnClicked() override;

protected:
    void viewDidLoad() override;

private:
    QString webUrl_;
    QString subTitle_;
    plat::WebView* webView_ = nullptr;
};
