/*
 * Shows the content of one tab at a time under a strip of buttons. A tab click goes to choose,
 * which repaints the strip, removes the previous content and builds the new one from scratch. The
 * two message tabs share this object as data source and delegate; the asking table decides the
 * rows, and a tapped row opens a SubParentViewController set up from that row and sendType. The
 * numbers tab instead embeds a LoveViewController as a child, which is asked to load again on
 * return when the shared creatView flag says "yes".
 */
#include "familyschool/parentMainViewController.h"

#include "app/screens/PushOrDelete.h"
#include "familyschool/LoveViewController.h"
#include "familyschool/NewParentMainViewController.h"
#include "familyschool/NomelTableViewCell.h"
#include "familyschool/SubParentViewController.h"

#include "app/base/Global.h"
#include "app/base/UIColor_Helper.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarItem.h"

namespace {

constexpr int kStripHeight = 50;

// The rows of the parent and office tabs: write (the sent box), inbox,
// favourites.
const parentMainViewController::BoxRow kParentRows[] = {
    {"发互动", "hhcc", "send_box"}, {"收件箱", "sendd", "receive_box"}, {"互动收藏", "favvv", "fav_box"}};
// Both arrays have three entries. The 3 in numberOfRowsInSection and the upper bound 2 in the two
// row methods rely on that, so a row added here needs those changed too.
const parentMainViewController::BoxRow kOfficeRows[] = {
    {"发办公", "off1", "send_box"}, {"收件箱", "sendd", "receive_box"}, {"办公收藏", "favvv", "fav_box"}};

} // namespace

parentMainViewController::parentMainViewController()
{
    setTitle(QStringLiteral("家校互动"));
    auto* item =
        new plat::TabBarItem(QStringLiteral("家校圈"), plat::Image::named(QStringLiteral("chat-index_chatting11")),
                             plat::Image::named(QStringLiteral("chat-index_chatting-click11")), this);
    item->setTitleColor(UIColor_Helper::colorWithHex(0x666d77));
    item->setSelectedTitleColor(UIColor_Helper::colorWithHex(0x23baff));
    setTabBarItem(item);
}

bool parentMainViewController::offersAllTabs() const
{
    return NewParentMainViewController::isTeacher();
}

void parentMainViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    sendType = QStringLiteral("2");
    // The strip comes before choose, which paints the tabIcons and tabLines filled here.
    CreatMainSelectView();
    choose(Tab::Parent);
}

void parentMainViewController::CreatMainSelectView()
{
    const int width = view()->width();
    selectView = new plat::View(QRect(0, 0, width, kStripHeight), view());
    selectView->setBackgroundColor(plat::Color::white());
    const int tabs = offersAllTabs() ? 3 : 1;
    // Whole-number division: at width 320 three tabs get 106 each, which leaves 2 uncovered at the
    // right edge.
    const int tabWidth = width / tabs;
    for (int i = 0; i < tabs; ++i) {
        auto* button = new plat::Button(QRect(i * tabWidth, 0, tabWidth, kStripHeight - 2), selectView);
        auto* icon = new plat::ImageView(QRect((tabWidth - 30) / 2, 9, 30, 30), button);
        auto* line = new plat::View(QRect(i * tabWidth, kStripHeight - 2, tabWidth, 2), selectView);
        // i is captured by value because the loop variable is gone by the time a click arrives.
        button->addTarget([this, i] {
            if (i == 0)
                parentClick();
            else if (i == 1)
                officeClick();
            else
                numClick();
        });
        tabButtons << button;
        tabIcons << icon;
        tabLines << line;
    }
}

void parentMainViewController::parentClick()
{
    choose(Tab::Parent);
}

void parentMainViewController::officeClick()
{
    choose(Tab::Office);
}

void parentMainViewController::numClick()
{
    choose(Tab::Numbers);
}

