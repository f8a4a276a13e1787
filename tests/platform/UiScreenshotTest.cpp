/*
 * Draws whole screens built from the platform's controllers into pictures, saves them for viewing
 * and checks chosen pixels, so that a missing font, a blank area or a wrong colour fails the test.
 * The sample screen sits in a navigation stack inside a tab controller inside a window; its
 * picture is reduced to one pixel per point, and regions of it are judged by exact colour, by the
 * number of distinct colours or by the number of dark pixels. Emoji are checked apart, on a label
 * without a window.
 */
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QSet>

#include <memory>

namespace {

// A small settings-like screen: grouped rows with Chinese texts and a
// sign-out button under them.
class SampleScreen : public plat::TableViewController {
public:
    SampleScreen() : TableViewController(plat::TableViewStyle::Grouped) { setTitle(QStringLiteral("设置")); }

    int numberOfSectionsInTableView(plat::TableView*) override { return 2; }
    int numberOfRowsInSection(plat::TableView*, int section) override { return section == 0 ? 3 : 2; }
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* table, const plat::IndexPath& ip) override
    {
        auto* cell = table->dequeueReusableCellWithIdentifier("setcell");
        if (!cell)
            cell = new plat::TableViewCell(plat::TableViewCellStyle::Value1, "setcell");
        // Section 0 has three texts and section 1 two, the same counts numberOfRowsInSection
        // gives; a row more there would index past the end of the list.
        static const QStringList first{QStringLiteral("重置密码"), QStringLiteral("清空缓存"), QStringLiteral("关于")};
        static const QStringList second{QStringLiteral("新消息提醒"), QStringLiteral("当前版本")};
        cell->textLabel()->setText(ip.section == 0 ? first[ip.row] : second[ip.row]);
        // Detail and accessory are set for each row, also when empty, because a dequeued cell may
        // still show those of the row it served before.
        cell->detailTextLabel()->setText(ip.section == 1 && ip.row == 1 ? QStringLiteral("2.5.0") : QString());
        cell->setAccessoryType(ip.section == 0 ? plat::TableViewCellAccessoryType::DisclosureIndicator
                                               : plat::TableViewCellAccessoryType::None);
        return cell;
    }
    QString titleForHeaderInSection(plat::TableView*, int section) override
    {
        return section == 1 ? QStringLiteral("通用") : QString();
    }

protected:
    void viewDidLoad() override
    {
        auto* footer = new plat::View(QRect(0, 0, 320, 90));
        auto* signOut = new plat::Button(QRect(15, 24, 290, 44), footer);
        signOut->setTitle(QStringLiteral("退出登录"));
        signOut->titleLabel()->setFont(plat::Font::boldSystemFont(17));
        signOut->setBackgroundColor(plat::Color::rgb(255, 83, 73));
        signOut->setCornerRadius(6);
        tableView()->setTableFooterView(footer);
    }
};

