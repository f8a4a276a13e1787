/*
 * Drives a grouped table from two parallel lists, one of titles and one of picture names, and
 * turns a tapped row into the screen it opens. Row contents are not cached here: each reload asks
 * the login data and the notice store again, so a change made elsewhere shows once a notification
 * or the page's return causes a reload. Section and row numbers tie the lists, the dot and the tap
 * handling together, so a row that moves has to move in all of them.
 */
#include "app/shell/EditMyViewTableViewController.h"

#include "app/screens/PushOrDelete.h"

#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/screens/TabRootItem.h"
#include "app/shell/EditHeaderTableViewCell.h"
#include "app/shell/gerenTableViewController.h"
#include "app/shell/setTableViewController.h"
#include "feed/dongtaiTableViewController.h"
#include "netdisk/MyNetDiskViewController.h"
#include "rewards/MyGiftViewController.h"
#include "rewards/MySignViewController.h"
#include "rewards/MyTaskViewController.h"
#include "services/SqliteDataManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {
const QString kHeaderIdentifier = QStringLiteral("MyCell");
const QString kRowIdentifier = QStringLiteral("Cell");
// The dot every plain row carries, shown on the task row alone.
constexpr int kDotTag = 1004;
} // namespace

EditMyViewTableViewController::EditMyViewTableViewController(plat::TableViewStyle style)
    : plat::TableViewController(style)
{
    setTitle(QStringLiteral("我的"));
    TabRootItem::apply(this, QStringLiteral("我的"), QStringLiteral("chat-index_mine.png"),
                       QStringLiteral("chat-index_mine-click.png"));
    sectionArray = {{QStringLiteral("信息")},
                    {QStringLiteral("我的任务"), QStringLiteral("我的礼品"), QStringLiteral("我的签到")},
                    {QStringLiteral("我的动态"), QStringLiteral("我的网盘"), QStringLiteral("个人设置")}};
    // Must keep the shape of sectionArray: cellForRowAtIndexPath looks up the picture with the
    // same section and row as the title.
    sectionimgArray = {{QStringLiteral("chat-index_found-click.png")},
                       {QStringLiteral("flag"), QStringLiteral("present"), QStringLiteral("write")},
                       {QStringLiteral("star"), QStringLiteral("save"), QStringLiteral("setting")}};
    setClearsSelectionOnViewWillAppear(false);
}

void EditMyViewTableViewController::viewDidLoad()
{
    // This notification takes the longer way through reloadTableData(), which also looks at the
    // push launch flag; the picture notification below only redraws.
    plat::NotificationCenter::defaultCenter().addObserver(this, KEY_FORCE_UNREAD_NUM,
                                                          [this](const plat::Notification&) { reloadTableData(); });
    // The head picture of the sign-in may come while the page is shown.
    plat::NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(globinfo::kPicturesChanged),
        [this](const plat::Notification&) { tableView()->reloadData(); });
}

void EditMyViewTableViewController::viewWillAppear(bool animated)
{
    plat::TableViewController::viewWillAppear(animated);
    tableView()->reloadData();
}

void EditMyViewTableViewController::reloadTableData()
{
    tableView()->reloadData();
    // The flag is compared as text, so only a stored "1" hands over to launchFromPushInfo().
    if (plat::UserDefaults::standard().stringForKey(KEY_LAUNCH_FROM_PUSH) == QLatin1String("1"))
        globinfo::launchFromPushInfo();
}

int EditMyViewTableViewController::numberOfRowsInSection(plat::TableView*, int section)
{
    // value() gives an empty list for a section outside the array, so such a section has 0 rows
    // instead of an index error.
    return int(sectionArray.value(section).size());
}

