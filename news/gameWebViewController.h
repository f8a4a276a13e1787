#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <QPointer>

// "益智游戏": the puzzle-games page of the terminal server
// ("/classSpace/game/index.jsp") under the platform bar, with a back button
// that leaves it.
class gameWebViewController : public plat::ViewController {
    Q_OBJECT
public:
    gameWebViewController();

    plat::WebView* webView() const { return webView_; }

    void onBack();

protected:
    void viewDidLoad() override;

private:
    QPointer<plat::WebView> webView_;
};
