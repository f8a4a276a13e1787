/*
 * Loads the user's groups with their members and shows them in two tables: one with sections that
 * fold open for groups, teachers and parents, the other with the groups followed by persons under
 * index letters. load() turns the reply into the lists, and the table callbacks read them together
 * with expanded_ and searchKey_, so a change to any of these must be followed by a reload of the
 * table in view. The segmented control decides which table that is. Tapped rows fold a section,
 * push a contact card or present a chat.
 */
#include "im/friendmainViewController.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/ScreenEntries.h"
#include "app/screens/TabRootItem.h"
#include "im/ChatGroupKeys.h"
#include "im/ContactListKeys.h"
#include "im/IMClient.h"
#include "im/ImLog.h"
#include "im/TavoContactDetailTableViewController.h"
#include "im/WixSubCell.h"
#include "im/creatgroupViewcontrollerViewController.h"
#include "services/ChatIds.h"
#include "services/GroupRows.h"
#include "services/SqliteDataManager.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SegmentedControl.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The disclosure arrow turned down, in the table's grey.
QPixmap openSectionArrow()
{
    // Drawn at twice the size and marked with a pixel ratio of 2 at the end, so it appears as 13
    // by 8 and stays sharp on dense screens. The painter's scale lets the path use the small
    // coordinates.
    QImage image(QSize(13, 8) * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    painter.setPen(QPen(QColor(199, 199, 204), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(1.5, 1.5);
    path.lineTo(6.5, 6.5);
    path.lineTo(11.5, 1.5);
    painter.drawPath(path);
    // Painting has to be finished before the image is changed and converted.
    painter.end();
    image.setDevicePixelRatio(2);
    return QPixmap::fromImage(image);
}

constexpr int kMainRowHeight = 44;
constexpr int kSubRowHeight = 40;
constexpr int kHeaderHeight = 24;
constexpr int kSearchHeight = 44;
const QString kSubKind = QStringLiteral("WixSubCell");
const QString kMainKind = QStringLiteral("WixMainCell");

QString groupPicture(const IMClientGroupList& group)
{
    // Any type other than 0 gets the second picture.
    return group.type != 0 ? QStringLiteral("group2") : QStringLiteral("group");
}

QList<IMClientMemberList> sortedByPinyin(const QList<IMClientMemberList>& persons)
{
    // The lambda hands over the string to sort by.
    return globinfo::paixu(persons, [](const IMClientMemberList& person) { return person.name; });
}

// A case-sensitive substring test that keeps the input order, so a sorted list stays sorted: "an"
// finds "Wang" but not "An". An empty key would match everyone; the search handler turns that case
// into no search.
QList<IMClientMemberList> matching(const QList<IMClientMemberList>& persons, const QString& key)
{
    QList<IMClientMemberList> found;
    for (const IMClientMemberList& person : persons)
        if (person.name.contains(key))
            found << person;
    return found;
}

// The groups the tab lists become the signed-in user's groups for the other
// screens (the forward screen offers them), as the reply gave them.
void shareGroups(const QList<IMClientGroupList>& groups)
{
    // Built anew for each load and not edited in place, so code still holding the previous list
    // sees no change in it.
    auto shared = std::make_shared<QVariantList>();
    for (const IMClientGroupList& group : groups)
        shared->append(group.toJSON());
    globinfo::getInstance().setGrouplist(std::move(shared));
}

} // namespace

friendmainViewController::friendmainViewController()
{
    setTitle(QStringLiteral("联系人"));
    TabRootItem::apply(this, QStringLiteral("联系人"), QStringLiteral("chat-index_contacts.png"),
                       QStringLiteral("chat-index_contacts-click.png"));
}

QString friendmainViewController::shortGroupName(const QString& name)
{
    // Up to 15 characters stay as they are. A name of 20 keeps its first 10 and last 6 with dots
    // between, losing characters 11 to 14; the end is kept because similar names may differ only
    // there.
    if (name.size() <= 15)
        return name;
    return QStringLiteral("%1...%2").arg(name.left(10), name.right(6));
}

void friendmainViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    view()->setBackgroundColor(plat::Color::fromHexString(QStringLiteral("f8f8f8")));

    segment_ = new plat::SegmentedControl({QStringLiteral("分组"), QStringLiteral("全部")});
    segment_->resize(120, 29);
    segment_->setSelectedSegmentIndex(0);
    segment_->addTarget([this] { segmentChanged(); }, plat::ControlEvent::ValueChanged);
    navigationItem()->setTitleView(segment_);
    auto* add = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    add->setImage(plat::Image::named(QStringLiteral("contact2_add")));
    add->addTarget([this] { selectRightAction(); });
    navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(add, this));

    const QRect area(0, 0, view()->width(), view()->height());
    groupedTable_ = new plat::TableView(area, plat::TableViewStyle::Plain);
    groupedSearch_ = new plat::SearchBar(QRect(0, 0, area.width(), kSearchHeight));
    groupedSearch_->setDelegate(this);
    groupedTable_->setTableHeaderView(groupedSearch_);
    // Both tables use this object as data source and delegate, so the callbacks tell them apart by
    // comparing the table pointer.
    groupedTable_->setDataSource(this);
    groupedTable_->setDelegate(this);
    view()->addSubview(groupedTable_);

    // The container is built here but not yet put into the view, because the first segment is
    // selected at the start. reloadShowing() and segmentChanged() add it when the second one is.
    allContainer_ = new plat::View(area);
    allContainer_->setBackgroundColor(plat::Color::white());
    alltable_ = new plat::TableView(QRect(0, 0, 320, area.height()), plat::TableViewStyle::Plain);
    allSearch_ = new plat::SearchBar(QRect(0, 0, 320, kSearchHeight));
    allSearch_->setDelegate(this);
    alltable_->setTableHeaderView(allSearch_);
    alltable_->setDataSource(this);
    alltable_->setDelegate(this);
    allContainer_->addSubview(alltable_);
    // The widths of 320 above are starting values; from the first layout on, both tables follow
    // the size of the view.
    view()->setLayoutHandler([this] {
        const QRect bounds(0, 0, view()->width(), view()->height());
        groupedTable_->setFrame(bounds);
        allContainer_->setFrame(bounds);
        alltable_->setFrame(QRect(0, 0, bounds.width(), bounds.height()));
    });

    // Stays true until a load succeeds, which makes viewWillAppear() ask again after a failure.
    needreload_ = true;
    // Posted, for one, when a group has been created; this path keeps quiet if the load fails.
    plat::NotificationCenter::defaultCenter().addObserver(this, IMReloadGroupList,
                                                          [this](const plat::Notification&) { ReloadList(); });
    // A group its owner dissolved goes from the tab at once, with the
    // persons only it held.
    plat::NotificationCenter::defaultCenter().addObserver(this, GROUP_DISSOLVE_IDENTIFIER,
                                                          [this](const plat::Notification&) { reloadfriendlist(); });
    // Comes last because a reply needs the segment and both tables to be in place.
    reloadfriendlist();
}

void friendmainViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    if (friendslist_.isEmpty() || needreload_)
        reloadfriendlist();
}

void friendmainViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    // Asks on each appearance, even if viewWillAppear() has just done so; the newer ticket then
    // makes the earlier answer void.
    reloadfriendlist();
}

// ---- refreshing ----

void friendmainViewController::ReloadList()
{
    // A failed load keeps the lists shown (the full reload says so).
    load(false);
}

void friendmainViewController::reloadfriendlist()
{
    load(true);
}

void friendmainViewController::load(bool sayFailure)
{
    // The tab asks as it loads, appears and hears of a change: only the
    // answer to the newest request is applied, the groups with the persons
    // they hold, so an older list answered late never replaces a newer one.
    const quint64 ticket = listAsked_.ask();
    // The reply may arrive after the tab is gone, so the callback holds a guarded pointer.
    QPointer<friendmainViewController> self(this);
    IMClient::sharedClient().getGroupListWithCompletion(
        [self, ticket, sayFailure](const std::optional<IMClientGroupListModel>& model, const QVariant& error) {
            // Errors of superseded requests stop here too, so an old failure raises no notice
            // while a newer request is open.
            if (!self || !self->listAsked_.answered(ticket))
                return;
            friendmainViewController& tab = *self;
            if (error.isValid()) {
                // What the lists showed stays; the one in view says why nothing new came.
                if (!sayFailure || !tab.isViewLoaded())
                    return;
                // The emptiness test follows the segment: persons for the full list, groups for
                // the grouped one. The table is passed to the notice only when that list is empty.
                const bool all = tab.segment_->selectedSegmentIndex() == 1;
                const bool empty = all ? tab.friendslist_.isEmpty() : tab.grouplist_.isEmpty();
                plat::TableView* shown = all ? tab.alltable_ : tab.groupedTable_;
                LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), tab.view(), empty ? shown : nullptr);
                return;
            }
            // Both are cleared because the segment may have changed since the failure that put a
            // notice up.
            LoadFailureNotice::clear(tab.alltable_);
            LoadFailureNotice::clear(tab.groupedTable_);
            // The old lists are dropped only past the error return, so a failed load leaves them
            // whole.
            tab.grouplist_.clear();
            QList<IMClientMemberList> people;
            QList<IMClientMemberList> teachers;
            QList<IMClientMemberList> parents;
            // One person is one user id; a member without id is told apart by name.
            QSet<QString> seen;
            // A reply with neither error nor model counts as no groups and empties the lists.
            for (const IMClientGroupList& group : model ? model->list : QList<IMClientGroupList>()) {
                tab.grouplist_ << group;
                for (const IMClientMemberList& member : group.memberlist) {
                    // The prefixes keep the two kinds of key apart: a member with the id "7" and
                    // one without id but named "7" remain two persons.
                    const QString key = member.userid.isEmpty() ? QStringLiteral("name:") + member.name
                                                                : QStringLiteral("id:") + member.userid;
                    // The first listing wins, so name and user type come from the first group that
                    // holds the person.
                    if (seen.contains(key))
                        continue;
                    seen.insert(key);
                    people << member;
                    // A member without a name stays in the full list but is left out of both
                    // grouped sections. User type 1 is a teacher, and every other value goes to
                    // the parents.
                    if (!member.name.isEmpty())
                        (member.usertype == 1 ? teachers : parents) << member;
                }
            }
            tab.friendslist_ = sortedByPinyin(people);
            // These two lists run in parallel: the persons at position n belong to the title at
            // position n. They are always rebuilt together, since the table callbacks use one
            // index for both.
            tab.sectioncount_.clear();
            tab.friendspinyinlist_.clear();
            for (const IMClientMemberList& person : std::as_const(tab.friendslist_)) {
                const QString key = person.getLastName().toUpper();
                // Looking the key up, instead of comparing it with the previous person's, keeps
                // one section per key even if equal keys are not adjacent. Keys arriving as W, A,
                // W give the sections W and A, with two persons under W.
                qsizetype at = tab.sectioncount_.indexOf(key);
                if (at < 0) {
                    tab.sectioncount_ << key;
                    tab.friendspinyinlist_ << QList<IMClientMemberList>();
                    at = tab.sectioncount_.size() - 1;
                }
                tab.friendspinyinlist_[at] << person;
            }
            tab.teacherslist_ = sortedByPinyin(teachers);
            tab.Parentslist_ = sortedByPinyin(parents);
            // Shared before the notification goes out, so that its observers can already read the
            // new groups.
            shareGroups(tab.grouplist_);
            plat::NotificationCenter::defaultCenter().postNotificationName(IMReloadMsgList);
            tab.reloadShowing();
            tab.needreload_ = false;
        });
}

