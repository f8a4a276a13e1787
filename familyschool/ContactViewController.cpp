/*
 * Shows contact groups as a table and gathers recipients from two sources: member picks confirmed
 * for a group on a screen it presents, and a select-all strip that teachers get as the table
 * header. Member picks arrive by notification and are held in dictionaries keyed by groupKey; the
 * strip fills the parallel lists testArray (names) and testIDArray (ids). finishSelectContact
 * merges both without duplicates, posts the outcome and leaves. The strip's state is mirrored in
 * the shared Global, which outlives this screen.
 */
#include "ContactViewController.h"

#include "familyschool/ContactClient.h"
#include "familyschool/MutableSelectViewController.h"
#include "familyschool/NewParentMainViewController.h"
#include "familyschool/PickerNotifications.h"

#include "app/base/Global.h"
#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/ViewUtil.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include <QPointer>

namespace {

constexpr int kStripHeight = 56;

// Each name followed by ",".
QString namesEachFollowedByComma(const QStringList& names)
{
    QString text;
    for (const QString& name : names)
        text += name + QLatin1Char(',');
    return text;
}

} // namespace

ContactViewController::ContactViewController() = default;

ContactViewController::~ContactViewController()
{
    // The observers registered in viewDidLoad capture `this`, so they must be gone before the
    // object is.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void ContactViewController::viewDidLoad()
{
    PullRefreshTableViewController::viewDidLoad();
    setTitle(QStringLiteral("联系人分组"));
    Global& picks = Global::shareInstance();
    // New lists are put in place instead of clearing the old ones, so a holder of an earlier
    // pointer keeps its contents.
    picks.idArray = std::make_shared<QStringList>();
    picks.NameArray = std::make_shared<QStringList>();
    testArray.clear();
    testIDArray.clear();
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { backPage(); }));
    navigationItem()->setRightBarButtonItem(ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("完成"), [this] { finishSelectContact(); }, QRect(0, 0, 52, 30)));
    tableView()->setSeparatorColor(plat::Color::clear());
    tableView()->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);

    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(this, CloseContactNotification, [this](const plat::Notification&) { backPage(); });
    center.addObserver(this, ContactSelectFinish, [this](const plat::Notification& notification) {
        contactSelectFinish(notification.object.toList());
    });
    getContactGroupData(sendType, QStringLiteral("0"));
}

void ContactViewController::viewWillAppear(bool animated)
{
    PullRefreshTableViewController::viewWillAppear(animated);
    // The strip is built in viewDidAppear, so it is still null the first time this runs.
    if (AllSelectButton)
        AllSelectButton->setHidden(false);
}

void ContactViewController::viewDidAppear(bool animated)
{
    PullRefreshTableViewController::viewDidAppear(animated);
    // Runs at each appearance, so CreatselectButton builds the strip once and afterwards just
    // brings its state up to date.
    if (NewParentMainViewController::isTeacher())
        CreatselectButton();
}

void ContactViewController::refresh()
{
    getContactGroupData(sendType, QStringLiteral("0"));
}

void ContactViewController::getContactGroupData(const QString& kind, const QString& grouptype)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setLabelText(QStringLiteral("加载中..."));
    hud->setRemoveFromSuperViewOnHide(true);
    // Asked as it loads and at each pull: only the newest answer is shown.
    const quint64 ticket = listAsked_.ask();
    QPointer<ContactViewController> self(this);
    QPointer<plat::ProgressHUD> waiting(hud);
    ContactClient::sharedClient().getContact(
        kind, grouptype, QString(""),
        [self, waiting, ticket](const ContactGroup& reply) {
            // Each request puts up its own progress view, so it is hidden before the ticket is
            // tested; otherwise an outdated answer would leave its one on screen.
            if (waiting)
                waiting->hide(true);
            // If the user pulls while the first load is still under way, the first answer no
            // longer holds the newest ticket and is dropped, whichever arrives first.
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (plat::description(reply.result) == QLatin1String("1")) {
                LoadFailureNotice::clear(self->tableView());
                self->gotoShowList(reply.groupList);
                return;
            }
            self->stopLoading();
            plat::AlertView::show(QStringLiteral("获取数据失败"), plat::stringValue(reply.desc),
                                  QStringLiteral("确定"));
        },
        [self, waiting, ticket](const QVariant&, const plat::HttpError&) {
            if (waiting)
                waiting->hide(true);
            if (!self || !self->listAsked_.answered(ticket))
                return;
            // The table is passed along just while there are no groups to show; groups already
            // loaded stay in place after a failed refresh.
            LoadFailureNotice::show(QStringLiteral("通讯失败"), self->view(),
                                    self->groups.isEmpty() ? self->tableView() : nullptr);
            self->stopLoading();
        });
}

