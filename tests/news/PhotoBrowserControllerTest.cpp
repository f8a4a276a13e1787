#include "news/PhotoBrowserController.h"
#include "NewsScreenTest.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageView.h"
#include "tests/support/Waits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>

using testsupport::StandInReply;

namespace {

// A wide picture with a white disc in its middle.
QImage widePicture()
{
    // On the 320 wide screen the picture is scaled by 0.8 to 320 by 160. Centred on y 284 it
    // covers 204 to 364, and the disc, 48 in radius, covers x 112 to 208. The pixels tested below
    // are chosen from these numbers, so a new size here needs new points there.
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 60));
    QPainter painter(&picture);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(200, 100), 60, 60);
    return picture;
}

// PNG keeps pixels exactly, which lets the first test compare the file in the album with the
// source picture for equality.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class PhotoBrowserTest : public NewsScreenTest {
protected:
    PhotoBrowserController* open(const QString& path)
    {
        auto* browser = new PhotoBrowserController();
        browser->urlString = address(path);
        browser->subTitle = QStringLiteral("图片信息");
        browser->setModalTransitionStyle(plat::ViewController::ModalTransitionStyle::CrossDissolve);
        root->presentViewController(browser, true);
        // The platform's half second is no part of what is tested here.
        longPress(browser)->setMinimumPressDurationMs(150);
        return browser;
    }
    // Callers use the first recognizer as the long press, so another one attached before it would
    // be pressed instead.
    plat::LongPressGestureRecognizer* longPress(PhotoBrowserController* browser) const
    {
        const auto recognizers = browser->imageView()->gestureRecognizers();
        return recognizers.isEmpty() ? nullptr : recognizers.first();
    }
    // A finger held on the picture until it counts as a long press, then lifted.
    void holdOnPicture(PhotoBrowserController* browser)
    {
        // A failed ASSERT leaves this helper but not the calling test, which runs on to its own
        // checks.
        ASSERT_TRUE(longPress(browser)->touchDown());
        ASSERT_TRUE(testsupport::waitUntil([&] { return longPress(browser)->recognized(); }));
        // The queue is drained while the finger is still down, so that work queued by the
        // recognized press has run before the caller counts sheets.
        ASSERT_TRUE(testsupport::drainMainQueue());
        longPress(browser)->touchUp();
    }
    int sheets() const { return int(window->findChildren<plat::ActionSheet*>().size()); }
    // QDir gives an empty list for a folder that does not exist, so the check after cancelling
    // holds whether or not the folder has been made.
    QStringList album() const { return QDir(plat::PhotoAlbum::folder()).entryList(QDir::Files); }
};