void friendmainViewController::reloadShowing()
{
    // A notification or reply can come before the view exists, when there is no segment or table
    // to ask. The lists are kept and drawn later.
    if (!isViewLoaded())
        return;
    if (segment_->selectedSegmentIndex() == 1) {
        // The full list covers the grouped table instead of replacing it, so it has to be shown
        // and raised above it.
        view()->addSubview(allContainer_);
        allContainer_->show();
        allContainer_->raise();
        alltable_->reloadData();
    } else {
        groupedTable_->reloadData();
    }
}

void friendmainViewController::segmentChanged()
{
    // Both search bars share this one key, so changing the segment ends the search, and the bar
    // coming into view is emptied to match.
    searchKey_.reset();
    if (segment_->selectedSegmentIndex() == 1) {
        allSearch_->setText(QString());
        view()->addSubview(allContainer_);
        allContainer_->show();
        allContainer_->raise();
        alltable_->reloadData();
    } else {
        groupedSearch_->setText(QString());
        // Hiding the container uncovers the grouped table, which may have missed reloads while it
        // was covered; hence the reload.
        allContainer_->hide();
        groupedTable_->reloadData();
    }
}

void friendmainViewController::selectRightAction()
{
    // The new screen is the root of its own navigation stack, which gives it a bar for its title
    // and back button.
    auto* create = new creatgroupViewcontrollerViewController();
    presentViewController(new plat::NavigationController(create), true);
}

