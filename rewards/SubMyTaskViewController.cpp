/*
 * Shows one task: a web page in the upper two thirds of the view, then the task's actions as rows
 * with a button to the gift screen under them. The web view is built when the view loads; the
 * table and button come only once the action list has arrived, since their position and height
 * depend on the number of actions. The address, title and task id are read in viewDidLoad, so they
 * must be set before the view loads. The controller serves as the table's data source, and its
 * rows come from taskDetailArray_.
 */
#include "rewards/SubMyTaskViewController.h"

#include "rewards/MyGiftViewController.h"
#include "rewards/RewardsClient.h"
#include "rewards/RewardsLook.h"

#include "app/screens/ViewUtil.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

#include <QUrl>

namespace {

// Gives both the height of a row and, times the number of actions, the height of the table. The
// two must agree, because the table does not scroll and a taller row would push the last ones out
// of sight.
constexpr int kRowHeight = 20;
constexpr int kCellWidth = 320;

} // namespace

detailTaskTableViewCell::detailTaskTableViewCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Default, reuseIdentifier)
{
    setFrame(QRect(0, 0, kCellWidth, kRowHeight));
    setBackgroundColor(plat::Color::clear());
    // Centred in the cell: 320 / 2 - 100 = 60, which leaves 60 points on either side of the 200
    // wide label.
    descLabel = new plat::Label(QRect(kCellWidth / 2 - 100, 0, 200, 20), contentView());
    descLabel->setTextAlignment(Qt::AlignCenter);
    descLabel->setFont(plat::Font::systemFont(12));
    descLabel->setTextColor(plat::Color::lightGray());
    descLabel->setBackgroundColor(plat::Color::clear());
}

SubMyTaskViewController::SubMyTaskViewController()
{
    // The navigation controller is looked up at the tap, as the screen has not been pushed yet
    // while it is being constructed.
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
    }));
}

void SubMyTaskViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    setTitle(titleName_);
    view()->setBackgroundColor(RewardsLook::groundGrey());
    const QRect area = view()->rect();
    // Multiplying before dividing keeps the integer rounding small: a height of 568 gives 1136 / 3
    // = 378.
    webView_ = new plat::WebView(QRect(0, 0, area.width(), area.height() * 2 / 3), view());
    webView_->loadRequest(QUrl(webUrl_));
    webView_->show();
    loadActions();
}

void SubMyTaskViewController::loadActions()
{
    taskDetailArray_.clear();
    // The reply can arrive after the screen is gone; the QPointer is then null and the reply is
    // dropped.
    QPointer<SubMyTaskViewController> self(this);
    RewardsClient::getMyTaskDetailList(taskid_, [self](const std::optional<QList<taskDetailItem>>& actions,
                                                       const std::optional<plat::HttpError>& error) {
        // On an error or a missing list the page stays as it is, without table or gift button.
        if (self && actions && !error)
            self->showActions(*actions);
    });
}

void SubMyTaskViewController::showActions(const QList<taskDetailItem>& actions)
{
    // Stored before the table gets its data source, which answers from this list.
    taskDetailArray_ = actions;
    const QRect area = view()->rect();
    // QRect's bottom() is the last row inside the rectangle, so + 1 steps past it and 5 is the
    // gap. A web view 378 high ends at 377, and the table starts at 383.
    const int top = plat::View::frameOf(webView_).bottom() + 1 + 5;
    tableView_ = new plat::TableView(QRect(0, top, area.width(), kRowHeight * int(actions.size())),
                                     plat::TableViewStyle::Plain, view());
    tableView_->setBackgroundColor(plat::Color::clear());
    tableView_->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    tableView_->setScrollEnabled(false);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    tableView_->show();

    // Three actions below a top of 383 end at 443, which puts the button at 453. An empty list
    // gives a table of no height and the button moves up.
    const int tableBottom = top + kRowHeight * int(actions.size());
    giftButton_ = new plat::Button(QRect(50, tableBottom + 10, area.width() - 100, 40), view());
    giftButton_->setImage(plat::Image::named(QStringLiteral("button2222")));
    giftButton_->addTarget([this] { giftClick(); });
    giftButton_->show();
}

QString SubMyTaskViewController::actionText(const taskDetailItem& action)
{
    // The wording depends on finish alone, not on comparing the counts: finish 0 with counts 2 and
    // 3 gives the unfinished text with [2/3].
    const QString format =
        plat::intValue(action.finish) != 0 ? QStringLiteral("%1  已完成[%2/%3]") : QStringLiteral("%1  未完成[%2/%3]");
    // One pass, so a "%" in the name is never read as a place holder.
    return format.arg(action.actionName, QString::number(plat::intValue(action.finishTimes)),
                      QString::number(plat::intValue(action.times)));
}

void SubMyTaskViewController::giftClick()
{
    if (navigationController())
        navigationController()->pushViewController(new MyGiftViewController(), true);
}

int SubMyTaskViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(taskDetailArray_.size());
}

plat::TableViewCell* SubMyTaskViewController::cellForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    auto* cell = new detailTaskTableViewCell(QStringLiteral("Cell222"));
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    // A row outside the list still gets a cell, with its label left empty.
    if (indexPath.row >= 0 && indexPath.row < taskDetailArray_.size())
        cell->descLabel->setText(actionText(taskDetailArray_.at(indexPath.row)));
    return cell;
}

qreal SubMyTaskViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    return kRowHeight;
}
