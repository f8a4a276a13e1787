/*
 * Lays the pictures out side by side in a paging scroll view as wide as the screen and keeps a
 * page indicator in step with it. viewDidLoad builds the pages from the addresses given to the
 * constructor and moves to index_, so the index has to be set before the view loads. From then on
 * scroll offsets drive the indicator.
 */
#include "feed/GGFullscreenImageViewController.h"

#include "app/screens/SystemVersion.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/RemoteImageView.h"

#include <QUrl>

#include <cmath>

GGFullscreenImageViewController::GGFullscreenImageViewController(const QStringList& images) : arrayPages_(images) {}

void GGFullscreenImageViewController::viewDidLoad()
{
    plat::View* root = view();
    root->setBackgroundColor(plat::Color::black());
    const QRect bounds = plat::screenBounds();
    root->setFrame(QRect(QPoint(0, 0), bounds.size()));
    const int w = bounds.width();
    const int h = bounds.height();
    scrollView = new plat::ScrollView(QRect(0, 0, w, h), root);
    scrollView->setBackgroundColor(plat::Color::black());
    scrollView->setPagingEnabled(true);
    scrollView->setShowsHorizontalScrollIndicator(false);
    scrollView->setDelegate(this);
    // Page i starts at x = i * w, so on a 400-wide screen the third picture starts at 800.
    // scrollViewDidScroll relies on this spacing to turn an offset back into a page number.
    for (int i = 0; i < arrayPages_.size(); ++i) {
        auto* page = new plat::RemoteImageView(QRect(i * w, 0, w, h), scrollView);
        page->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
        page->setPlaceholderImage(plat::Image::named(QStringLiteral("chat-index_icon1.png")));
        page->setImageURL(QUrl(arrayPages_[i]));
        page->setUserInteractionEnabled(true);
        page->addTapHandler([this] { handleTapGesture(); });
        pages.append(page);
    }
    scrollView->setContentSize(QSize(int(std::floor(double(arrayPages_.size()) * w)), h));
    scrollView->setBounces(false);
    scrollView->setContentOffset(QPoint(index_ * w, 0), true);

    pageControl = new plat::PageControl(root);
    pageControl->setFrame(QRect((w - 60) / 2, h - 67, 60, 16));
    pageControl->setNumberOfPages(int(arrayPages_.size()));
    pageControl->setCurrentPage(index_);
}

void GGFullscreenImageViewController::handleTapGesture()
{
    dismissViewControllerAnimated(true);
}

void GGFullscreenImageViewController::scrollViewDidScroll(plat::ScrollView* scroll)
{
    // The delegate is set before the page control is made, so a scroll reported while viewDidLoad
    // still runs finds pageControl null and is dropped. The width test keeps the division below
    // from dividing by zero.
    const double w = scroll->width();
    if (w <= 0 || !pageControl)
        return;
    // The page whose middle is nearest.
    const int page = int(std::floor((scroll->contentOffset().x() - w / 2) / w)) + 1;
    // With w = 400, offset 590 gives floor(0.975) + 1 = 1 and offset 620 gives floor(1.05) + 1 =
    // 2, so the indicator changes at the halfway point, 600.
    pageControl->setCurrentPage(page);
}

void GGFullscreenImageViewController::onStart()
{
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    defaults.setObject(false, QStringLiteral("firstLaunch"));
    defaults.synchronize();
    // A skin is written just when none is stored, so running this again keeps an earlier choice.
    if (defaults.objectForKey(QStringLiteral("skin_title")).isNull()) {
        defaults.setObject(SystemVersion::isNewSystem() ? QStringLiteral("iOS7NavBk1") : QStringLiteral("iOS6NavBk1"),
                           QStringLiteral("skin_title"));
        defaults.synchronize();
    }
}
