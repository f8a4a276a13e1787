/*
 * Checks a label that finds web addresses in its text, draws pictures over placeholder characters,
 * shows a menu on a long press and can let touches through. Setting a text makes the label search
 * it again, and the links are then looked up by character index or by point. The tests use a real
 * window, since presses, taps and pictures depend on the layout.
 */
#include "tests/emoji/EmojiTestSupport.h"

#include "emoji/NimAttributedLabel.h"

#include "platform/ui/Font.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <memory>

namespace {

class NimAttributedLabelTest : public EmojiTest {
protected:
    void SetUp() override
    {
        EmojiTest::SetUp();
        window = std::make_unique<plat::Window>();
        label = new NimAttributedLabel(QRect(10, 100, 300, 80), window.get());
        window->makeKeyAndVisible();
    }

    static NimAttributedLabel::AttributedText plain(const QString& text) { return {text, {}}; }

    std::unique_ptr<plat::Window> window;
    NimAttributedLabel* label = nullptr;
};

} // namespace

TEST_F(NimAttributedLabelTest, TheFirstWebAddressOfATextWithPicturesBecomesALink)
{
    // Ranges count characters of the decoded text, not bytes: "作业见 " has 4, so the first link
    // starts at 4, and its 17 characters stop before the blank.
    const struct {
        const char* text;
        plat::Range link; // length 0: no link
    } cases[] = {
        {"作业见 http://a.cn/x?y=1 明天交", {4, 17}}, // up to the blank after it
        {"资料 www.b.cn/z", {3, 10}},
        {"看 abc.com 的通知", {2, 7}}, // a word ending in ".com"
        {"abc.com的通知", {0, 7}},     // at the very start
        {"没有网址", {0, 0}},
    };
    for (const auto& c : cases) {
        label->setAttString(plain(QString::fromUtf8(c.text)), {});
        if (c.link.length == 0) {
            EXPECT_TRUE(label->customLinks().isEmpty()) << c.text;
            continue;
        }
        ASSERT_EQ(label->customLinks().size(), 1) << c.text;
        EXPECT_EQ(label->customLinks().first().range, c.link) << c.text;
        EXPECT_EQ(label->linkAtCharacterIndex(c.link.location)->range, c.link) << c.text;
        // The end is the first index past the link, 4 + 17 = 21 in the first case, and no longer
        // belongs to it.
        EXPECT_FALSE(label->linkAtCharacterIndex(c.link.end()).has_value()) << c.text;
    }
    // A link text that is no address gives a link without one.
    label->setAttString(plain(QStringLiteral("看 a%%.com")), {});
    ASSERT_EQ(label->customLinks().size(), 1);
    EXPECT_FALSE(label->customLinks().first().url.isValid());

    // Found addresses come before links added by hand.
    label->setText(QStringLiteral("  \r\n网址 https://c.cn/d 到此\r\n结束 "));
    // Blanks and line breaks around the text are cut off and "\r\n" becomes "\n". Link positions
    // count in this shortened text, where the address starts at 3.
    EXPECT_EQ(label->attributedText().text, QStringLiteral("网址 https://c.cn/d 到此\n结束"));
    label->addCustomLink(QUrl("http://other.cn"), plat::Range{0, 10});
    EXPECT_EQ(label->linkAtCharacterIndex(4)->url, QUrl("https://c.cn/d"));
    EXPECT_EQ(label->linkAtCharacterIndex(0)->url, QUrl("http://other.cn"));
    // Takes effect on the text already set: the found address goes, and the link added by hand,
    // which also covers index 4, comes to light.
    label->setAutomaticallyAddLinksForType(0);
    EXPECT_EQ(label->linkAtCharacterIndex(4)->url, QUrl("http://other.cn"));
}

TEST_F(NimAttributedLabelTest, AHeldPressOfASecondShowsTheMenuAndAShorterOneDoesNot)
{
    label->setText(QStringLiteral("长按这段文字"));
    plat::MenuController& menu = plat::MenuController::sharedMenuController();
    // The short press goes first because the menu controller is shared, and a menu already open
    // would hide the result.
    ASSERT_TRUE(plat::pressAt(label, QPoint(30, 40), 400));
    EXPECT_FALSE(menu.isMenuVisible());

    ASSERT_TRUE(plat::pressAt(label, QPoint(30, 40), 1200));
    ASSERT_TRUE(menu.isMenuVisible());
    QStringList titles;
    for (const auto& item : menu.menuItems())
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{"转发", "拷贝", "删除"}));
    EXPECT_TRUE(label->canPerformAction("copy:"));
    EXPECT_FALSE(label->canPerformAction("paste:"));
    // Each command only closes the menu; the text stays.
    ASSERT_TRUE(menu.tapMenuItem(2));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(label->attributedText().text, QStringLiteral("长按这段文字"));
}

TEST_F(NimAttributedLabelTest, PicturesShowOnTheirCharactersOnlyWhileTheTextShowsThem)
{
    label->setFrame(QRect(10, 100, 300, 24)); // one line high
    label->setFont(plat::Font::systemFont(14));
    // The wide blanks at index 2 and at the end keep the places for the two pictures. The text is
    // too long for one line of 300 points, so the second picture falls below the 24 points shown.
    const QString text = QStringLiteral("开头　这一行放不下的很长很长很长很长很长很长的文字，第二行　");
    label->setAttString(plain(text), {{{"location", 2}, {"fileName", "[57]"}},
                                      {{"location", int(text.size() - 1)}, {"fileName", "[58]"}}});
    const QImage shot = plat::snapshot(label, 2);
    ASSERT_TRUE(shot.save(screenshotFolder() + "/attributed_label.png"));
    // Takes columns in points and doubles them, as the snapshot has twice the scale. Grey text and
    // ground have no saturation, so what counts is the pictures.
    auto colourful = [&](int fromX, int toX) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = fromX * 2; x < toX * 2; ++x)
                n += QColor(shot.pixel(x, y)).hsvSaturation() > 120;
        return n;
    };
    EXPECT_GT(colourful(0, 60), 40);  // the lantern on the first line
    EXPECT_EQ(colourful(60, 300), 0); // the balloons are on a line that does not show
}

TEST_F(NimAttributedLabelTest, TouchesOffTheLinksCanPassThrough)
{
    auto* below = new plat::View(QRect(0, 300, 320, 60), window.get());
    int tapsBelow = 0;
    below->addTapHandler([&] { ++tapsBelow; });
    // Changing the parent hides a Qt widget, hence the show() further down.
    label->setParent(below);
    label->setFrame(QRect(0, 0, 320, 60));
    label->show();
    label->setText(QStringLiteral("http://a.cn/x 之后的文字"));
    label->setOnlyCatchTouchesOnLinks(true);
    EXPECT_TRUE(plat::tapAt(below, QPoint(300, 30)));
    EXPECT_EQ(tapsBelow, 1);
    EXPECT_TRUE(label->linkAtPoint(QPoint(10, 10)).has_value());
    // Off the links the label denies holding the point, which lets the view below receive the tap.
    EXPECT_FALSE(label->pointInside(QPoint(300, 30)));
    label->setOnlyCatchTouchesOnLinks(false);
    EXPECT_TRUE(plat::tapAt(below, QPoint(300, 30)));
    // Still 1: with the option off the label keeps the tap for itself.
    EXPECT_EQ(tapsBelow, 1);
    EXPECT_GT(label->sizeThatFits(QSize(320, 0)).height(), 10);
    label->setText(QString());
    EXPECT_EQ(label->sizeThatFits(QSize(320, 0)), QSize(0, 0));
}
