/*
 * Lets the user check members of one contact group and hands the choice back. The group arrives by
 * notification; showlist turns it into items, with the group's select-all row at index 0 and the
 * members after it. Taps change the check marks in items and redraw the table. setSend then merges
 * them into the shared picks, posts the result and closes the screen, while backPage closes it
 * without touching the picks.
 */
#include "MutableSelectViewController.h"

#include "familyschool/FileItemTableCell.h"
#include "familyschool/PickerNotifications.h"

#include "app/base/Global.h"
#include "app/base/globinfo.h"
#include "app/screens/ViewUtil.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

// Users of this type may pick one member at a time; didSelectRowAtIndexPath and setSend both
// follow this rule.
bool isSingleChoiceUser()
{
    return globinfo::getInstance().type() == QLatin1String("3");
}

} // namespace

MutableSelectViewController::MutableSelectViewController(const std::optional<QStringList>& selectedIds)
    : selectedIds_(selectedIds)
{
    setTitle(QStringLiteral("选择联系人"));
    // Listening starts at construction, not at first appearance, so a group posted before the
    // screen is shown is still received.
    observeGroups();
}

MutableSelectViewController::~MutableSelectViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void MutableSelectViewController::observeGroups()
{
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // Both the constructor and viewDidAppear come here. Removing the old observer first keeps one
    // registration, so that a group is not handled twice.
    center.removeObserver(this, SendContactNotification);
    center.addObserver(this, SendContactNotification, [this](const plat::Notification& notification) {
        if (notification.object.canConvert<ContactGroupList>())
            showlist(notification.object.value<ContactGroupList>());
    });
}

void MutableSelectViewController::viewDidLoad()
{
    tableView()->setRowHeight(50);
    auto* back = new plat::Button(QRect(0, 0, 30, 30), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("back.png")));
    back->addTarget([this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    navigationItem()->setRightBarButtonItem(ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("确定"), [this] { setSend(); }, QRect(0, 0, 52, 30)));
    setEditingList(true);
}

void MutableSelectViewController::viewDidAppear(bool animated)
{
    plat::TableViewController::viewDidAppear(animated);
    observeGroups();
}

void MutableSelectViewController::viewWillDisappear(bool animated)
{
    plat::TableViewController::viewWillDisappear(animated);
    // A group posted while this screen is hidden must not replace its rows; viewDidAppear starts
    // listening again.
    plat::NotificationCenter::defaultCenter().removeObserver(this, SendContactNotification);
}

void MutableSelectViewController::setEditingList(bool editing)
{
    editing_ = editing;
    reloadSoon();
}

void MutableSelectViewController::reloadSoon()
{
    plat::after(
        300, [this] { tableView()->reloadData(); }, this);
}

void MutableSelectViewController::showlist(const ContactGroupList& shown)
{
    group = shown;
    items.clear();
    // A working copy: each id found is taken out of it, while selectedIds_ stays whole for the
    // next group notification.
    QStringList earlier = selectedIds_.value_or(QStringList());
    int preChecked = 0;
    // Prepending turns the order of the pickable members round: with A and C pickable and B not,
    // the rows become C, A, B. The select-all row is put in front after the loop, so it ends at
    // index 0, where the other methods expect it.
    for (const ContactGroupMember& member : shown.group_members) {
        Item item;
        item.title = plat::description(member.name);
        item.id = plat::description(member.id);
        item.order_status = plat::description(member.order_status);
        item.order_des = plat::description(member.order_des);
        if (earlier.removeOne(item.id)) {
            item.isChecked = true;
            ++preChecked;
        }
        // Members who can be picked come first.
        if (item.canBePicked())
            items.prepend(item);
        else
            items.append(item);
    }
    Item all;
    all.title = QStringLiteral("%1(全选)").arg(plat::description(shown.group_name));
    all.id = plat::description(shown.group_id);
    all.order_status = QStringLiteral("0");
    // Checked at the start only if each member was picked before: three of three checks it, two of
    // three does not.
    all.isChecked = preChecked == shown.group_members.size();
    items.prepend(all);
    tableView()->reloadData();
}

int MutableSelectViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(items.size());
}

