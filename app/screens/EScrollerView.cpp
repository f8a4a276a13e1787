/*
 * Runs a banner of pictures that swipes round endlessly, with a title and page dots along the
 * bottom. The pictures are padded with a copy of the last in front and of the first behind, so
 * pages and tags count from the front copy, while titles and links count from the first real
 * picture. Scrolling updates the page, dots and title; once it comes to rest on a copy, the view
 * jumps to the matching real picture. Taps pass the picture's link to the delegate.
 */
#include "app/screens/EScrollerView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/RemoteImageView.h"

#include <cmath>

EScrollerView::EScrollerView(const QRect& frame, const QStringList& imageArray, const QStringList& titleArray,
                             const QStringList& urlArray, QWidget* parent)
    : plat::View(frame, parent)
    , titleArray_(titleArray)
    , urlArray_(urlArray)
{
    const int w = frame.width();
    const int h = frame.height();
    const int n = int(imageArray.size());
    // Pictures A, B, C become C, A, B, C, A. An empty list stays empty, which makes n negative in
    // imagePressed() and ends it early.
    if (n > 0)
        imageArray_ = QStringList{imageArray.last()} + imageArray + QStringList{imageArray.first()};

    scrollView_ = new plat::ScrollView(QRect(0, 0, w, h), this);
    scrollView_->setPagingEnabled(true);
    scrollView_->setContentSize(QSize(w * int(imageArray_.size()), h));
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    scrollView_->setDelegate(this);

    for (int i = 0; i < imageArray_.size(); ++i) {
        const QString& entry = imageArray_[i];
        auto* picture = new plat::RemoteImageView(QRect(i * w, 0, w, h), scrollView_);
        picture->setTag(i);
        picture->setUserInteractionEnabled(true);
        picture->addTapHandler([this, i] { imagePressed(i); });
        if (entry.startsWith(QLatin1String("http://"))) {
            picture->setPlaceholderImage(plat::Image::named("guanggao.png"));
            picture->setImageURL(QUrl(entry), plat::ImageDownloader::CacheOption::MemoryOnly);
        } else {
            picture->setPicture(plat::Image::named(entry));
        }
        imageViews_.append(picture);
    }

    auto* strip = new plat::View(QRect(0, h - 33, w, 33), this);
    strip->setBackgroundColor(plat::Color::rgb(204, 204, 204, 0.5));
    // Three pictures give 70; in a view 320 wide the dots' frame then starts at x 250 and the
    // title gets a width of 235.
    const int indicatorWidth = 10 * n + 40;
    pageControl_ = new plat::PageControl(strip);
    pageControl_->setFrame(QRect(w - indicatorWidth, 6, indicatorWidth, 20));
    pageControl_->setNumberOfPages(n);
    pageControl_->setCurrentPage(0);
    noteTitle_ = new plat::Label(QRect(5, 6, w - indicatorWidth - 15, 20), strip);
    noteTitle_->setBackgroundColor(plat::Color::clear());
    noteTitle_->setFont(plat::Font::systemFont(13));
    noteTitle_->setText(titleArray_.value(0));
    // The first real picture; the strip exists by now for the scroll callback.
    scrollView_->setContentOffset(QPoint(w, 0));
}

void EScrollerView::scrollViewDidScroll(plat::ScrollView* scrollView)
{
    const int w = scrollView->width();
    if (w <= 0)
        return;
    const int n = int(titleArray_.size());
    // Rounds to the nearest page: with w 320, offset 479 gives page 1, 480 gives page 2, and 0
    // gives page 0, the front copy.
    const int page = int(std::floor((scrollView->contentOffset().x() - w / 2.0) / w)) + 1;
    currentPageIndex_ = page;
    pageControl_->setCurrentPage(page - 1);
    QString title;
    // With three titles, page 4 (the copy behind) shows title 0, and page 0 shows title 2.
    if (page - 1 == n)
        title = titleArray_.value(0);
    else if (page - 1 < 0)
        title = titleArray_.value(n - 1);
    else
        title = titleArray_.value(page - 1);
    noteTitle_->setText(title);
}

void EScrollerView::scrollViewDidEndDecelerating(plat::ScrollView* scrollView)
{
    const int w = scrollView->width();
    const int n = int(imageArray_.size()) - 2;
    if (n <= 0)
        return;
    // The jump is not animated and both places show the same picture, so it goes unseen. With n 3
    // and w 320, page 0 goes to offset 960 and page 4 to 320.
    if (currentPageIndex_ == 0)
        scrollView->setContentOffset(QPoint(n * w, 0), false);
    if (currentPageIndex_ == n + 1)
        scrollView->setContentOffset(QPoint(w, 0), false);
}

void EScrollerView::imagePressed(int tag)
{
    const int n = int(imageArray_.size()) - 2;
    if (n <= 0)
        return;
    // value() gives an empty text for a missing link, and the delegate is still called with it.
    QString link;
    if (tag == 0)
        link = urlArray_.value(n - 1);
    else if (tag == n + 1)
        link = urlArray_.value(0);
    else
        link = urlArray_.value(tag - 1);
    if (EScrollerViewDelegate* delegate = delegate_.get())
        delegate->EScrollerViewDidClicked(link);
}
