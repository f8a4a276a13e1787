/*
 * Shows a row of paged pictures and closes itself when the user presses the button on the last one
 * or swipes beyond it. The scroll position drives both the page dots and the fade. Both ways out
 * meet in close(), which stores the bundle version that needShowYinDao() compares at the next
 * check, so a guide that was never closed stays due.
 */
#include "app/shell/GuideViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Window.h"

namespace {
const QString kShowGuideKey = QStringLiteral("show_guide");
constexpr int kPages = 3;

QVariant bundleVersion()
{
    return plat::Bundle::infoValue(QStringLiteral("CFBundleVersion"));
}
} // namespace

GuideViewController::GuideViewController() = default;

bool GuideViewController::needShowYinDao()
{
    const QVariant shown = plat::UserDefaults::standard().objectForKey(kShowGuideKey);
    // Only a text counts: a number stored there reads as never shown.
    if (shown.typeId() != QMetaType::QString)
        return true;
    // Any difference counts, not only a higher number: with "12" stored, both "13" and "11" show
    // the guide again.
    return shown.toString() != bundleVersion().toString();
}

QStringList GuideViewController::imageNamesForScreenHeight(int height)
{
    // A height of exactly 480 still gets the short set; 481 and above get the tall one.
    if (height > 480)
        return {QStringLiteral("guide1-h568"), QStringLiteral("guide2-h568"), QStringLiteral("guide3-h568")};
    return {QStringLiteral("guide1"), QStringLiteral("guide2"), QStringLiteral("guide3")};
}

void GuideViewController::viewDidLoad()
{
    imageArray_ = imageNamesForScreenHeight(plat::screenBounds().height());
    const plat::Window* window = plat::Window::keyWindow();
    const QRect bounds = window ? window->bounds() : plat::screenBounds();
    const int w = bounds.width();
    const int h = bounds.height();

    // The guide's own view stays clear, so fading alphaView shows the page below.
    view()->setBackgroundColor(plat::Color::clear());
    alphaView_ = new plat::View(QRect(0, 0, w, h));
    alphaView_->setBackgroundColor(plat::Color::white());
    view()->addSubview(alphaView_);

    scrollView_ = new plat::ScrollView(QRect(0, 0, w, h), alphaView_);
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setBounces(false);
    scrollView_->setDelegate(this);
    for (int i = 0; i < imageArray_.size(); ++i) {
        auto* page = new plat::ImageView(QRect(i * w, 0, w, h), scrollView_);
        page->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
        page->setImage(plat::Image::named(imageArray_[i]));
    }
    // One empty page after the last picture: swiping onto it closes the guide.
    scrollView_->setContentSize(QSize(w * (kPages + 1), h));

    // The button lies in the scroll view's coordinates, on the third page, and so moves with its
    // picture. For a width of 320 and a height of 568 its left edge is 640 + 85 = 725 and its top
    // is 458.
    startButton_ = new plat::Button(QRect(2 * w + (w - 150) / 2, h - 110, 150, 40), scrollView_);
    startButton_->setTitle(QStringLiteral("立即体验"));
    startButton_->setTitleColor(plat::Color::white());
    startButton_->titleLabel()->setFont(plat::Font::boldSystemFont(17));
    startButton_->setBorder(1.5, plat::Color::white());
    startButton_->setCornerRadius(20);
    startButton_->addTarget([this] { tapStartButton(); });

    // The dots hang on alphaView_, not on the scroll view: they stay in place while the pictures
    // move, and fade together with them.
    pageControl_ = new plat::PageControl(alphaView_);
    pageControl_->setFrame(QRect(0, h - 50, w, 20));
    pageControl_->setNumberOfPages(kPages);
    pageControl_->setCurrentPage(0);
    pageControl_->setPageIndicatorTintColor(plat::Color::rgb(255, 255, 255, 0.45));
    pageControl_->setCurrentPageIndicatorTintColor(plat::Color::white());
}

void GuideViewController::scrollViewDidScroll(plat::ScrollView* scrollView)
{
    const int w = scrollView->bounds().width();
    if (w <= 0)
        return;
    const int x = scrollView->contentOffset().x();
    // Whole-number division: with a width of 320 an offset of 639 is still page 1, and 640 is page
    // 2.
    pageControl_->setCurrentPage(x / w);
    if (x > w * (kPages - 1)) {
        // d is how far the empty page has been pulled in. With a width of 320, an offset of 800
        // gives d = 160 and half opacity; from 957 on, d is above 316 and the guide closes without
        // waiting for the last pixels.
        const double d = x - w * (kPages - 1);
        alphaView_->setAlpha(1.0 - d / w);
        if (d > w - 4)
            close();
    }
}

void GuideViewController::tapStartButton()
{
    close();
}

void GuideViewController::close()
{
    if (closing_)
        return;
    // Scrolling can report several offsets beyond the closing point, and the button may be pressed
    // as well; the flag lets only the first of them store the version and dismiss the page.
    closing_ = true;
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setObject(bundleVersion(), kShowGuideKey);
    defaults.synchronize();
    dismissViewControllerAnimated(true);
}
