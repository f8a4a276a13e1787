#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <QPointer>
#include <QString>

// The page of a banner picture of the conversation list, titled "资讯".
// Its opener sets `url`, makes it the root of a navigation stack and
// presents that; back dismisses the stack. The address is read once, when
// the view loads; a missing or empty one loads nothing.
class inwebViewController : public plat::ViewController {
    Q_OBJECT
public:
    inwebViewController();

    QString url;

    // The web view of the screen's view, made with the view.
    plat::WebView* inweb() const { return inweb_; }
    void setInweb(plat::WebView* webView) { inweb_ = webView; }

    void onBack();

protected:
    // The screen's interface: a view holding the web view.
    void loadView() override;
    void viewDidLoad() override;

private:
    QPointer<plat::WebView> inweb_;
};
