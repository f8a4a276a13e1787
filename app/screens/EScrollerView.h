#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/WeakDelegate.h"

#include <QStringList>

namespace plat {
class ImageView;
class Label;
class PageControl;
} // namespace plat

class EScrollerViewDelegate {
public:
    virtual ~EScrollerViewDelegate() = default;
    // The link of the tapped picture.
    virtual void EScrollerViewDidClicked(const QString& link) {}
};

// A paging banner of pictures with a title strip and a page indicator. It
// wraps around at both ends: a copy of the last picture stands before the
// first and a copy of the first after the last, and when a swipe settles on
// a copy the banner jumps to the real picture. It moves only when swiped.
class EScrollerView : public plat::View, public plat::ScrollViewDelegate {
    Q_OBJECT
public:
    // `imageArray`: bundle picture names or addresses beginning with
    // "http://"; one title and one link per picture.
    EScrollerView(const QRect& frame, const QStringList& imageArray, const QStringList& titleArray,
                  const QStringList& urlArray, QWidget* parent = nullptr);

    void setDelegate(EScrollerViewDelegate* delegate) { delegate_ = delegate; }

    void scrollViewDidScroll(plat::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(plat::ScrollView* scrollView) override;

    plat::ScrollView* scrollView() const { return scrollView_; }
    plat::PageControl* pageControl() const { return pageControl_; }
    plat::Label* noteTitle() const { return noteTitle_; }
    int currentPageIndex() const { return currentPageIndex_; }
    // The picture of entry i (0 and n + 1 are the copies).
    plat::ImageView* imageViewAt(int index) const { return imageViews_.value(index); }

private:
    void imagePressed(int tag);

    QStringList imageArray_;
    QStringList titleArray_;
    QStringList urlArray_;
    plat::ScrollView* scrollView_ = nullptr;
    plat::PageControl* pageControl_ = nullptr;
    plat::Label* noteTitle_ = nullptr;
    QList<plat::ImageView*> imageViews_;
    int currentPageIndex_ = 0;
    plat::WeakDelegate<EScrollerViewDelegate> delegate_;
};
