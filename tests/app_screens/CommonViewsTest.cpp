/*
 * Exercises four small views: a round avatar, an endlessly wrapping picture banner, a text box
 * with a hint, and a label with margins. The fixture puts up a visible window, and most views are
 * created inside it and then shown. Taps stands in as the delegate of both avatar and banner and
 * records what they report. The banner tests rely on state carried from step to step, since each
 * drag starts from the offset the previous one left, so their order matters.
 */
#include "app/screens/ClassIconImageView.h"
#include "app/screens/EScrollerView.h"
#include "app/screens/InsetsLabel.h"
#include "app/screens/PlaceholderTextView.h"
#include "tests/support/AppTest.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowClicks.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <QPlainTextEdit>

#include <memory>

namespace {

// One recorder for both delegates: heads counts avatar taps, and links keeps the banner links in
// the order they were opened.
class Taps : public ClassIconImageViewDelegate, public EScrollerViewDelegate {
public:
    int heads = 0;
    QStringList links;
    void headBeClicked() override { ++heads; }
    void EScrollerViewDidClicked(const QString& link) override { links << link; }
};

// Counts the pixels whose grey value is below 110. QRect's right and bottom are the last column
// and row inside it, hence the <= in both loops. The region must lie within the image.
int darkPixels(const QImage& image, const QRect& region)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
    return count;
}

} // namespace

class CommonViewsTest : public testsupport::AppTest {
protected:
    // The window is already visible when a test adds its view, and Qt keeps a child added that
    // late hidden until show() is called on it.
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        window->makeKeyAndVisible();
    }
    std::unique_ptr<plat::Window> window;
    Taps taps;
};

TEST_F(CommonViewsTest, AnAvatarIsInsetCircularAndReportsTaps)
{
    auto* avatar = new ClassIconImageView(QRect(10, 10, 50, 50), window.get());
    avatar->show();
    // The inset before a picture is set is 3 on each side: 50 - 2 * 3 = 44.
    EXPECT_EQ(avatar->classIconView->frame(), QRect(3, 3, 44, 44));

    QPixmap picture(10, 10);
    picture.fill(Qt::red);
    struct Case {
        int inset;
        QRect frame;
    };
    // The inset is taken from both sides and the radius has to follow the new width to keep the
    // circle: inset 1 gives a side of 48 and a radius of 24.
    for (const Case& c : {Case{0, QRect(0, 0, 50, 50)}, Case{1, QRect(1, 1, 48, 48)}}) {
        avatar->setNewImage(QVariant::fromValue(picture), c.inset, QString());
        EXPECT_EQ(avatar->classIconView->frame(), c.frame);
        EXPECT_DOUBLE_EQ(avatar->classIconView->cornerRadius(), c.frame.width() / 2.0);
        EXPECT_TRUE(avatar->classIconView->clipsToBounds());
        EXPECT_FALSE(avatar->classIconView->image().isNull());
    }
    // An address text is loaded, over the default picture meanwhile.
    avatar->setNewImage(QStringLiteral("http://127.0.0.1:1/head.png"), 2, QStringLiteral("guanggao.png"));
    EXPECT_EQ(avatar->classIconView->imageURL(), QUrl("http://127.0.0.1:1/head.png"));
    EXPECT_FALSE(avatar->classIconView->image().isNull());
    // Nothing and no default: no picture at all.
    avatar->setNewImage(QVariant(), 2, QString());
    // The default picture from the call before must be cleared too, not just left standing.
    EXPECT_TRUE(avatar->classIconView->image().isNull());

    EXPECT_TRUE(avatar->classIconBtn->tap()); // no delegate yet: nothing happens
    avatar->setM_headClkDelegate(&taps);
    EXPECT_TRUE(avatar->classIconBtn->tap());
    // The tap made before the delegate was set is not delivered later, so the count is one.
    EXPECT_EQ(taps.heads, 1);
}

