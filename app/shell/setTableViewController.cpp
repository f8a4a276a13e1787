/*
 * Shows three actions and a separate sign-out row, and carries out the one tapped. The texts sit
 * in one flat list: section 0 maps to indexes 0 to 2 and section 1 to index 3, and the switch on
 * selection relies on the same order. Emptying the caches happens at once, with the closing
 * message sent by a timer. Signing out first asks in an alert; its confirming button presents the
 * login page, logs chat out and sets the signed-out flag.
 */
#include "app/shell/setTableViewController.h"

#include "app/base/LoginUserUtil.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/ViewUtil.h"
#include "app/shell/AbouttViewController.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/resetpasswordViewController.h"
#include "im/IMServerManager.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {
const QString kCellIdentifier = QStringLiteral("setcell");
// The tags let cellForRowAtIndexPath find both lines again in a recycled cell, so they must differ
// from each other.
constexpr int kSeparatorTag = 7301;
constexpr int kTopSeparatorTag = 7302;
} // namespace

setTableViewController::setTableViewController() : plat::TableViewController(plat::TableViewStyle::Grouped) {}

void setTableViewController::viewDidLoad()
{
    setTitle(QStringLiteral("设置"));
    // The order is tied to cellForRowAtIndexPath, which takes index 3 for signing out, and to the
    // row numbers in didSelectRowAtIndexPath.
    sets = {QStringLiteral("    重置密码"), QStringLiteral("    清空缓存"), QStringLiteral("    关于"),
            QStringLiteral("                        退出登录")};
    // didSelectRowAtIndexPath deselects the tapped row itself, so no selection is left to clear on
    // return.
    setClearsSelectionOnViewWillAppear(false);
    tableView()->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
}

// The two counts add up to the four entries of sets.
int setTableViewController::numberOfRowsInSection(plat::TableView*, int section)
{
    return section == 0 ? 3 : 1;
}

plat::TableViewCell* setTableViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                   const plat::IndexPath& indexPath)
{
    plat::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    // Only what is the same in every row is made here, once per cell. Whatever depends on the row
    // is set after this block, because a recycled cell still carries the state of its former row.
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Subtitle, kCellIdentifier);
        cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        auto* line = new plat::ImageView(QRect(0, 43, 320, 1), cell);
        line->setImage(plat::Image::named(QStringLiteral("sep.png")));
        line->setTag(kSeparatorTag);
        auto* top = new plat::ImageView(QRect(0, 0, 320, 1), cell);
        top->setImage(plat::Image::named(QStringLiteral("sep.png")));
        top->setTag(kTopSeparatorTag);
    }
    const bool signOutRow = indexPath.section == 1;
    // Section 1, row 0 takes index 3; in section 0 the row is the index. QStringList::value gives
    // an empty string for an index out of range.
    cell->textLabel()->setText(sets.value(signOutRow ? 3 : indexPath.row));
    // None is set explicitly as well, since a recycled cell may still have the arrow of the
    // password row.
    cell->setAccessoryType(!signOutRow && indexPath.row == 0 ? plat::TableViewCellAccessoryType::DisclosureIndicator
                                                             : plat::TableViewCellAccessoryType::None);
    // The sign-out row stands alone in its section, so it needs a line above it as well as below.
    if (QWidget* top = cell->viewWithTag(kTopSeparatorTag))
        top->setVisible(signOutRow);
    if (QWidget* line = cell->viewWithTag(kSeparatorTag))
        line->raise();
    return cell;
}

void setTableViewController::didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Section 1 has a single row, so the row number needs no check.
    if (indexPath.section == 1) {
        signOut();
        return;
    }
    plat::NavigationController* nav = navigationController();
    switch (indexPath.row) {
    case 0:
        if (nav)
            nav->pushViewController(new resetpasswordViewController(), true);
        break;
    case 1:
        cleanCaches();
        break;
    case 2:
        if (nav)
            nav->pushViewController(new AbouttViewController(), true);
        break;
    default:
        break;
    }
}

void setTableViewController::cleanCaches()
{
    showMsg(QStringLiteral("正在清理缓存"));
    plat::ImageDownloader::shared().clearDisk();
    plat::ImageDownloader::shared().clearMemory();
    // The closing message hangs on this one-second delay, not on a signal from the downloader, and
    // leaves the first message time to be read.
    plat::after(
        1000, [this] { cleanend(); }, this);
}

void setTableViewController::cleanend()
{
    showMsg(QStringLiteral("清理完毕"));
}

// Only asks. The sign-out itself is done in didDismissWithButtonIndex, where the cancel button is
// index 0 and the confirming one index 1.
void setTableViewController::signOut()
{
    (new plat::AlertView(QStringLiteral("警告"), QStringLiteral("确定注销?"), this, QStringLiteral("取消"),
                         {QStringLiteral("确定")}))
        ->show();
}

void setTableViewController::didDismissWithButtonIndex(plat::AlertView*, int buttonIndex)
{
    if (buttonIndex != 1)
        return;
    // Presented over this screen, whereas a password change replaces the window's root.
    presentViewController(new LoginPageViewController(), true);
    IMServerManager::sharedInstance().logoutFromIMServer();
    // Until the next login, coming back to the foreground signs nothing in.
    LoginUserUtil::setSignedOut(true);
}

void setTableViewController::showMsg(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}
