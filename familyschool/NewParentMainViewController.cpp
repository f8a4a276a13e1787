/*
 * Builds the home screen of the family-school tab: a strip on top that opens the feed, and below
 * it a grid of tiles that differs for teachers and parents. A tile reports its index to
 * mainViewClickIndex, which looks up the action by position and pushes the matching screen. The
 * grid is built once, while the strip is rebuilt at each appearance and on the unread
 * notification, to bring its red dot up to date.
 */
#include "familyschool/NewParentMainViewController.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/screens/PushOrDelete.h"
#include "app/screens/ScreenEntries.h"
#include "app/screens/TabRootItem.h"
#include "familyschool/LoveViewController.h"
#include "familyschool/SendMessageViewController.h"
#include "familyschool/SubParentViewController.h"
#include "news/ZXMainViewController.h"
#include "news/appActivityViewController.h"
#include "services/SqliteDataManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"

#include <cmath>

namespace {

constexpr int kStripHeight = 50;
constexpr int kTileHeight = 90;
// createTopView asks for news under this number and quanClick marks it as seen under the same one;
// with two different numbers the dot would not go out.
constexpr int kClassDynamicsNotice = 1001;

// A tile's place in its grid is what a tap reports, so inserting or moving one needs the same
// change in the lists of mainViewClickIndex. Grid sizes are multiples of three because
// createMainView divides by three to count the rows: 12 tiles give 4 rows, 9 give 3.
struct Tile {
    const char* image;
    const char* title;
};

// The last two entries are blank tiles that fill the last row.
const QList<Tile> kTeacherGrid{
    {"btn-fahd", "发互动"},
    {"btn-fabg", "发办公"},
    {"btn-qinqinghm", "亲情号码"},
    {"btn-receive", "互动收件箱"},
    {"btn-bangongcollect", "办公收件箱"},
    {"btn-hudongcollect", "收藏"},
    {"btn-picture", "相册"},
    {"btn-cloud", "云盘"},
    {"btn-new", "资讯"},
    {"btn-activity", "活动"},
    {"", ""},
    {"", ""},
};

const QList<Tile> kParentGrid{
    {"btn-receive", "收件箱"},
    {"btn-fahd", "发互动"},
    {"btn-hudongcollect", "收藏"},
    {"btn-picture", "相册"},
    {"btn-cloud", "云盘"},
    {"btn-new", "资讯"},
    {"btn-activity", "活动"},
    {"", ""},
    {"", ""},
};

} // namespace

NewParentMainViewController::NewParentMainViewController()
{
    setTitle(QStringLiteral("家校互动"));
    TabRootItem::apply(this, QStringLiteral("家校圈"), QStringLiteral("chat-index_chatting11"),
                       QStringLiteral("chat-index_chatting-click11"));
}

NewParentMainViewController::~NewParentMainViewController()
{
    // The observer added in viewDidLoad captures this, so it must not outlive the screen.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

bool NewParentMainViewController::isTeacher()
{
    const globinfo& signIn = globinfo::getInstance();
    // Asked when the grid is built and again at each tap. Tiles and actions fit together as long
    // as the signed-in ids do not change in between.
    return signIn.user_id() == signIn.imuser_id();
}

void NewParentMainViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    plat::NotificationCenter::defaultCenter().addObserver(this, KEY_FORCE_UNREAD_NUM,
                                                          [this](const plat::Notification&) { reloadTableData(); });
    // The scroll view comes first, since the strip and the tiles are both added to it.
    createScrollView();
    createTopView();
    createMainView();
}

void NewParentMainViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // After a visit to the feed the news is marked as seen, and this rebuild is what hides the
    // dot.
    createTopView();
}

void NewParentMainViewController::createScrollView()
{
    scroll = new plat::ScrollView(view()->rect(), view());
    scroll->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    scroll->setBackgroundColor(plat::Color::clear());
    scroll->setShowsHorizontalScrollIndicator(false);
}

void NewParentMainViewController::createTopView()
{
    // The old strip is removed before a new one takes its place, as this method runs many times
    // during the life of the screen.
    if (topView)
        topView->removeFromSuperview();
    const int width = view()->width();
    auto* strip = new plat::View(QRect(0, 0, width, kStripHeight));
    strip->setBackgroundColor(plat::Color::white());

    auto* button = new plat::Button(QRect(0, 0, width, kStripHeight), strip);
    button->addTarget([this] { quanClick(); });
    auto* icon = new plat::ImageView(QRect(20, 10, 30, 30), button);
    icon->setImage(plat::Image::named(QStringLiteral("btn-state")));
    auto* label = new plat::Label(QRect(60, 15, 55, 20), button);
    label->setFont(plat::Font::systemFont(16));
    label->setText(QStringLiteral("家校圈"));
    auto* dot = new plat::ImageView(QRect(115, 12, 8, 8), button);
    dot->setImage(plat::Image::named(QStringLiteral("tab_number")));
    dot->setHidden(!SqliteDataManager::sharedInstance().isHasNewNoti(kClassDynamicsNotice));

    scroll->addSubview(strip);
    topView = strip;
    // The button and the dot belong to the strip, so both pointers have to move to the new one
    // along with topView.
    stripButton_ = button;
    redDot_ = dot;
}

void NewParentMainViewController::quanClick()
{
    // Marked before the feed is pushed, so that the strip built on return already finds nothing
    // new.
    SqliteDataManager::sharedInstance().setNotiToMaxIdWith(kClassDynamicsNotice);
    push(ScreenEntries::feed(LoginUserUtil::userId(), QStringLiteral("0")));
}