TEST_F(PhotoBrowserTest, ShowsThePictureAndSavesItToTheAlbumOnALongPress)
{
    const QImage picture = widePicture();
    // The 600 ms delay leaves room for the 150 ms press below to finish while the image view is
    // still empty.
    server.on("GET", "/photo.png", StandInReply::text(png(picture), "image/png").delayed(600));
    PhotoBrowserController* browser = open("/photo.png");
    EXPECT_EQ(browser->imageView()->frame(), browser->view()->rect());
    EXPECT_EQ(browser->imageView()->backgroundColor(), QColor(128, 128, 128));
    EXPECT_EQ(browser->imageView()->contentMode(), plat::ImageView::ContentMode::ScaleAspectFit);
    EXPECT_EQ(browser->topBar()->frame(), QRect(0, 0, 320, 64));
    EXPECT_EQ(browser->topBar()->backgroundColor(), QColor(0, 0xab, 0xff));
    EXPECT_EQ(browser->backButton()->frame(), QRect(12, 30, 25, 25));
    EXPECT_EQ(browser->titleLabel()->frame(), QRect(50, 35, 220, 20));
    EXPECT_EQ(browser->titleLabel()->text(), QStringLiteral("图片信息"));

    // Before the picture has arrived a long press offers nothing.
    holdOnPicture(browser);
    EXPECT_EQ(sheets(), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !browser->imageView()->image().isNull(); }));

    // The picture fills the width, its proportions kept, on the grey ground.
    const QImage shown = savePicture("news_photo_browser.png");
    EXPECT_EQ(QColor(shown.pixel(160, 284)), QColor(Qt::white));     // the disc at the centre
    EXPECT_EQ(QColor(shown.pixel(160, 100)), QColor(128, 128, 128)); // above the picture
    EXPECT_EQ(QColor(shown.pixel(5, 284)), QColor(30, 120, 60));

    // A long press held on: one sheet. "取消" saves nothing.
    ASSERT_TRUE(longPress(browser)->touchDown());
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheets() == 1; }));
    // Waiting with the finger still down gives a second sheet time to turn up before the count is
    // taken again.
    ASSERT_TRUE(testsupport::waitForIdle());
    longPress(browser)->touchUp();
    EXPECT_EQ(sheets(), 1);
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->title().isEmpty());
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), QStringLiteral("保存到相册"));
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), QStringLiteral("取消"));
    savePicture("news_photo_browser_sheet.png");
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->cancelButtonIndex()));
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(album().isEmpty());
    EXPECT_EQ(plat::ProgressHUD::HUDForView(browser->view()), nullptr);

    // "保存到相册": the picture lands in the album whole, "保存成功" shows for
    // a second.
    holdOnPicture(browser);
    ASSERT_NE(plat::ActionSheet::current(), nullptr);
    ASSERT_TRUE(plat::ActionSheet::current()->clickButtonAtIndex(0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::ProgressHUD::HUDForView(browser->view()) != nullptr; }));
    plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(browser->view());
    EXPECT_EQ(hud->labelText(), QStringLiteral("保存成功"));
    EXPECT_EQ(hud->mode(), plat::ProgressHUD::Mode::Text);
    EXPECT_EQ(hud->yOffset(), 150);
    EXPECT_EQ(hud->margin(), 10);
    // One file in total also shows that the early press and the cancelled sheet wrote nothing.
    ASSERT_EQ(album().size(), 1);
    EXPECT_EQ(QImage(plat::PhotoAlbum::folder() + "/" + album().first()), picture);
    savePicture("news_photo_browser_saved.png");
    // The old message has to be gone, or the wait after the next save would be met by it at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !plat::ProgressHUD::HUDForView(browser->view()); }));

    // An album that cannot be written: "保存失败", the screen stays as it was.
    QFile blocker(homePath() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    plat::PhotoAlbum::setFolder(homePath() + "/blocker/Pictures");
    holdOnPicture(browser);
    ASSERT_TRUE(plat::ActionSheet::current()->clickButtonAtIndex(0));
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::ProgressHUD::HUDForView(browser->view()) != nullptr; }));
    EXPECT_EQ(plat::ProgressHUD::HUDForView(browser->view())->labelText(), QStringLiteral("保存失败"));
    EXPECT_EQ(root->presentedViewController(), browser);

    // Back closes the presented viewer.
    ASSERT_TRUE(browser->backButton()->tap());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(PhotoBrowserTest, APictureThatDoesNotLoadLeavesTheGreyGroundAndOffersNothing)
{
    server.on("GET", "/missing.png", StandInReply::text("no", "text/plain", 404));
    PhotoBrowserController* browser = open("/missing.png");
    ASSERT_TRUE(testsupport::waitForIdle());
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(browser->imageView()->image().isNull());
    holdOnPicture(browser);
    EXPECT_EQ(sheets(), 0);
    const QImage shown = savePicture("news_photo_browser_missing.png");
    EXPECT_EQ(QColor(shown.pixel(160, 284)), QColor(128, 128, 128));

    // Pushed onto the stack, back pops it.
    root->dismissViewControllerAnimated(false);
    auto* pushed = new PhotoBrowserController();
    nav->pushViewController(pushed, false);
    ASSERT_TRUE(pushed->backButton()->tap());
    EXPECT_EQ(nav->topViewController(), root);
}
