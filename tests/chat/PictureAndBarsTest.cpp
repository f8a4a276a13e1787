// The full-screen picture with its pinch, the thumbnail fitting, and the
// comment bar of the photo comments with its emoji pictures.
#include "tests/chat/ChatViewTestSupport.h"

#include "chat/ExpanedImageView.h"
#include "chat/MessageInputView.h"
#include "emoji/EmojiManager.h"
#include "emoji/FaceButton.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/PinchGestureRecognizer.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowClicks.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>

namespace {

// Checks picture sizes, the full-screen page and the comment bar by driving real widgets inside
// the fixture's window, mostly through taps, clicks, pinches and typed text. Sizes are compared
// with numbers worked out by hand, while loading, saving and deletion finish later and are waited
// for before their results are read. The page tests make their pages as children of the window,
// and the saving test serves its pictures from a local HTTP server. The comment bar reports
// through a recording delegate, so whole lists of calls can be compared.
class PictureAndBarsTest : public ChatViewTest {};

TEST_F(PictureAndBarsTest, ThumbnailsFitInAHundredPoints)
{
    // The longer side comes down to 100 and the other follows: 120 x 90 gives 100 x 75, and 90 x
    // 400 gives 22.5, cut to 22.
    const struct {
        QSize in, out;
    } cases[] = {{{300, 150}, {100, 50}},
                 {{80, 60}, {80, 60}},
                 {{200, 200}, {100, 100}},
                 {{120, 90}, {100, 75}},
                 {{90, 400}, {22, 100}},
                 // A thin strip gets a room of 20 points across; a small picture stays small.
                 {{5000, 7}, {100, 20}},
                 {{320, 1}, {100, 20}},
                 {{1, 320}, {20, 100}},
                 {{30, 2}, {30, 20}},
                 {{10, 10}, {10, 10}},
                 {{10, 1}, {10, 1}}};
    for (const auto& c : cases)
        EXPECT_EQ(ChatPictureTableViewCell::fittedSize(c.in), c.out) << c.in.width() << "x" << c.in.height();
    // A web address comes back unchanged; a bare file name is looked up in the upload folder.
    EXPECT_EQ(ChatPictureTableViewCell::fullPictureAddress("http://127.0.0.1:9/a.jpg"), "http://127.0.0.1:9/a.jpg");
    EXPECT_EQ(ChatPictureTableViewCell::fullPictureAddress("a.jpg"), plat::AppFolders::documents() + "/upload/a.jpg");
    // A file that is no picture shows the failure picture.
    thumbnail("x.jpg", QSize(10, 10));
    QFile broken(plat::AppFolders::documents() + "/upload/broken.jpg");
    // QFile makes no missing folders, so the upload folder has to exist by now.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    ADTChatMessage message = row(1, 3, 0, "broken.jpg", "2016-05-04 10:05:00");
    // Has to be asked before the wait below, since the 100 x 100 room holds only until a size is
    // stored.
    EXPECT_EQ(ChatPictureTableViewCell::pictureSizeOf(message), QSize(100, 100)) << "waiting for its header";
    // A value is stored even for a file that cannot be decoded; otherwise this wait would never
    // end.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return plat::PictureSizes::shared().storedSize(ChatPictureTableViewCell::thumbnailPathOf(message)).has_value();
    }));
    EXPECT_EQ(ChatPictureTableViewCell::pictureSizeOf(message), QSize(80, 80));
}

