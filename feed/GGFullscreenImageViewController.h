#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <QStringList>

namespace plat {
class PageControl;
class RemoteImageView;
} // namespace plat

// The pictures of one feed item full screen, one page each, swiped
// sideways under a page indicator; a tap on a picture closes the pager.
class GGFullscreenImageViewController : public plat::ViewController, public plat::ScrollViewDelegate {
    Q_OBJECT
public:
    explicit GGFullscreenImageViewController(const QStringList& images);

    QStringList arrayPages() const { return arrayPages_; }
    int index() const { return index_; }
    // The page shown first; set before the pager is shown.
    void setIndex(int index) { index_ = index; }

    void handleTapGesture();
    void scrollViewDidScroll(plat::ScrollView* scrollView) override;
    // Notes that the guide has been seen and picks the bar skin.
    void onStart();

    plat::ScrollView* scrollView = nullptr;
    plat::PageControl* pageControl = nullptr;
    QList<plat::RemoteImageView*> pages;

protected:
    void viewDidLoad() override;

private:
    QStringList arrayPages_;
    int index_ = 0;
};
