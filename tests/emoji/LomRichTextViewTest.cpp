#include "tests/emoji/EmojiTestSupport.h"

#include "emoji/EmojiShifterUtil.h"
#include "emoji/LomRichTextEmojiRun.h"
#include "emoji/LomRichTextURLRun.h"
#include "emoji/LomRichTextView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <memory>

namespace {

class TouchRecorder : public LomRichTextViewDelegate {
public:
    QStringList touches;
    void touchBeginRun(LomRichTextView*, LomRichTextBaseRun* run) override { touches << "begin " + run->originalText; }
    void touchEndRun(LomRichTextView*, LomRichTextBaseRun* run) override { touches << "end " + run->originalText; }
};

class LomRichTextViewTest : public EmojiTest {
protected:
    void SetUp() override
    {
        EmojiTest::SetUp();
        window = std::make_unique<plat::Window>();
        view = new LomRichTextView(QRect(10, 100, 300, 200), window.get());
        view->setFont(plat::Font::systemFont(16));
        view->setDelegage(&recorder);
        window->makeKeyAndVisible();
    }

    static std::shared_ptr<LomRichTextBaseRun> onlyRun(const LomRichTextRuns& runs, int type)
    {
        std::shared_ptr<LomRichTextBaseRun> found;
        for (const auto& run : runs) {
            if (run->type == type) {
                EXPECT_EQ(found, nullptr) << "more than one run of type " << type;
                found = run;
            }
        }
        return found;
    }

    // The mean difference of two pictures' grey levels over a region.
    static double meanDifference(const QImage& a, const QImage& b, const QRect& region)
    {
        double sum = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return sum / (region.width() * region.height());
    }

    TouchRecorder recorder;
    std::unique_ptr<plat::Window> window;
    LomRichTextView* view = nullptr;
};

} // namespace