QString screenshotFolder()
{
    // An unset and an empty variable are treated alike: both lead to a folder beside the one that
    // holds the program. absolutePath() takes the `..` out of the result.
    const QString fromEnv = qEnvironmentVariable("VZ_SCREENSHOT_DIR");
    const QString folder = fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() + "/../screenshots" : fromEnv;
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

// Distinct colours in a region: a blank or one-colour picture has very few.
int colourCount(const QImage& image, const QRect& region)
{
    QSet<QRgb> colours;
    // QRect's bottom() and right() are the last row and column inside the region, hence `<=`. The
    // region has to lie within the image.
    for (int y = region.top(); y <= region.bottom(); y += 1)
        for (int x = region.left(); x <= region.right(); x += 1)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Pixels clearly darker than the background: drawn text.
int darkPixels(const QImage& image, const QRect& region)
{
    // Grey values run from 0 for black to 255 for white. The coloured areas of the sample do not
    // count as text: the bar's (96, 205, 246) gives 173 and the button's (255, 83, 73) gives 140,
    // both above 110.
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
    return count;
}

} // namespace

class ScreenshotTest : public testsupport::AppTest {};

TEST_F(ScreenshotTest, ASmallScreenDrawsItsChineseTextsBarAndButton)
{
    plat::NavigationBar::appearance().barTintColor = plat::Color::rgb(96, 205, 246);
    plat::NavigationBar::appearance().titleColor = plat::Color::white();

    auto* screen = new SampleScreen();
    auto* nav = new plat::NavigationController(screen);
    auto* other = new plat::ViewController();
    other->setTitle(QStringLiteral("消息"));
    auto* tabs = new plat::TabBarController();
    // The settings stack is the second tab, so index 1 below brings it to the front while the
    // badge stays on the unselected tab.
    tabs->setViewControllers({new plat::NavigationController(other), nav});
    screen->tabBarItem()->setTitle(QStringLiteral("我的"));
    screen->tabBarItem()->setSelectedTitleColor(plat::Color::fromHexString("23baff"));
    other->tabBarItem()->setBadgeValue("3");
    tabs->setSelectedIndex(1);

    plat::Window window;
    window.setRootViewController(tabs);
    window.makeKeyAndVisible();

    // The texts are drawn in a font that has Chinese glyphs, not as empty boxes.
    const QFontMetrics metrics(plat::Font::systemFont(17));
    for (const QChar c : QStringLiteral("设置重置密码清空缓存退出登录"))
        EXPECT_TRUE(metrics.inFont(c)) << plat::Font::familyName().toStdString() << " lacks U+"
                                       << QString::number(c.unicode(), 16).toStdString();

    const QImage image = plat::snapshot(&window);
    // The image is in device pixels: at a ratio of 2 it would be 640 x 1136, which divides back to
    // 320 x 568 points.
    ASSERT_EQ(image.size() / image.devicePixelRatio(), QSize(320, 568));
    const QString path = screenshotFolder() + "/ui_sample_screen.png";
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));

    // Coordinates from here on are points. The default fast scaling picks existing pixels and
    // blends none, so flat areas keep the exact colours compared below.
    const QImage shot = image.scaled(QSize(320, 568) * 1);
    // The bar is the bar colour with a white title on it.
    EXPECT_EQ(QColor(shot.pixel(5, 30)), plat::Color::rgb(96, 205, 246));
    EXPECT_GT(colourCount(shot, QRect(100, 20, 120, 44)), 8);
    // The rows have dark Chinese text, the tab bar its titles and badge.
    EXPECT_GT(darkPixels(shot, QRect(10, 64, 200, 180)), 100);
    EXPECT_GT(colourCount(shot, QRect(0, 568 - 49, 320, 49)), 8);
    // The sign-out button is red with white text.
    const QRect button = screen->tableView()->tableFooterView()->findChild<plat::Button*>()->geometry().translated(
        screen->tableView()->tableFooterView()->mapTo(&window, QPoint()));
    // The button's geometry is relative to the footer, so the footer's place in the window was
    // added. Four points in at mid-height is clear of the rounded corners, which reach 6 points
    // from top and bottom.
    EXPECT_EQ(QColor(shot.pixel(button.left() + 4, button.center().y())), plat::Color::rgb(255, 83, 73));
    EXPECT_GT(colourCount(shot, button), 8);

    // Pictures of a pushed screen, an alert and a waiting panel.
    auto* about = new plat::ViewController();
    about->setTitle(QStringLiteral("关于"));
    about->navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(QStringLiteral("分享"), [] {}));
    auto* text = new plat::Label(QRect(20, 20, 280, 60), about->view());
    text->setNumberOfLines(0);
    text->setText(QStringLiteral("家校互动平台，让老师和家长随时沟通。"));
    nav->pushViewController(about, true);
    EXPECT_TRUE(plat::snapshot(&window).save(screenshotFolder() + "/ui_pushed.png"));
    // Back to the settings screen, which the alert and the waiting panel are then drawn over.
    nav->popViewControllerAnimated(false);

    auto* alert = new plat::AlertView(QStringLiteral("警告"), QStringLiteral("确定注销?"), nullptr,
                                      QStringLiteral("取消"), {QStringLiteral("确定")});
    alert->show();
    EXPECT_TRUE(plat::snapshot(&window).save(screenshotFolder() + "/ui_alert.png"));
    alert->clickButtonAtIndex(0);
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(screen->view(), true);
    hud->setLabelText(QStringLiteral("正在登录..."));
    EXPECT_TRUE(plat::snapshot(&window).save(screenshotFolder() + "/ui_hud.png"));
}

// Emoji in a text are drawn from the colour emoji font that scripts/deps
// installs beside the Chinese one, not as empty boxes.
TEST_F(ScreenshotTest, EmojiAreDrawnInColour)
{
    plat::Label label(QRect(0, 0, 120, 40), nullptr);
    label.setFont(plat::Font::systemFont(24));
    label.setTextColor(QColor(Qt::black));
    label.setBackgroundColor(QColor(Qt::white));
    label.setText(QStringLiteral("😀🎉"));
    const QImage picture = label.grab().toImage();
    // Black, white and the greys between have a saturation of 0, so black glyphs or empty boxes on
    // the white label add nothing; strongly coloured pixels count.
    int coloured = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            coloured += picture.pixelColor(x, y).hsvSaturation() > 100 ? 1 : 0;
    }
    EXPECT_GT(coloured, 100);
}