void ContactViewController::gotoShowList(const QList<ContactGroupList>& shown)
{
    groups = shown;
    tableView()->reloadData();
    updateSelectLabel();
    stopLoading();
}

QString ContactViewController::rowText(const ContactGroupList& group) const
{
    const QString name = plat::description(group.group_name);
    const QString count = plat::description(group.group_members_count);
    // The strip's choice outranks the member picks: a group "A" of 30 reads "A(30/30)" when picked
    // whole, and "A(2/30)" when two members were confirmed, or "A(0/30)" when none were.
    if (group.isSelect)
        return QStringLiteral("%1(%2/%3)").arg(name, count, count);
    return QStringLiteral("%1(%2/%3)").arg(name).arg(recvnumforgroup.value(group.groupKey(), 0)).arg(count);
}

int ContactViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(groups.size());
}

plat::TableViewCell* ContactViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                  const plat::IndexPath& indexPath)
{
    plat::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
    // The fixed look is set once when a cell is made; a reused cell needs just its new text.
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Subtitle, QStringLiteral("Cell"));
        cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        auto* picture = new plat::ImageView(QRect(0, 0, 320, 54), nullptr);
        picture->setImage(plat::Image::named(QStringLiteral("listtopditu.png")));
        cell->setBackgroundView(picture);
        cell->textLabel()->setBackgroundColor(plat::Color::clear());
    }
    cell->textLabel()->setText(rowText(groups.at(indexPath.row)));
    return cell;
}

void ContactViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= groups.size())
        return;
    const ContactGroupList group = groups.at(indexPath.row);
    // Empty optional and empty list differ: the first means the group has no confirmed picks on
    // record, the second that it was confirmed with nobody picked.
    std::optional<QStringList> earlier;
    if (recvidsDict.contains(group.groupKey()))
        earlier = recvidsDict.value(group.groupKey());
    auto* members = new MutableSelectViewController(earlier);
    auto* stack = new basenavigationViewController(members);
    // Posted once the member screen exists, since a notification reaches just the observers
    // registered at that moment.
    plat::NotificationCenter::defaultCenter().postNotificationName(SendContactNotification, QVariant::fromValue(group));
    presentViewController(stack, true);
    // A user of type "3" keeps only the picks of the group confirmed last.
    if (globinfo::getInstance().type() == QLatin1String("3")) {
        // Cleared after `earlier` was copied, so the screen just opened still receives its own
        // group's former picks.
        recvnumforgroup.clear();
        recvidsDict.clear();
        recvnamesDict.clear();
    }
}

// The payload is positional: 0 the first name, 1 the ids, 2 the group id, 3 the names. value()
// yields an invalid variant for a missing place, so a short list reads as empty instead of
// failing.
void ContactViewController::contactSelectFinish(const QVariantList& picked)
{
    const QString firstName = plat::stringValue(picked.value(0));
    const QStringList ids = picked.value(1).toStringList();
    const QStringList names = picked.value(3).toStringList();
    // A temporary group is used to get the key by the same rule as the table rows; otherwise
    // rowText would not find the count.
    ContactGroupList confirmed;
    confirmed.group_id = picked.value(2);
    const QString key = confirmed.groupKey();
    // The group's confirmation replaces its earlier picks, none included.
    recvidsDict.insert(key, ids);
    recvnamesDict.insert(key, names);
    recvnumforgroup.insert(key, int(ids.size()));
    if (!ids.isEmpty())
        recvname = firstName;
    if (!names.isEmpty())
        recvallname = namesEachFollowedByComma(names);
    tableView()->reloadData();
}

void ContactViewController::CreatselectButton()
{
    if (!AllSelectButton) {
        AllSelectButton = new plat::Button(QRect(0, 0, view()->width(), kStripHeight), nullptr);
        AllSelectButton->setBackgroundImage(plat::Image::named(QStringLiteral("listtopditu.png")));
        AllSelectButton->addTarget([this] { selectClick(); });
        AllSelectLabel = new plat::Label(QRect(12, 0, view()->width() - 24, kStripHeight), AllSelectButton);
        AllSelectLabel->setFont(plat::Font::systemFont(18));
        tableView()->setTableHeaderView(AllSelectButton);
    }
    // The button follows the shared flag, not its own former state, so the two agree after the
    // screen reappears.
    AllSelectButton->setSelected(Global::shareInstance().BoolTotal);
    updateSelectLabel();
}