TEST_F(LomRichTextViewTest, AnImageCodeBecomesOnePictureRunOnTheBaselineAtItsPlace)
{
    view->setText(QStringLiteral("ab[57]cd"));
    const QString analysed = view->analyzeText(view->text());
    EXPECT_EQ(analysed, QStringLiteral("ab cd"));
    ASSERT_EQ(view->richTextRunsArray().size(), 1);
    const auto emoji = view->richTextRunsArray().first();
    EXPECT_EQ(emoji->type, int(LomRichTextBaseRun::Emoji));
    EXPECT_EQ(emoji->originalText, QStringLiteral("[57]"));
    EXPECT_EQ(emoji->range, (plat::Range{2, 1}));
    EXPECT_FALSE(emoji->isResponseTouch);

    // Laid out: a square 1.1 times the font's height, its bottom 1.1 times
    // the descent below the baseline, right after "ab".
    const QFontMetricsF metrics(view->font());
    const auto laidOut = onlyRun(view->richTextRunsArray(), LomRichTextBaseRun::Emoji);
    ASSERT_NE(laidOut, nullptr);
    const QList<QRectF> rects = view->rectsOfRun(laidOut.get());
    ASSERT_EQ(rects.size(), 1);
    const QRectF square = rects.first();
    const qreal side = (metrics.ascent() + metrics.descent()) * 1.1;
    EXPECT_NEAR(square.width(), side, 0.01);
    EXPECT_NEAR(square.height(), side, 0.01);
    EXPECT_NEAR(square.left(), metrics.horizontalAdvance(QStringLiteral("ab")), 1.0);
    const qreal baseline = metrics.ascent() * 1.1; // first line
    EXPECT_NEAR(square.bottom(), baseline + metrics.descent() * 1.1, 0.01);
    EXPECT_EQ(view->textAnalyzed(), QStringLiteral("ab cd"));

    // The picture is drawn in that square: its orange and red show there and
    // not left of it, where "ab" is.
    const QImage shot = plat::snapshot(view, 2);
    auto colourful = [&](const QRectF& r) {
        int n = 0;
        const QRect pixels = QRectF(r.topLeft() * 2, r.size() * 2).toRect().intersected(shot.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                n += QColor(shot.pixel(x, y)).hsvSaturation() > 120;
        return n;
    };
    EXPECT_GT(colourful(square), int(side * side));
    EXPECT_EQ(colourful(QRectF(0, 0, square.left() - 1, square.bottom())), 0);
}

TEST_F(LomRichTextViewTest, TheEmojiScanFindsKnownTokensOnly)
{
    const struct {
        const char* text;
        const char* analysed;
        QList<plat::Range> runs;
    } cases[] = {
        {"[57][58]", "  ", {{0, 1}, {1, 1}}},
        {"x[99]y[57]", "x[99]y ", {{6, 1}}}, // an unknown token stays, the scan goes on
        {"ab[5", "ab[5", {}},                // an unfinished token at the end stays
        {"a[5[57]", "a[5 ", {{3, 1}}},       // a second opener starts over
        {"(好)[57]", "(好)[57]", {}},        // "(" and "]": "(" opens, "[57]" stays
        {"没有表情", "没有表情", {}},
        {"[#谢谢]", "[#谢谢]", {}}, // a text code is not an image code
    };
    for (const auto& c : cases) {
        LomRichTextRuns runs;
        EXPECT_EQ(LomRichTextEmojiRun::analyzeText(QString::fromUtf8(c.text), runs), QString::fromUtf8(c.analysed))
            << c.text;
        QList<plat::Range> ranges;
        for (const auto& run : runs)
            ranges << run->range;
        EXPECT_EQ(ranges, c.runs) << c.text;
    }
    // Without tables every token stays plain.
    InputContentInChatViewManger::sharedInstance().setGlobal_TopicEmoji({});
    InputContentInChatViewManger::sharedInstance().setGlobal_WebEmoji({});
    LomRichTextRuns runs;
    EXPECT_EQ(LomRichTextEmojiRun::analyzeText(QStringLiteral("ab[57]cd"), runs), QStringLiteral("ab[57]cd"));
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(LomRichTextViewTest, ALinkAfterEmojiIsFoundAndATouchOnItIsReported)
{
    view->setText(EmojiShifterUtil::convertTextCodes(QStringLiteral("[#微笑]看 http://www.example.cn/a?b=1 好")));
    ASSERT_TRUE(view->text().startsWith(QStringLiteral("[1]")));
    const auto link = onlyRun(view->richTextRunsArray(), LomRichTextBaseRun::URL);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->originalText, QStringLiteral("http://www.example.cn/a?b=1"));
    EXPECT_EQ(link->range.location, 3); // in the analysed text, after the emoji became one space
    EXPECT_TRUE(link->isResponseTouch);
    EXPECT_NE(dynamic_cast<LomRichTextURLRun*>(link.get()), nullptr);

    const auto touchable = view->richTextRunRectDic();
    ASSERT_EQ(touchable.size(), 1);
    EXPECT_EQ(touchable.first().second, link.get());

    // A finger on the link: reported going down and coming up.
    EXPECT_TRUE(plat::tapAt(view, touchable.first().first.center().toPoint()));
    EXPECT_EQ(recorder.touches, (QStringList{"begin http://www.example.cn/a?b=1", "end http://www.example.cn/a?b=1"}));
    // A finger on the emoji or on plain text: nothing.
    recorder.touches.clear();
    EXPECT_TRUE(plat::tapAt(view, QPoint(5, 5)));
    EXPECT_TRUE(plat::tapAt(view, QPoint(290, 190)));
    EXPECT_TRUE(recorder.touches.isEmpty());
}

TEST_F(LomRichTextViewTest, LongTextsWrapAndTheHeightFollowsTheWidth)
{
    const QString text = QStringLiteral("今天下午三点半在学校礼堂举行家长会[1]，请各位家长准时参加。"
                                        "会后班主任会和大家交流孩子们这学期的学习情况[66][57]，谢谢配合！");
    view->setText(text);
    const QFontMetricsF metrics(view->font());
    const qreal step = metrics.ascent() + metrics.descent() + 1.5;
    const int lines = view->numberOfLines();
    EXPECT_GE(lines, 3);
    const int height = view->heightForWidth(300);
    EXPECT_EQ(height, int(std::ceil(metrics.ascent() * 1.1 + (lines - 1) * step + metrics.descent() * 1.1)));
    // Measured without a view, at the same width: the same height; narrower: taller.
    EXPECT_EQ(LomRichTextView::heightForText(text, view->font(), 1.5f, 300), height);
    EXPECT_GT(view->heightForWidth(150), height);
    EXPECT_EQ(view->sizeThatFits(QSize(300, 0)), QSize(300, height));
    // Every run is somewhere inside the text's height.
    for (const auto& run : view->richTextRunsArray())
        for (const QRectF& r : view->rectsOfRun(run.get()))
            EXPECT_LE(r.bottom(), height + 0.01) << run->originalText.toStdString();

    // Line breaks start new lines; an empty text takes no room.
    EXPECT_EQ(LomRichTextView::heightForText(QStringLiteral("一\n\n二"), view->font(), 1.5f, 300),
              int(std::ceil(metrics.ascent() * 1.1 + 2 * step + metrics.descent() * 1.1)));
    EXPECT_EQ(LomRichTextView::heightForText(QString(), view->font(), 1.5f, 300), 0);
}

// A view narrower than any character still lays out every character, one a
// line, and ends.
TEST_F(LomRichTextViewTest, AViewNarrowerThanACharacterStillEndsItsLayout)
{
    view->setFrame(QRect(0, 0, 1, 400));
    view->setText(QStringLiteral("家校[57]😀a"));
    EXPECT_EQ(view->numberOfLines(), 5); // 家, 校, the picture, 😀, a
    EXPECT_FALSE(plat::snapshot(view).isNull());
    view->setFrame(QRect(0, 0, 0, 0));
    EXPECT_GE(view->numberOfLines(), 1);
}

TEST_F(LomRichTextViewTest, TheSendersNameIsColouredUpToTheColon)
{
    view->setFrame(QRect(0, 0, 300, 40));
    view->setText(QStringLiteral("王老师:明天带好作业"));
    view->setBShowName(true);
    const QFontMetricsF metrics(view->font());
    const qreal nameEnd = metrics.horizontalAdvance(QStringLiteral("王老师"));
    const QImage shot = plat::snapshot(view, 2);
    auto countNear = [&](const QColor& wanted, qreal from, qreal to) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = int(from * 2); x < int(to * 2); ++x) {
                const QColor c(shot.pixel(x, y));
                n += std::abs(c.red() - wanted.red()) < 40 && std::abs(c.green() - wanted.green()) < 40
                     && std::abs(c.blue() - wanted.blue()) < 40;
            }
        return n;
    };
    const QColor name(0x0D, 0x92, 0xDD);
    EXPECT_GT(countNear(name, 0, nameEnd), 50);
    EXPECT_EQ(countNear(name, nameEnd, 300), 0); // the colon and the greeting keep the text colour
    EXPECT_GT(countNear(QColor(0, 0, 0), nameEnd, 300), 50);
}

