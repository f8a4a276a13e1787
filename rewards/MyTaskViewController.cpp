/*
 * Fetches the user's tasks, lists them in a table and opens a detail screen for a tapped row.
 * viewDidLoad lays the ground and sends the request; its reply or its failure builds the table, so
 * there is none before one of them arrives. A reply fills myTaskArray_, which the row count, the
 * cells and the selection all read by row index, and it updates or removes the stored begin date.
 * Leaving depends on how the screen was opened.
 */
#include "rewards/MyTaskViewController.h"

#include "rewards/RewardsLook.h"
#include "rewards/SubMyTaskViewController.h"

#include "app/screens/LoadFailureNotice.h"
#include "app/screens/ViewUtil.h"

#include "app/base/NotificationKeys.h"
#include "app/screens/PushOpenedScreen.h"
#include "services/SpeHttpClicent.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTasks, "vz.rewards.tasks")

namespace {

constexpr int kRowHeight = 65;
// The standard width of a new cell, which the row is laid out for.
constexpr int kCellWidth = 320;

} // namespace

MyTaskTableViewCell::MyTaskTableViewCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Default, reuseIdentifier)
{
    setFrame(QRect(0, 0, kCellWidth, kRowHeight));
    setBackgroundColor(plat::Color::clear());
    const int w = kCellWidth;
    // The card starts 5 down and is 60 high, which fills kRowHeight (65) exactly, so a change to
    // one needs the other. It is 320 - 30 = 290 wide. The labels and the badge are its children,
    // so their frames count from the card's corner and not from the cell's.
    BgImage = new plat::ImageView(QRect(20, 5, w - 30, 60), contentView());
    BgImage->setImage(plat::Image::named(QStringLiteral("icon_event_item_bg")));
    titleLable = RewardsLook::label(QRect(10, 5, 200, 30), BgImage, 14, plat::Color::white());
    finishLable = RewardsLook::label(QRect(10, 24, 200, 30), BgImage, 13, QColor(255, 255, 0));
    awardImage = new plat::ImageView(QRect(w - 90, 7, 40, 40), BgImage);
    awardImage->setImage(plat::Image::named(QStringLiteral("icon_big_red")));
    awardLable = RewardsLook::label(QRect(10, 7, 200, 20), awardImage, 11, plat::Color::white());
}

MyTaskViewController::MyTaskViewController()
{
    setTitle(QStringLiteral("我的任务"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { onBack(); }));
}

void MyTaskViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    RewardsLook::setPatternGround(view(), QStringLiteral("icon_myevent"));
    loadTasks();
}

void MyTaskViewController::loadTasks()
{
    // The reply may come after the screen is gone. The guarded pointer then reads as null and both
    // handlers leave the controller alone; a captured `this` would dangle.
    QPointer<MyTaskViewController> self(this);
    SpeHttpClicent::sharedClient().get_user_task_list(
        [self](const QVariant& reply) {
            if (self)
                self->showTasks(reply);
        },
        [self](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcTasks).noquote() << "error" + error.description;
            if (!self)
                return;
            // The table has to exist before the notice, which takes it as an argument. It is
            // handed over only while there are no tasks to show; otherwise nullptr goes in its
            // place.
            self->makeTable();
            LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), self->view(),
                                    self->myTaskArray_.isEmpty() ? self->tableView_ : nullptr);
        });
}

void MyTaskViewController::showTasks(const QVariant& reply)
{
    const QVariant entries = plat::valueForKey(reply, QStringLiteral("msglist"));
    // A `msglist` that is missing or no array counts as an empty list, so such a reply empties the
    // table and removes the stored date just as a reply without tasks does.
    const QVariantList list = plat::isArray(entries) ? entries.toList() : QVariantList();
    myTaskArray_.clear();
    for (const QVariant& entry : list)
        myTaskArray_.append(giftTaskItem::fromEntry(entry));

    // tableView_ is null until the first answer, so this has to come before the two lines that use
    // it. The array is already filled here, because the table reads its rows from it.
    makeTable();
    LoadFailureNotice::clear(tableView_);
    tableView_->reloadData();

    // The app's task poll compares the newest task with this date; the
    // first entry decides, whatever the later ones say.
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // An empty list removes the date, so none from an earlier list stays behind. With entries
    // begun on "2015-03-02" and "2015-03-05", in that order, the first is stored although the
    // second is later.
    if (list.isEmpty())
        defaults.removeObjectForKey(QLatin1String(KEY_MYTASK_LASTEST_UPDATE_TIME));
    else
        defaults.setObject(myTaskArray_.first().beginDate, QLatin1String(KEY_MYTASK_LASTEST_UPDATE_TIME));
}

void MyTaskViewController::makeTable()
{
    // Both the reply and the failure come through here; the check keeps a second call from laying
    // another table over the first.
    if (tableView_)
        return;
    const QRect area = view()->rect();
    tableView_ =
        new plat::TableView(QRect(0, 0, area.width(), area.height() - 49), plat::TableViewStyle::Plain, view());
    tableView_->setBackgroundColor(plat::Color::clear());
    tableView_->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->show();
}

QString MyTaskViewController::progressText(const giftTaskItem& task)
{
    // The counts are texts in the record and go through intValue first. Being plain numbers, they
    // cannot bring in a place marker that the second arg() would fill by mistake.
    return QStringLiteral("完成进度[%1/%2]")
        .arg(plat::intValue(task.finishActionNum))
        .arg(plat::intValue(task.totalActionNum));
}

QString MyTaskViewController::awardText(const giftTaskItem& task)
{
    return QStringLiteral("%1M").arg(plat::intValue(task.awardNum));
}

int MyTaskViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(myTaskArray_.size());
}

plat::TableViewCell* MyTaskViewController::cellForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // A new cell is built for each call, so no text of another row can linger in it. A row outside
    // the array still gets a cell, with its labels left unset, rather than null.
    auto* cell = new MyTaskTableViewCell(QStringLiteral("Cell222"));
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    if (indexPath.row >= 0 && indexPath.row < myTaskArray_.size()) {
        const giftTaskItem& task = myTaskArray_.at(indexPath.row);
        cell->titleLable->setText(task.taskName);
        cell->finishLable->setText(progressText(task));
        cell->awardLable->setText(awardText(task));
    }
    return cell;
}

qreal MyTaskViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return kRowHeight;
}

void MyTaskViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // Without a navigation controller there is nowhere to push, so the tap is ignored before a
    // detail screen is created that nobody would take.
    if (indexPath.row < 0 || indexPath.row >= myTaskArray_.size() || !navigationController())
        return;
    const giftTaskItem& task = myTaskArray_.at(indexPath.row);
    // The task's `describe` field serves as the page address here. All three values are set before
    // the push, so the detail screen has them by the time it is shown.
    auto* detail = new SubMyTaskViewController();
    detail->setWebUrl(task.describe);
    detail->setTaskid(task.taskid);
    detail->setTitleName(task.taskName);
    navigationController()->pushViewController(detail, true);
}

void MyTaskViewController::onBack()
{
    // How the list was opened decides, not the launch keys alone: keys left
    // at "1" must not make a pushed list take the tab bar away.
    if (PushOpenedScreen::presentedAlone(this)) {
        PushOpenedScreen::dismissAndClearFlags(this);
        // The two ways out exclude each other: once the presented stack is being dismissed, it
        // must not be popped as well.
        return;
    }
    if (plat::NavigationController* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}