void friendmainViewController::toggleMainRow(int mainRow)
{
    // remove() reports whether the row was in the set, so one call closes an open section and the
    // insert opens a closed one.
    if (!expanded_.remove(mainRow))
        expanded_.insert(mainRow);
    groupedTable_->reloadData();
}

// ---- search ----

// "取消" shows while the field is edited or a search is applied: it is the way
// back to the whole list.
void friendmainViewController::searchBarTextDidBeginEditing(plat::SearchBar* searchBar)
{
    searchBar->setShowsCancelButton(true);
}

void friendmainViewController::searchBarSearchButtonClicked(plat::SearchBar* searchBar)
{
    const QString key = searchBar->text();
    // The key is either absent or non-empty; searching for an empty text is the same as ending the
    // search.
    searchKey_ = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    searchBar->setShowsCancelButton(searchKey_.has_value());
    if (searchKey_) {
        // The full list uses the first result, the grouped table the other two. Groups are not
        // filtered and stay complete in both tables during a search.
        friendssearchlist_ = matching(friendslist_, key);
        teacherssearchlist_ = matching(teacherslist_, key);
        Parentssearchlist_ = matching(Parentslist_, key);
    }
    searchBar->resignFirstResponder();
    reloadShowing();
}

void friendmainViewController::searchBarCancelButtonClicked(plat::SearchBar* searchBar)
{
    searchBar->setText(QString());
    // The key must be gone before reloadShowing(), because the callbacks choose between full and
    // filtered lists by it.
    searchKey_.reset();
    searchBar->resignFirstResponder();
    searchBar->setShowsCancelButton(false);
    reloadShowing();
}

// ---- the grouped view ----

QList<IMClientMemberList> friendmainViewController::persons(int mainRow) const
{
    // Meant for the teacher and parent rows; any value other than kTeachers, kGroups included,
    // gets the parents.
    if (mainRow == kTeachers)
        return searchKey_ ? teacherssearchlist_ : teacherslist_;
    return searchKey_ ? Parentssearchlist_ : Parentslist_;
}

QList<friendmainViewController::GroupedRow> friendmainViewController::groupedRows() const
{
    // Flattens the foldable sections into table rows, with sub -1 marking a section's own row.
    // With just the teachers open and two of them loaded, rows 0 to 4 are groups, teachers, first
    // teacher, second teacher, parents. The loop needs the section constants to be consecutive.
    QList<GroupedRow> rows;
    for (int main = kGroups; main <= kParents; ++main) {
        rows << GroupedRow{main, -1};
        if (!expanded_.contains(main))
            continue;
        const int count = main == kGroups ? int(grouplist_.size()) : int(persons(main).size());
        for (int sub = 0; sub < count; ++sub)
            rows << GroupedRow{main, sub};
    }
    return rows;
}

// ---- table answers ----

int friendmainViewController::numberOfSectionsInTableView(plat::TableView* tableView)
{
    if (tableView == groupedTable_)
        return 1;
    // Section 0 holds the groups. Three index letters make four sections, while a search puts its
    // hits into a single one and makes two.
    return 1 + (searchKey_ ? 1 : int(sectioncount_.size()));
}

int friendmainViewController::numberOfRowsInSection(plat::TableView* tableView, int section)
{
    // Count, height, cell and tap handling all go through groupedRows(), which keeps them in
    // agreement about what a row number means.
    if (tableView == groupedTable_)
        return int(groupedRows().size());
    if (section == 0)
        return int(grouplist_.size());
    if (searchKey_)
        return int(friendssearchlist_.size());
    // The - 1 skips the group section. value() yields an empty list for an unknown section, and so
    // zero rows.
    return int(friendspinyinlist_.value(section - 1).size());
}

qreal friendmainViewController::heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    if (tableView == groupedTable_)
        return groupedRows().value(indexPath.row).sub < 0 ? kMainRowHeight : kSubRowHeight;
    return kMainRowHeight;
}

QString friendmainViewController::titleForHeaderInSection(plat::TableView* tableView, int section)
{
    if (tableView == groupedTable_)
        return segment_->selectedSegmentIndex() == 0 ? QStringLiteral("好友分组") : QString();
    if (section == 0)
        return QStringLiteral("群组");
    return searchKey_ ? QStringLiteral("联系人") : sectioncount_.value(section - 1);
}

