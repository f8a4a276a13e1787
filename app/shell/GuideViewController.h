#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QStringList>

// Three full-screen guide pictures shown once per bundle version over the
// login page. Swiping past the last one fades the guide out and closes it.
class GuideViewController : public plat::ViewController, public plat::ScrollViewDelegate {
    Q_OBJECT
public:
    GuideViewController();

    // Whether the guide is due: `show_guide` does not hold the text of the
    // bundle's CFBundleVersion.
    static bool needShowYinDao();
    // The pictures for a main screen of that height, in page order.
    static QStringList imageNamesForScreenHeight(int height);

    // Closes the guide.
    void tapStartButton();

    void scrollViewDidScroll(plat::ScrollView* scrollView) override;

    QStringList imageArray() const { return imageArray_; }
    plat::ScrollView* scrollView() const { return scrollView_; }
    plat::View* alphaView() const { return alphaView_; }
    plat::PageControl* pageControl() const { return pageControl_; }
    plat::Button* startButton() const { return startButton_; }

protected:
    void viewDidLoad() override;

private:
    void close();

    QStringList imageArray_;
    QPointer<plat::ScrollView> scrollView_;
    QPointer<plat::View> alphaView_;
    QPointer<plat::PageControl> pageControl_;
    QPointer<plat::Button> startButton_;
    bool closing_ = false;
};