plat::TableViewCell* EditMyViewTableViewController::headerCell(plat::TableView* tableView)
{
    auto* cell =
        qobject_cast<EditHeaderTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kHeaderIdentifier));
    if (!cell)
        cell = new EditHeaderTableViewCell(plat::TableViewCellStyle::Default, kHeaderIdentifier);
    const globinfo& info = globinfo::getInstance();
    // Half the width makes the square picture a circle: 80 / 2.0 = 40. The clipping below is what
    // cuts the image itself to that shape.
    cell->titleImage->setCornerRadius(cell->titleImage->width() / 2.0);
    cell->titleImage->setClipsToBounds(true);
    cell->titleLable->setText(info.name());
    cell->zhanghaoLabel->setText(QStringLiteral("账号 :%1").arg(info.imuser_id()));
    cell->titleImage->setImage(info.logoimage());
    return cell;
}

plat::TableViewCell* EditMyViewTableViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                          const plat::IndexPath& indexPath)
{
    if (indexPath.section == 0)
        return headerCell(tableView);
    plat::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kRowIdentifier);
    if (!cell) {
        // What is set in this block is the same for every plain row, so it is done once per cell
        // and survives reuse. The title, the picture and the dot's visibility differ by row and
        // are set again after the block.
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, kRowIdentifier);
        cell->setAccessoryType(plat::TableViewCellAccessoryType::DisclosureIndicator);
        cell->setSeparatorInset(15);
        auto* dot = new plat::ImageView(QRect(135, 6, 8, 8), cell->contentView());
        dot->setImage(plat::Image::named(QStringLiteral("tab_number")));
        dot->setTag(kDotTag);
    }
    cell->textLabel()->setText(sectionArray.value(indexPath.section).value(indexPath.row));
    cell->imageView()->setImage(plat::Image::named(sectionimgArray.value(indexPath.section).value(indexPath.row)));
    // Section 1, row 0 is the task row. The dot is set both ways on each pass, because a reused
    // cell may have served that row before and would otherwise carry its dot to another one.
    const bool taskRow = indexPath.section == 1 && indexPath.row == 0;
    if (QWidget* dot = cell->contentView()->viewWithTag(kDotTag)) {
        dot->setVisible(taskRow && SqliteDataManager::sharedInstance().isHasNewNoti(TaskNoticeCode));
        dot->raise();
    }
    return cell;
}

bool EditMyViewTableViewController::showsNewTaskDot(plat::TableViewCell* cell)
{
    QWidget* dot = cell ? cell->contentView()->viewWithTag(kDotTag) : nullptr;
    // isHidden() tells whether the dot itself was hidden; isVisible() would also be false while
    // the table or one of its parents is not on screen.
    return dot && !dot->isHidden();
}

void EditMyViewTableViewController::didSelectRowAtIndexPath(plat::TableView* tableView,
                                                            const plat::IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    plat::ViewController* next = nullptr;
    if (indexPath.section == 0) {
        next = new gerenTableViewController();
    } else if (indexPath.section == 1) {
        switch (indexPath.row) {
        case 0:
            // Done on the tap itself, before the task page is made. The reload in viewWillAppear()
            // asks isHasNewNoti() again when the user comes back, and the dot follows that answer.
            SqliteDataManager::sharedInstance().setNotiToMaxIdWith(TaskNoticeCode);
            next = new MyTaskViewController();
            break;
        case 1:
            next = new MyGiftViewController();
            break;
        case 2:
            next = new MySignViewController();
            break;
        default:
            break;
        }
    } else if (indexPath.section == 2) {
        switch (indexPath.row) {
        case 0: {
            auto* feed = new dongtaiTableViewController();
            // The feed screen also serves other people, so it is told here to show the signed-in
            // user's own items.
            feed->setUserimid(globinfo::getInstance().imuser_id());
            feed->setMyType(QStringLiteral("1"));
            next = feed;
            break;
        }
        case 1:
            next = new MyNetDiskViewController();
            break;
        case 2:
            next = new setTableViewController();
            break;
        default:
            break;
        }
    }
    // The flag has to be set before the push, since the navigation reads it when the screen goes
    // on the stack.
    if (next)
        next->setHidesBottomBarWhenPushed(true);
    pushOrDelete(this, next);
}