void NewParentMainViewController::createMainView()
{
    const QList<Tile>& grid = isTeacher() ? kTeacherGrid : kParentGrid;
    const double screenWidth = view()->width();
    // Three tiles of width w and four gaps g fill the width. At 320, w is about 105.67 and g is
    // 0.75.
    const double w = screenWidth / 3 - 1;
    const double g = (screenWidth - 3 * w) / 4;
    const int top = kStripHeight + 10;
    for (int i = 0; i < grid.size(); ++i) {
        const double left = g + (w + g) * (i % 3);
        // Both edges are rounded, not the width, so rounding errors do not add up across a row. At
        // 320 the tiles span 1 to 106, 107 to 213 and 214 to 319: widths of 105, 106 and 105 with
        // gaps of one.
        const int x0 = int(std::lround(left));
        const int x1 = int(std::lround(left + w));
        const int y = int(std::lround((g + kTileHeight) * (i / 3) + top));
        ItemView* tile =
            ItemView::initOneViewWithFrame(QRect(x0, y, x1 - x0, kTileHeight), QString::fromUtf8(grid.at(i).image),
                                           QString::fromUtf8(grid.at(i).title));
        // The offset of 10 is taken off again in mainViewClickIndex; the two must change together.
        tile->Index = i + 10;
        tile->mainViewDelegate = this;
        scroll->addSubview(tile);
        tiles_.append(tile);
    }
    const int rows = int(grid.size()) / 3;
    // Adds the strip and the space of 10 below it to the rows: four rows come to 363 + 60 = 423,
    // and three rows to 272 + 60 = 332.
    scroll->setContentSize(QSize(int(screenWidth), int(std::lround((g + kTileHeight) * rows)) + 10 + kStripHeight));
}

void NewParentMainViewController::reloadTableData()
{
    createTopView();
    // The launch information is handled only if the stored flag says that a push started the app;
    // the strip is refreshed either way.
    if (plat::UserDefaults::standard().stringForKey(KEY_LAUNCH_FROM_PUSH) == QLatin1String("1"))
        globinfo::launchFromPushInfo();
}

void NewParentMainViewController::push(plat::ViewController* screen)
{
    // The callers pass on what they get from ScreenEntries without a test, so a null screen is
    // dropped here and the tap does nothing.
    if (!screen)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    pushOrDelete(this, screen);
}

void NewParentMainViewController::openCompose(const QString& messageClass)
{
    // Kept beyond this call because the parent's favourites tile later passes it on as its send
    // type. openInbox does the same.
    sendType = messageClass;
    auto* compose = new SendMessageViewController();
    compose->sendType = messageClass;
    compose->queryType = messageClass;
    compose->commandType = QStringLiteral("send_box");
    push(compose);
}

void NewParentMainViewController::openInbox(const QString& messageClass)
{
    sendType = messageClass;
    auto* box = new SubParentViewController();
    box->setQueryType(messageClass);
    box->setCommandType(QStringLiteral("receive_box"));
    box->setSendType(messageClass);
    push(box);
}

void NewParentMainViewController::mainViewClickIndex(int index)
{
    enum class Opens {
        Nothing,
        ComposeInteraction,
        ComposeOffice,
        FamilyNumbers,
        InboxInteraction,
        InboxOffice,
        Favourites,
        Albums,
        NetDisk,
        Information,
        Activities
    };
    using O = Opens;
    static const QList<Opens> teacher{O::ComposeInteraction, O::ComposeOffice, O::FamilyNumbers, O::InboxInteraction,
                                      O::InboxOffice,        O::Favourites,    O::Albums,        O::NetDisk,
                                      O::Information,        O::Activities};
    static const QList<Opens> parent{O::InboxInteraction, O::ComposeInteraction, O::Favourites, O::Albums,
                                     O::NetDisk,          O::Information,        O::Activities};
    const bool teacherGrid = isTeacher();
    // Index 12 is place 2: family numbers for a teacher, favourites for a parent. Blank tiles have
    // no entry in these lists, so a teacher's index 20, place 10, falls back to Nothing, as would
    // an index below 10.
    const Opens opens = (teacherGrid ? teacher : parent).value(index - 10, O::Nothing);
    switch (opens) {
    case O::Nothing:
        return;
    case O::ComposeInteraction:
        return openCompose(QStringLiteral("2"));
    case O::ComposeOffice:
        return openCompose(QStringLiteral("1"));
    case O::InboxInteraction:
        return openInbox(QStringLiteral("2"));
    case O::InboxOffice:
        return openInbox(QStringLiteral("1"));
    case O::FamilyNumbers:
        return push(new LoveViewController());
    case O::Favourites: {
        auto* box = new SubParentViewController();
        box->setCommandType(QStringLiteral("fav_box"));
        // Only a parent's favourites are given a query type and a send type; for a teacher the box
        // keeps its own initial values.
        if (!teacherGrid) {
            box->setQueryType(QStringLiteral("2"));
            box->setSendType(sendType);
        }
        return push(box);
    }
    case O::Albums:
        return push(ScreenEntries::albums());
    case O::NetDisk:
        return push(ScreenEntries::netDisk());
    case O::Information:
        return push(new ZXMainViewController());
    case O::Activities:
        return push(new appActivityViewController());
    }
}
