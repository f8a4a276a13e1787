/*
 * Lists people from the groups it is given, one row each. Nothing is cached: the row count and
 * each cell derive the list again through members(), so both follow the current groups and filter.
 * Changing either does not redraw a table already on display.
 */
#include "im/FriendTableViewController.h"

#include "platform/ui/Label.h"

#include <QSet>

FriendTableViewController::FriendTableViewController()
{
    setTitle(QStringLiteral("查看好友"));
}

void FriendTableViewController::setGroup_id(const QString& groupId)
{
    // An empty id means no filter, and the title switches with it.
    group_id_ = groupId;
    setTitle(groupId.isEmpty() ? QStringLiteral("查看好友") : QStringLiteral("查看组成员"));
}

// Keeps the first entry found for each userid, with the name from that group. For groups A (1, 2)
// and B (2, 3) the result is 1, 2, 3; with the id set to B it is 2, 3.
QList<IMClientMemberList> FriendTableViewController::members() const
{
    QList<IMClientMemberList> people;
    QSet<QString> seen;
    for (const IMClientGroupList& group : grouplist_) {
        if (!group_id_.isEmpty() && group.id != group_id_)
            continue;
        for (const IMClientMemberList& member : group.memberlist) {
            if (seen.contains(member.userid))
                continue;
            seen.insert(member.userid);
            people << member;
        }
    }
    return people;
}

int FriendTableViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(members().size());
}

plat::TableViewCell* FriendTableViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                      const plat::IndexPath& indexPath)
{
    static const QString kIdentifier = QStringLiteral("FriendCell");
    plat::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kIdentifier);
    if (!cell)
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Subtitle, kIdentifier);
    // value() yields a default-constructed member for a row past the end, where at() would assert.
    const IMClientMemberList member = members().value(indexPath.row);
    cell->textLabel()->setText(member.name);
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(member.userid);
    return cell;
}