qreal friendmainViewController::heightForHeaderInSection(plat::TableView* tableView, int section)
{
    // Height and header view both follow from the title: an empty one gives height 0 here and no
    // view below.
    return titleForHeaderInSection(tableView, section).isEmpty() ? 0 : kHeaderHeight;
}

QWidget* friendmainViewController::viewForHeaderInSection(plat::TableView* tableView, int section)
{
    const QString title = titleForHeaderInSection(tableView, section);
    if (title.isEmpty())
        return nullptr;
    auto* header = new plat::View(QRect(0, 0, 320, kHeaderHeight));
    header->setBackgroundColor(plat::Color::fromHexString(QStringLiteral("f8f8f8")));
    auto* label = new plat::Label(QRect(10, 0, 280, kHeaderHeight), header);
    label->setFont(plat::Font::boldSystemFont(14));
    label->setTextColor(plat::Color::lightGray());
    label->setText(title);
    auto* line = new plat::View(QRect(0, kHeaderHeight - 1, 320, 1), header);
    line->setBackgroundColor(plat::Color::rgb(230, 230, 230));
    return header;
}

QStringList friendmainViewController::sectionIndexTitlesForTableView(plat::TableView* tableView)
{
    // During a search the sections no longer stand for letters, so the index is left out.
    if (tableView != alltable_ || searchKey_)
        return {};
    return sectioncount_;
}

int friendmainViewController::sectionForSectionIndexTitle(plat::TableView*, const QString&, int index)
{
    // Letter 0 belongs to section 1, because the groups come first and have no letter.
    return index + 1;
}

void friendmainViewController::fillPerson(WixSubCell* cell, const IMClientMemberList& person)
{
    cell->showPerson(person.name, person.userid, LoginUserUtil::imageOfUserWith(person.userid));
    // A reused cell still has the target of its previous person; without this a single tap would
    // push several cards.
    cell->imagebutton->removeAllTargets();
    QPointer<WixSubCell> tapped(cell);
    cell->imagebutton->addTarget([this, tapped] {
        if (!tapped)
            return;
        // Name and id are read from the cell at the time of the tap, so the card matches the
        // person the cell shows by then.
        TavoContact contact;
        contact.contactName = tapped->itemText->text();
        contact.contactUserId = tapped->userimid;
        if (plat::NavigationController* nav = navigationController())
            nav->pushViewController(new TavoContactDetailTableViewController(contact), true);
    });
}

plat::TableViewCell* friendmainViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                     const plat::IndexPath& indexPath)
{
    const bool grouped = tableView == groupedTable_;
    // The full list has no foldable rows, so it gets a placeholder that the code below does not
    // read.
    const GroupedRow row = grouped ? groupedRows().value(indexPath.row) : GroupedRow{};
    if (grouped && row.sub < 0) {
        auto* cell = qobject_cast<WixSelectableCell*>(tableView->dequeueReusableCellWithIdentifier(kMainKind));
        if (!cell)
            cell = new WixSelectableCell(kMainKind);
        cell->parentTable = tableView;
        // The plain selectable cell sets no font of its own, unlike the sub cell.
        cell->itemText->setFont(plat::Font::boldSystemFont(16));
        // Indexed by the section constants, so the order must match them.
        static const QStringList titles{QStringLiteral("群组"), QStringLiteral("教师"), QStringLiteral("家长")};
        cell->itemText->setText(titles.value(row.mainRow));
        // An open section's arrow points down at its rows.
        if (expanded_.contains(row.mainRow)) {
            cell->setAccessoryType(plat::TableViewCellAccessoryType::None);
            auto* arrow = new plat::ImageView(QRect(0, 0, 13, 8), nullptr);
            arrow->setImage(openSectionArrow());
            cell->setAccessoryView(arrow);
        } else {
            // Each branch undoes the other's accessory, since a reused cell may come from an open
            // or a closed section.
            cell->setAccessoryView(nullptr);
            cell->setAccessoryType(plat::TableViewCellAccessoryType::DisclosureIndicator);
        }
        return cell;
    }
    // Group and person rows share one reuse kind, so a cell may come back from either; showGroup()
    // and showPerson() overwrite the name, id and tap setting.
    auto* cell = qobject_cast<WixSubCell*>(tableView->dequeueReusableCellWithIdentifier(kSubKind));
    if (!cell)
        cell = new WixSubCell(kSubKind);
    cell->parentTable = tableView;
    if (grouped) {
        if (row.mainRow == kGroups) {
            // at() requires an index within the list. That holds as long as the table's row count
            // comes from the current lists, which is why a changed list needs a reload.
            const IMClientGroupList& group = grouplist_.at(row.sub);
            // Shortened for the row only: the list keeps the whole name.
            cell->showGroup(searchKey_ ? group.name : shortGroupName(group.name), group.id, groupPicture(group));
        } else {
            fillPerson(cell, persons(row.mainRow).at(row.sub));
        }
        return cell;
    }
    if (indexPath.section == 0) {
        const IMClientGroupList& group = grouplist_.at(indexPath.row);
        cell->showGroup(group.name, group.id, groupPicture(group));
    } else {
        // These lists must be chosen by the same test as in numberOfRowsInSection(), or the row
        // could lie outside the list.
        fillPerson(cell, searchKey_ ? friendssearchlist_.at(indexPath.row)
                                    : friendspinyinlist_.at(indexPath.section - 1).at(indexPath.row));
    }
    return cell;
}