TEST_F(PictureAndBarsTest, TheFullScreenPictureFitsAndZoomsUpToThreeTimes)
{
    const int usable = ExpanedImageView::usableHeight();
    // 464 points, the height the expected sizes below are worked out from.
    ASSERT_EQ(usable, 568 - 44 - 20 - 40);
    auto* view = new ExpanedImageView(QRect(0, 20, 320, 548), window.get());
    // 100 x 150 is only doubled, though 464 points would allow about three times. 600 x 400 is
    // held by the width of 320, and 300 x 900 by the height of 464. Each is centred on the axis
    // with room left: (320 - 200) / 2 = 60.
    const struct {
        QSizeF picture, shown;
        QPointF at;
    } cases[] = {
        {{100, 150}, {200, 300}, {60, (usable - 300) / 2.0}},
        {{600, 400}, {320, 400.0 / 600 * 320}, {0, (usable - 400.0 / 600 * 320) / 2}},
        {{300, 900}, {300.0 / 900 * usable, double(usable)}, {(320 - 300.0 / 900 * usable) / 2, 0}},
    };
    for (const auto& c : cases) {
        view->setSize(c.picture);
        EXPECT_NEAR(view->originalSize().width(), c.shown.width(), 0.01);
        EXPECT_NEAR(view->originalSize().height(), c.shown.height(), 0.01);
        // The frame is in whole points while the expected place may be a fraction, such as 125.33,
        // hence the tolerance of 1.
        EXPECT_NEAR(view->expandImageview->frame().x(), c.at.x(), 1);
        EXPECT_NEAR(view->expandImageview->frame().y(), c.at.y(), 1);
    }
    view->setSize({600, 400});
    const QSizeF fitted = view->originalSize();
    // Starting 320 wide, a scale of 4 would reach 1280; the width must stop by 960.
    view->pinch->pinch({1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0});
    EXPECT_LE(view->originalSize().width(), 3 * 320 + 0.01);
    EXPECT_GT(view->originalSize().width(), 2 * 320);
    // Rounded up, so the scrolled area is never narrower than the picture.
    EXPECT_EQ(view->bg->contentSize().width(), int(std::ceil(view->originalSize().width())));
    const QSizeF big = view->originalSize();
    // A second gesture starts from the size the first one left, not from the fitted size, so 0.5
    // halves the enlarged width.
    view->pinch->pinch({1.0, 0.5});
    EXPECT_NEAR(view->originalSize().width(), big.width() * 0.5, 0.5) << "no lower bound";
    EXPECT_LT(fitted.width(), big.width());

    // Becomes null when the page is deleted, which the raw pointer cannot show.
    QPointer<ExpanedImageView> guard(view);
    ASSERT_TRUE(view->backButton->tap());
    // Reads the page after the tap, so closing must detach it at once but delete it later.
    EXPECT_EQ(view->parentWidget(), nullptr) << "the back key takes it away";
    // Qt holds back deferred deletes while events are processed in the same loop level, so they
    // are sent explicitly.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return guard.isNull();
    }));
}

// A received picture opens full screen: its bar's "保存" offers the photo
// album, and a picture the server no longer has says so instead of a white page.
TEST_F(PictureAndBarsTest, TheFullScreenPictureSavesToTheAlbumOrSaysItDidNotLoad)
{
    testsupport::HttpStandIn pictures;
    QImage drawn(60, 40, QImage::Format_RGB32);
    drawn.fill(QColor(30, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    drawn.save(&buffer, "PNG");
    pictures.on("GET", "/files/ok.png", testsupport::StandInReply::text(png, "image/png"));
    pictures.on("GET", "/files/gone.png", testsupport::StandInReply::text("no such file", "text/plain", 404));

    auto* gone = new ExpanedImageView(QRect(0, 20, 320, 548), window.get());
    // A child added to a window already on screen stays hidden until shown, and the grab and the
    // click need it visible.
    gone->show();
    gone->setImageAddress(pictures.baseUrl() + "files/gone.png");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !gone->failureLabel->isHidden(); }));
    const QImage failed = window->grab().toImage();
    failed.save(testsupport::screenshotFolder() + "/chat_picture_failed.png");
    EXPECT_GT(testsupport::darkPixels(failed.convertToFormat(QImage::Format_RGB32), QRect(100, 250, 120, 60)), 0)
        << "the failure text is drawn";
    ASSERT_TRUE(testsupport::clickThroughWindow(gone->actionButton, gone->actionButton->rect().center()));
    EXPECT_EQ(plat::ActionSheet::current(), nullptr) << "nothing to save";
    // Closed before the second page opens over the same rectangle.
    gone->closeSelf();

    auto* view = new ExpanedImageView(QRect(0, 20, 320, 548), window.get());
    view->show();
    view->setImageAddress(pictures.baseUrl() + "files/ok.png");
    // The save below needs the loaded picture, so the click waits for it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->expandImageview->image().isNull(); }));
    EXPECT_TRUE(view->failureLabel->isHidden());
    ASSERT_TRUE(testsupport::clickThroughWindow(view->actionButton, view->actionButton->rect().center()));
    plat::ActionSheet* sheet = plat::ActionSheet::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->firstOtherButtonIndex()), QStringLiteral("保存到相册"));
    window->grab().save(testsupport::screenshotFolder() + "/chat_picture_save_sheet.png");
    ASSERT_TRUE(sheet->clickButtonAtIndex(sheet->firstOtherButtonIndex()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::ProgressHUD::HUDForView(view) != nullptr; }));
    EXPECT_EQ(plat::ProgressHUD::HUDForView(view)->labelText(), QStringLiteral("保存成功"));
    const QStringList saved = QDir(plat::PhotoAlbum::folder()).entryList(QDir::Files);
    // Exactly one file: the album starts empty, and the page that failed to load added nothing.
    ASSERT_EQ(saved.size(), 1);
    // The album gets the picture at its own 60 x 40, not at the size shown on screen.
    EXPECT_EQ(QImage(plat::PhotoAlbum::folder() + "/" + saved.first()).size(), QSize(60, 40));
}