plat::TableViewCell* MutableSelectViewController::cellForRowAtIndexPath(plat::TableView*,
                                                                        const plat::IndexPath& indexPath)
{
    // A new cell is made for each call, so the picture set for the first row cannot turn up on a
    // member's row.
    auto* cell = new FileItemTableCell(plat::TableViewCellStyle::Value1, QStringLiteral("Cell"));
    const Item& item = items.at(indexPath.row);
    cell->textLabel()->setFont(plat::Font::systemFont(17));
    cell->textLabel()->setText(item.title);
    cell->textLabel()->setTextColor(item.canBePicked() ? plat::Color::black() : plat::Color::gray());
    if (indexPath.row == 0) {
        cell->textLabel()->setBackgroundColor(plat::Color::clear());
        auto* picture = new plat::ImageView(QRect(0, 0, 320, 50), nullptr);
        picture->setImage(plat::Image::named(QStringLiteral("listtopditu.png")));
        cell->setBackgroundView(picture);
    }
    cell->m_checked = item.isChecked;
    cell->setEditing(editing_, false);
    return cell;
}

void MutableSelectViewController::didSelectRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    const int row = indexPath.row;
    // A single item is the select-all row alone, which means the group has no members.
    if (items.size() == 1) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("没有可以选择的用户"), QStringLiteral("确定"));
        return;
    }
    if (row < 0 || row >= items.size())
        return;
    if (!items.at(row).canBePicked()) {
        plat::AlertView::show(QStringLiteral("提示"),
                              QStringLiteral("用户（%1）:%2").arg(items.at(row).title, items.at(row).order_des),
                              QStringLiteral("确定"));
        return;
    }
    // The tapped row changes first; the steps below read its new state to adjust the other rows.
    if (editing_)
        items[row].isChecked = !items.at(row).isChecked;
    const bool single = isSingleChoiceUser();
    if (row == 0) {
        // Item 0 already holds its new mark, which is copied to the members who can be picked; the
        // others keep theirs. For a single-choice user a tap here clears everything instead.
        for (Item& item : items) {
            if (single)
                item.isChecked = false;
            else if (item.canBePicked())
                item.isChecked = items.at(0).isChecked;
        }
    } else if (single) {
        // The tapped row is left out, so a second tap on the chosen member unchecks it and leaves
        // no choice.
        for (int i = 1; i < items.size(); ++i) {
            if (i != row)
                items[i].isChecked = false;
        }
    }
    // The select-all row may not stay checked without a checked member. This covers unchecking the
    // last member, and tapping select-all when nobody could be checked.
    bool anyMember = false;
    for (int i = 1; i < items.size(); ++i)
        anyMember = anyMember || items.at(i).isChecked;
    if (!anyMember)
        items[0].isChecked = false;
    table->reloadData();
    table->deselectRowAtIndexPath(indexPath, true);
}

void MutableSelectViewController::setSend()
{
    Global& picks = Global::shareInstance();
    if (!picks.idArray)
        picks.idArray = std::make_shared<QStringList>();
    if (!picks.NameArray)
        picks.NameArray = std::make_shared<QStringList>();
    // A single choice replaces whatever was picked before, in other groups too.
    if (isSingleChoiceUser()) {
        picks.idArray->clear();
        picks.NameArray->clear();
    }
    // This group's picks replace its earlier ones: a member unchecked now
    // leaves the shared picks.
    for (int i = 1; i < items.size(); ++i) {
        if (items.at(i).isChecked)
            continue;
        // idArray and NameArray run in parallel, so the same index leaves both. With ids a, b, c
        // and b now unchecked, index 1 is removed from each and a, c remain.
        const qsizetype at = picks.idArray->indexOf(items.at(i).id);
        if (at >= 0) {
            picks.idArray->removeAt(at);
            if (at < picks.NameArray->size())
                picks.NameArray->removeAt(at);
        }
    }
    QString firstName;
    QStringList names;
    QStringList ids;
    for (int i = 1; i < items.size(); ++i) {
        const Item& item = items.at(i);
        if (!item.isChecked)
            continue;
        if (names.isEmpty())
            firstName = item.title;
        names << item.title;
        // A member already among the shared picks is not added twice, but still goes into ids and
        // names, which list the full choice in this group.
        if (!picks.idArray->contains(item.id)) {
            picks.NameArray->append(item.title);
            picks.idArray->append(item.id);
        }
        ids << item.id;
    }
    const QVariant groupId = group ? group->group_id : QVariant();
    // The four values are told apart by their place in the list alone, so their order must be
    // kept. With nothing checked the first name is empty and both lists are empty; with no group
    // received the group id is an invalid QVariant.
    plat::NotificationCenter::defaultCenter().postNotificationName(ContactSelectFinish,
                                                                   QVariantList{firstName, ids, groupId, names});
    dismissViewControllerAnimated(false);
}

void MutableSelectViewController::backPage()
{
    // No ContactSelectFinish is posted here, so leaving this way discards the check marks.
    dismissViewControllerAnimated(true);
}