void ContactViewController::updateSelectLabel()
{
    if (!AllSelectLabel)
        return;
    if (Global::shareInstance().BoolTotal) {
        AllSelectLabel->setText(QStringLiteral("全选（%1/%1）").arg(totalNum));
        return;
    }
    // Adds up the members received, not the groups' stated counts, because these members are what
    // the strip would pick.
    int members = 0;
    for (const ContactGroupList& group : groups)
        members += int(group.group_members.size());
    AllSelectLabel->setText(QStringLiteral("全选（0/%1）").arg(members));
}

void ContactViewController::selectClick()
{
    Global& picks = Global::shareInstance();
    // isSelected() still holds the state before this tap, so "not selected" means the user is
    // switching the strip on.
    if (!AllSelectButton->isSelected()) {
        AllSelectButton->setSelected(true);
        // Filled from empty alone, so a list that already holds the members does not get them
        // twice. Names and ids are appended in pairs, which finishSelectContact relies on to match
        // them by index.
        if (testArray.isEmpty()) {
            for (ContactGroupList& group : groups) {
                picks.BoolTotal = true;
                for (const ContactGroupMember& member : group.group_members) {
                    testArray << plat::description(member.name);
                    testIDArray << plat::description(member.id);
                }
                group.isSelect = true;
            }
        }
        // Kept as a member because the label needs the total again when the strip is switched off
        // or the screen reappears.
        totalNum = QString::number(testArray.size());
        AllSelectLabel->setText(QStringLiteral("全选（%1/%1）").arg(testArray.size()));
    } else {
        AllSelectButton->setSelected(false);
        picks.BoolTotal = false;
        AllSelectLabel->setText(QStringLiteral("全选（0/%1）").arg(totalNum));
        for (ContactGroupList& group : groups)
            group.isSelect = false;
        testArray.clear();
        testIDArray.clear();
    }
    tableView()->reloadData();
}

void ContactViewController::finishSelectContact()
{
    Global& picks = Global::shareInstance();
    // The shared lists take the strip's picks alone; picks from member lists leave through the
    // notification below.
    if (!testArray.isEmpty()) {
        picks.idArray = std::make_shared<QStringList>(testIDArray);
        picks.NameArray = std::make_shared<QStringList>(testArray);
    }
    // Every pick, whether from a member list or the select-all strip, once.
    QStringList ids;
    QStringList names;
    // With ids 5, 8 in one group and 8, 9 in the next, the result is 5, 8, 9. A repeated id is
    // skipped together with its name, so `ids` and `names` stay aligned.
    for (auto it = recvidsDict.constBegin(); it != recvidsDict.constEnd(); ++it) {
        const QStringList groupNames = recvnamesDict.value(it.key());
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            if (ids.contains(it.value().at(i)))
                continue;
            ids << it.value().at(i);
            // value() gives an empty name where a group has fewer names than ids, which keeps the
            // indexes in step.
            names << groupNames.value(i);
        }
    }
    // The strip's members come second, so someone already picked in a member list is not counted
    // again.
    for (qsizetype i = 0; i < testIDArray.size(); ++i) {
        if (ids.contains(testIDArray.at(i)))
            continue;
        ids << testIDArray.at(i);
        names << testArray.value(i);
    }
    recvid = ids.join(QLatin1Char(','));
    recvNum = int(ids.size());
    // The display names a member who is still picked.
    if (!names.contains(recvname))
        recvname = names.value(0);
    // With the names A, B, C and `recvname` B this reads "B等3人"; without picks it is empty, and
    // the notification still goes out to report that nobody is chosen.
    const QString display = recvNum != 0 ? QStringLiteral("%1等%2人").arg(recvname).arg(recvNum) : QString("");
    recvallname = namesEachFollowedByComma(names);
    plat::NotificationCenter::defaultCenter().postNotificationName(ShowContactNotification,
                                                                   QVariantList{display, recvid, recvallname});
    close();
    // The flag outlives the screen; left on, it would make the next picker's strip start as
    // selected.
    picks.BoolTotal = false;
}

void ContactViewController::close()
{
    plat::NavigationController* nav = navigationController();
    // The first controller of a stack can't be popped, so with fewer than two the screen is
    // dismissed as a presented one. Unlike backPage, this leaves the shared lists alone, as they
    // may hold the picks just stored.
    if (nav && nav->viewControllers().size() >= 2)
        nav->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

void ContactViewController::backPage()
{
    plat::NavigationController* nav = navigationController();
    if (!nav || nav->viewControllers().size() < 2) {
        dismissViewControllerAnimated(true);
        return;
    }
    // Going back by a pop drops the shared picks, so what an earlier confirmation stored there
    // does not remain. Listeners to ShowContactNotification are not told.
    Global& picks = Global::shareInstance();
    picks.idArray = std::make_shared<QStringList>();
    picks.NameArray = std::make_shared<QStringList>();
    nav->popViewControllerAnimated(true);
}

void ContactViewController::showMsg(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}