void friendmainViewController::didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    if (tableView == groupedTable_) {
        // Looked up before any folding, because toggleMainRow() changes what the row numbers stand
        // for.
        const GroupedRow row = groupedRows().value(indexPath.row);
        if (row.sub < 0) {
            toggleMainRow(row.mainRow);
            return;
        }
        // Groups open their chat under the stored name, while teachers and parents open their
        // card.
        if (row.mainRow == kGroups)
            openGroupChat(grouplist_.at(row.sub), true);
        else
            openContact(persons(row.mainRow).at(row.sub));
        return;
    }
    // In the full list a person's row leads straight to the chat, and the card is reached through
    // the picture button.
    if (indexPath.section == 0) {
        openGroupChat(grouplist_.value(indexPath.row), false);
        return;
    }
    // value() and the bounds check below turn a tap on a row that no longer exists into nothing.
    const QList<IMClientMemberList> shown =
        searchKey_ ? friendssearchlist_ : friendspinyinlist_.value(indexPath.section - 1);
    if (indexPath.row < shown.size())
        openPersonChat(shown.at(indexPath.row));
}

// ---- opening ----

void friendmainViewController::openContact(const IMClientMemberList& person)
{
    TavoContact contact;
    contact.contactName = person.name;
    contact.contactUserId = person.userid;
    // The card is pushed onto the tab's own stack; outside a navigation controller nothing opens.
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(new TavoContactDetailTableViewController(contact), true);
}

void friendmainViewController::openPersonChat(const IMClientMemberList& person)
{
    ADTChatMessage msg;
    // In a single chat the other person's user id serves as the chat id as well.
    msg.m_chatId = person.userid;
    msg.m_oppositeChaterId = person.userid;
    msg.m_chatType = ADTChatMessage::kChatSingle;
    msg.m_strOppositeSideName = person.name;
    // Nothing is presented if no chat screen comes back.
    if (plat::ViewController* chat = ScreenEntries::chat(msg))
        presentViewController(chat, true);
}

void friendmainViewController::openGroupChat(const IMClientGroupList& group, bool storedName)
{
    SqliteDataManager& store = SqliteDataManager::sharedInstance();
    // The store is searched by the chat id derived from the group's id, not by the id as listed.
    const QString chatId = ChatIds::groupChatId(group.id);
    std::optional<ADTIMGroup> stored = store.queryGroupWith(chatId);
    // A group not stored yet is saved along with its members. The second query is needed because
    // the message carries the record's own m_strId, and it also shows whether the saving worked.
    if (!stored) {
        store.saveGroupToDB(GroupRows::groupOf(group));
        for (const ADTIMContacter& member : GroupRows::membersOf(group))
            store.saveContactToDB(member);
        stored = store.queryGroupWith(chatId);
    }
    if (!stored) {
        qCWarning(lcIm).noquote() << "group" << chatId << "could not be stored; its chat is not opened";
        return;
    }
    ADTChatMessage msg;
    msg.m_chatId = stored->m_strGroupId;
    msg.m_oppositeChaterId = stored->m_strGroupId;
    msg.m_chatType = ADTChatMessage::kChatGroup;
    // The grouped table asks for the stored name and the full list for the loaded one; the two can
    // differ if the group was stored earlier under another name.
    msg.m_strOppositeSideName = storedName ? stored->m_strGroupName : group.name;
    msg.m_idInDB = stored->m_strId;
    if (plat::ViewController* chat = ScreenEntries::chat(msg))
        presentViewController(chat, true);
}