void parentMainViewController::choose(Tab tab)
{
    chosen = tab;
    // Relies on the values of Tab, 0 to 2, following the order in which the strip's buttons were
    // made.
    const int index = int(tab);
    for (int i = 0; i < tabIcons.size(); ++i) {
        const bool on = i == index;
        // The single parent tab has its own icon.
        const QString icon = tabIcons.size() == 1 ? QStringLiteral("lbg1")
                                                  : QStringLiteral("%1%2(1)").arg(on ? "lbg" : "hbg").arg(i + 1);
        // With three tabs, choosing the second gives "hbg1(1)", "lbg2(1)" and "hbg3(1)".
        tabIcons[i]->setImage(plat::Image::named(icon));
        tabLines[i]->setBackgroundColor(on ? plat::Color::rgb(255, 138, 61) : plat::Color::rgb(220, 220, 220));
    }
    // The old content goes before the new is made, so just one of parentTableView, officeTableView
    // and numbers is set afterwards. Tapping the current tab rebuilds it in the same way.
    removeTabContent();
    const QRect below(0, kStripHeight, view()->width(), view()->height() - kStripHeight);
    switch (tab) {
    case Tab::Parent:
        sendType = QStringLiteral("2");
        makeBoxTable(parentTableView);
        break;
    case Tab::Office:
        sendType = QStringLiteral("1");
        makeBoxTable(officeTableView);
        break;
    case Tab::Numbers: {
        // sendType keeps its former value on this tab; choosing a message tab sets it again before
        // its rows can be tapped.
        auto* list = new LoveViewController();
        list->addRowOnTop = true;
        // The controller is made a child before its view is placed; removeTabContent undoes the
        // two in reverse order.
        addChildViewController(list);
        list->view()->setParent(view());
        list->view()->setGeometry(below);
        list->view()->show();
        list->HttpRequest();
        numbers = list;
        break;
    }
    }
}

void parentMainViewController::makeBoxTable(QPointer<plat::TableView>& slot)
{
    auto* table = new plat::TableView(QRect(0, kStripHeight, view()->width(), view()->height() - kStripHeight),
                                      plat::TableViewStyle::Plain, view());
    table->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    slot = table; // the rows are chosen by which table asks
    // From here on the table can ask for rows, and rowsOf would give an office table the parent
    // rows if the slot were still empty.
    table->setDataSource(this);
    table->setDelegate(this);
    table->reloadData();
}

void parentMainViewController::removeTabContent()
{
    // A QPointer turns null once its table is deleted, and deleting null does nothing, so this
    // works whichever tab was showing, and before the first one.
    delete parentTableView.data();
    delete officeTableView.data();
    if (numbers) {
        numbers->view()->removeFromSuperview();
        removeChildViewController(numbers); // which lets it go
        numbers = nullptr;
    }
}

void parentMainViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // The number form sets the flag when it goes back: read them again.
    if (numbers && Global::shareInstance().creatView == QLatin1String("yes"))
        numbers->HttpRequest();
}

void parentMainViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    if (numbers)
        numbers->DataArray.clear();
    // Cleared on leaving, so only a "yes" written after this point makes viewWillAppear load the
    // numbers again.
    Global::shareInstance().creatView = QString("");
}

const parentMainViewController::BoxRow* parentMainViewController::rowsOf(const plat::TableView* table) const
{
    return table == officeTableView.data() ? kOfficeRows : kParentRows;
}

int parentMainViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return 3;
}

plat::TableViewCell* parentMainViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                     const plat::IndexPath& indexPath)
{
    auto* cell = qobject_cast<NomelTableViewCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell")));
    if (!cell)
        cell = new NomelTableViewCell(plat::TableViewCellStyle::Default, QStringLiteral("Cell"));
    // A row outside 0 to 2 is drawn as the nearest one, whereas didSelectRowAtIndexPath ignores
    // it.
    const parentMainViewController::BoxRow& row = rowsOf(table)[qBound(0, indexPath.row, 2)];
    cell->titleImage->setImage(plat::Image::named(QString::fromLatin1(row.icon)));
    cell->titleLable->setText(QString::fromUtf8(row.title));
    return cell;
}

void parentMainViewController::didSelectRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, false);
    if (indexPath.row < 0 || indexPath.row > 2)
        return;
    const parentMainViewController::BoxRow& row = rowsOf(table)[indexPath.row];
    auto* box = new SubParentViewController();
    // The second row of the office tab gives type "1" and command "receive_box"; the same row of
    // the parent tab gives "2" with the same command.
    box->setQueryType(sendType);
    box->setCommandType(QString::fromLatin1(row.command));
    box->setSendType(sendType);
    box->setHidesBottomBarWhenPushed(true);
    pushOrDelete(this, box);
}