TEST_F(LomRichTextViewTest, PictureOfAMessageWithEmojiAndALinkIsSharpAtTwiceTheScale)
{
    auto* bubble = new plat::View(QRect(0, 0, 320, 130), window.get());
    bubble->setBackgroundColor(QColor(255, 255, 255));
    auto* message = new LomRichTextView(QRect(12, 10, 296, 110), bubble);
    message->setFont(plat::Font::systemFont(15));
    message->setText(EmojiShifterUtil::convertTextCodes(
        QStringLiteral("王老师:今天的作业[#点赞]大家完成得很好[#开心][#爱心]！资料在 www.example.cn/zy 下载，"
                       "明天见[#再见][#谢谢] 系统表情😀也能显示")));
    message->setBShowName(true);
    const int height = message->heightForWidth(296);
    EXPECT_LE(height, 110);

    const QImage twice = plat::snapshot(bubble, 2);
    ASSERT_EQ(twice.size(), QSize(640, 260));
    ASSERT_TRUE(twice.save(screenshotFolder() + "/rich_text_message.png"));

    // Each emoji is drawn from its shapes at twice the pixels (as a drawing
    // made for that size would look), not blown up from fewer pixels.
    QImage reference(twice.size(), QImage::Format_ARGB32_Premultiplied);
    reference.setDevicePixelRatio(2);
    reference.fill(Qt::white);
    QPainter painter(&reference);
    const QImage once = plat::snapshot(bubble, 1).scaled(640, 260, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QList<QPair<QRect, QString>> emoji;
    for (const auto& run : message->richTextRunsArray()) {
        if (run->type != LomRichTextBaseRun::Emoji)
            continue;
        const QRectF r = message->rectsOfRun(run.get()).first().translated(12, 10);
        plat::Image::drawNamed(painter, run->originalText, r);
        emoji.append({QRect(QPoint(int(r.left() * 2) + 1, int(r.top() * 2) + 1),
                            QPoint(int(r.right() * 2) - 1, int(r.bottom() * 2) - 1)),
                      run->originalText});
    }
    painter.end();
    for (const auto& [pixels, name] : emoji) {
        EXPECT_LT(meanDifference(twice, reference, pixels), 2.0) << name.toStdString();
        EXPECT_GT(meanDifference(once, reference, pixels), 4.0) << name.toStdString();
    }
    EXPECT_EQ(emoji.size(), 5);
}

// A text measured with sizeForText and drawn at that size loses nothing: an
// emoji at its end (drawn from the colour font the text falls back to) is
// whole, the same ink as in a view with room to spare.
TEST_F(LomRichTextViewTest, ATextDrawnAtItsMeasuredSizeIsWholeWithEmojiAtItsEnd)
{
    const QFont font = plat::Font::systemFont(15);
    const auto ink = [](const QImage& picture) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 235)
                    ++count;
        return count;
    };
    const QStringList texts{QStringLiteral("收到👌"), QStringLiteral("好的😀😀"), QStringLiteral("👍"),
                            QStringLiteral("ok 🎉"), QStringLiteral("明天见[#再见]")};
    for (const QString& raw : texts) {
        SCOPED_TRACE(raw.toStdString());
        const QString text = EmojiShifterUtil::convertTextCodes(raw);
        const QSize size = LomRichTextView::sizeForText(text, font, 0, 180);
        ASSERT_GT(size.width(), 0);
        auto* ground = new plat::View(QRect(0, 0, 320, 100), window.get());
        ground->setBackgroundColor(Qt::white);
        auto* fitted = new LomRichTextView(QRect(QPoint(4, 4), size), ground);
        fitted->setFont(font);
        fitted->setText(text);
        auto* roomy = new LomRichTextView(QRect(4, 50, size.width() + 40, size.height() + 20), ground);
        roomy->setFont(font);
        roomy->setText(text);
        const QImage picture = plat::snapshot(ground, 2);
        const QImage drawnFitted = picture.copy(0, 0, 640, 96);
        const QImage drawnRoomy = picture.copy(0, 96, 640, 104);
        EXPECT_GT(ink(drawnRoomy), 50);
        EXPECT_EQ(ink(drawnFitted), ink(drawnRoomy));
        if (raw == texts.first()) {
            ASSERT_TRUE(picture.save(screenshotFolder() + "/rich_text_emoji_at_end.png"));
        }
        delete ground;
    }
}