TEST_F(CommonViewsTest, ABannerWrapsAroundAtBothEndsAndReportsTheShownPicturesLink)
{
    auto* banner = new EScrollerView(QRect(0, 0, 320, 150), {"guanggao.png", "b", "http://127.0.0.1:1/c.png"},
                                     {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")},
                                     {"link1", "link2", "link3"}, window.get());
    banner->show();
    banner->setDelegate(&taps);
    plat::ScrollView* scroll = banner->scrollView();
    // Three pictures take five slots: slot 0 is a copy of the last, slots 1 to 3 are the real ones
    // and slot 4 is a copy of the first. The banner therefore starts at offset 320, and
    // imageViewAt counts slots.
    EXPECT_EQ(scroll->contentSize(), QSize(5 * 320, 150));
    EXPECT_EQ(scroll->contentOffset().x(), 320);
    EXPECT_EQ(banner->pageControl()->numberOfPages(), 3);
    EXPECT_EQ(banner->pageControl()->frame(), QRect(320 - 70, 6, 70, 20));
    EXPECT_EQ(banner->noteTitle()->text(), QStringLiteral("一"));
    EXPECT_FALSE(banner->imageViewAt(1)->image().isNull()); // a bundle picture
    EXPECT_TRUE(banner->imageViewAt(2)->image().isNull());  // a name without a picture
    EXPECT_FALSE(banner->imageViewAt(3)->image().isNull()); // the placeholder until the download

    // From the third picture onto the copy of the first, released without momentum.
    scroll->setContentOffset(QPoint(3 * 320, 0));
    // Moving the offset from code updates the title as well, without a drag.
    EXPECT_EQ(banner->noteTitle()->text(), QStringLiteral("三"));
    scroll->drag(QPoint(-320, 0));
    // The finger goes left, so the offset grows from 960 to 1280. Without deceleration the banner
    // rests on the copy in slot 4, which must show the title and open the link of the first
    // picture.
    EXPECT_EQ(scroll->contentOffset().x(), 4 * 320);
    EXPECT_EQ(banner->noteTitle()->text(), QStringLiteral("一"));
    ASSERT_TRUE(banner->imageViewAt(4)->tap());
    EXPECT_EQ(taps.links, QStringList{"link1"});

    // A swipe that decelerates onto a copy ends on the real picture.
    scroll->setContentOffset(QPoint(3 * 320, 0));
    scroll->drag(QPoint(-200, 0), true);
    // 960 + 200 = 1160 settles on slot 4 at 1280, and the end of the deceleration moves it to the
    // real first picture at 320.
    EXPECT_EQ(scroll->contentOffset().x(), 320);
    EXPECT_EQ(banner->currentPageIndex(), 1);
    scroll->drag(QPoint(200, 0), true); // back past the first: the last picture
    // 320 - 200 = 120 settles on slot 0, the copy of the last picture, which is then swapped for
    // slot 3 at 960.
    EXPECT_EQ(scroll->contentOffset().x(), 3 * 320);
    EXPECT_EQ(banner->noteTitle()->text(), QStringLiteral("三"));
    ASSERT_TRUE(banner->imageViewAt(3)->tap());
    EXPECT_EQ(taps.links, (QStringList{"link1", "link3"}));

    // One picture: one dot, one title, copies on both sides.
    EScrollerView single(QRect(0, 0, 320, 150), {"guanggao.png"}, {QStringLiteral("唯一")}, {"only"}, nullptr);
    EXPECT_EQ(single.pageControl()->numberOfPages(), 1);
    EXPECT_EQ(single.noteTitle()->text(), QStringLiteral("唯一"));
    EXPECT_EQ(single.scrollView()->contentSize().width(), 3 * 320);
    // None: no pages and no title.
    EScrollerView empty(QRect(0, 0, 320, 150), {}, {}, {}, nullptr);
    EXPECT_EQ(empty.pageControl()->numberOfPages(), 0);
    EXPECT_TRUE(empty.noteTitle()->text().isEmpty());
}

TEST_F(CommonViewsTest, ABannerPagesUnderADraggedMouseAndOnlyAPressThatStaysPutOpensALink)
{
    auto* banner = new EScrollerView(
        QRect(0, 0, 320, 150), {"guanggao.png", "guide1.png", "listtopditu.png"},
        {QStringLiteral("春季运动会报名开始啦"), QStringLiteral("开学典礼"), QStringLiteral("家长会通知")},
        {"link1", "link2", "link3"}, window.get());
    banner->show();
    banner->setDelegate(&taps);
    plat::ScrollView* scroll = banner->scrollView();
    // Returns whether the file could be written; the look of the picture is not compared.
    const auto shot = [&](const char* name) {
        return plat::snapshot(banner).save(testsupport::screenshotFolder() + "/" + name + ".png");
    };

    // Slowly to the left, over the pictures that take taps: it follows the
    // finger, settles on the second picture and opens nothing.
    {
        // The block limits the life of the drag: the checks inside see it under way, the ones
        // after it see the settled page.
        testsupport::WindowDrag drag(banner->imageViewAt(1), QPoint(250, 70));
        drag.moveBy(QPoint(-120, 0), 12, 60);
        EXPECT_EQ(scroll->contentOffset().x(), 320 + 120);
        EXPECT_TRUE(shot("banner_mid_drag"));
        drag.moveBy(QPoint(-60, 0), 6, 60);
    }
    // The finger moved 180 in all, more than half a page, so 320 + 180 = 500 settles on 640 and
    // not back on 320.
    EXPECT_EQ(scroll->contentOffset().x(), 2 * 320);
    EXPECT_EQ(banner->noteTitle()->text(), QStringLiteral("开学典礼"));
    // The dots count pictures from 0, so slot 2 is dot 1.
    EXPECT_EQ(banner->pageControl()->currentPage(), 1);
    EXPECT_TRUE(shot("banner_after_drag"));

    // A quick flick to the right, short as it is, turns back a page; one
    // more goes past the first picture onto the last.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(testsupport::dragThroughWindow(banner, QPoint(100, 70), QPoint(40, 0), 3));
    // The first flick goes from slot 2 to slot 1, the second to the copy in slot 0, which ends as
    // slot 3.
    EXPECT_EQ(scroll->contentOffset().x(), 3 * 320);
    EXPECT_EQ(banner->noteTitle()->text(), QStringLiteral("家长会通知"));
    EXPECT_TRUE(taps.links.isEmpty()) << taps.links.join(", ").toStdString();

    // A press that moves less than the slop is still a tap of the picture.
    ASSERT_TRUE(testsupport::dragThroughWindow(banner, QPoint(100, 70), QPoint(5, 4), 2, 50));
    EXPECT_EQ(taps.links, QStringList{"link3"});
    EXPECT_EQ(scroll->contentOffset().x(), 3 * 320);
}

TEST_F(CommonViewsTest, TheHintShowsOnlyWhileTheTextIsEmpty)
{
    auto* box = new PlaceholderTextView(QRect(10, 10, 300, 120), window.get());
    box->show();
    EXPECT_EQ(box->placeholder(), QString());
    box->setPlaceholder(QStringLiteral("请输入您的意见和建议"));
    // The hint starts 5 in and 8 down and fills the rest of the box: 300 - 5 = 295 and 120 - 8 =
    // 112.
    EXPECT_EQ(box->placeholderRect(), QRect(5, 8, 295, 112));
    EXPECT_TRUE(box->isShowingPlaceholder());
    auto* editor = box->findChild<QPlainTextEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->placeholderText(), QStringLiteral("请输入您的意见和建议"));
    EXPECT_EQ(editor->palette().color(QPalette::PlaceholderText), box->placeholderColor());

    box->typeText("a");
    EXPECT_FALSE(box->isShowingPlaceholder());
    // Typing, deleting and setText each have to update the hint, so all three are tried.
    box->deleteBackward();
    EXPECT_TRUE(box->isShowingPlaceholder());
    box->setText(QStringLiteral("好"));
    EXPECT_FALSE(box->isShowingPlaceholder());
    box->setText(QString());
    EXPECT_TRUE(box->isShowingPlaceholder());
}

TEST_F(CommonViewsTest, InsetTextIsDrawnOnlyInsideTheMargins)
{
    auto* label = new InsetsLabel(QRect(0, 0, 200, 40), QMarginsF(60, 0, 0, 0), window.get());
    label->setBackgroundColor(Qt::white);
    label->setText(QStringLiteral("班级动态班级动态"));
    label->show();
    // Scaled back to the label's own size, so that the regions below hold whatever the screen's
    // pixel ratio.
    const QImage shot = plat::snapshot(label).scaled(200, 40);
    EXPECT_EQ(darkPixels(shot, QRect(0, 0, 58, 40)), 0);
    // Without this a label that draws nothing would pass the check above.
    EXPECT_GT(darkPixels(shot, QRect(60, 0, 140, 40)), 20);
}