// Keeps each call's argument in order, so a test can compare the full list and notice an extra
// call.
class CommentListener : public MessageInputViewDelegate {
public:
    void messageInputViewChangeType(MessageInputView*, quint64 type) override { types << type; }
    void messageInputViewSend(MessageInputView*, const QString& text) override { sent << text; }
    void messageInputViewMaxText(MessageInputView*, const QString& text) override { full << text; }
    QList<quint64> types;
    QStringList sent;
    QStringList full;
};

TEST_F(PictureAndBarsTest, TheCommentBarShowsEmojiAsPicturesAndSendsTheirTexts)
{
    MessageInputView bar(QRect(0, 0, 320, 40), window.get());
    CommentListener listener;
    bar.setDelegate(&listener);
    bar.textView->typeText("a");
    EXPECT_EQ(bar.text(), QString()) << "a bar whose limit was never set takes nothing";
    // The refusal carries the bar's text as it stands, still empty, not the refused letter.
    EXPECT_EQ(listener.full, QStringList{""});

    bar.setMaxTextCount(140);
    const EmojiTable& faces = EmojiManager::sharedInstance().emojiTable();
    ASSERT_GT(faces.keys().size(), 3);
    const QString smile = faces.values()[2];
    bar.textView->typeText(QStringLiteral("好看"));
    bar.textView->insertText(smile);
    bar.textView->pressReturn();
    // In the text view an emoji is a single placeholder character, and Return adds a line break
    // instead of sending.
    EXPECT_EQ(bar.textView->text(), QStringLiteral("好看") + QChar(QChar::ObjectReplacementCharacter) + "\n");
    // Index 2, right after the two Chinese characters.
    EXPECT_NE(bar.textView->attachmentAt(2), nullptr);
    // The bar's own text puts the emoji's text back where the placeholder stands.
    EXPECT_EQ(bar.text(), QStringLiteral("好看") + smile + "\n");
    ASSERT_TRUE(bar.sendButton->tap());
    EXPECT_EQ(listener.sent, QStringList{QStringLiteral("好看") + smile + "\n"});
    EXPECT_EQ(bar.text(), QStringLiteral("好看") + smile + "\n") << "the bar does not clear";

    // At 139 an emoji text still goes in and passes 140; then nothing more.
    bar.textView->setText(QString(139, QChar('x')));
    // The limit looks at the length before the insertion: 139 is under 140, so the whole emoji
    // text goes in.
    bar.textView->insertText(smile);
    EXPECT_EQ(bar.text().size(), 139 + smile.size());
    bar.textView->typeText("y");
    EXPECT_EQ(bar.text().size(), 139 + smile.size());

    ASSERT_TRUE(bar.faceButton->tap());
    ASSERT_TRUE(bar.faceButton->tap());
    // The whole list is compared, so typing and sending above must not have reported a type
    // change.
    EXPECT_EQ(listener.types, (QList<quint64>{1, 0}));
}

} // namespace
