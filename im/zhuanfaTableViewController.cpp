/*
 * Offers groups and their members as targets for forwarding one text. setGrouplist() supplies both
 * table sections: the groups as given, and people_, derived from their member lists. setMsg() has
 * to come before the tap, which copies msg_ into the outgoing message. The tap builds one
 * ChatDetailInfo, hands it to IMClient and leaves the screen.
 */
#include "im/zhuanfaTableViewController.h"

#include "im/IMClient.h"

#include "app/base/TimeHelper.h"
#include "app/base/globinfo.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QSet>

zhuanfaTableViewController::zhuanfaTableViewController()
{
    setTitle(QStringLiteral("转发"));
}

void zhuanfaTableViewController::setGrouplist(const QList<IMClientGroupList>& groups)
{
    grouplist_ = groups;
    people_.clear();
    // Seeding with the user's own id keeps them out of the list, and each id is taken once, under
    // the name of its first appearance. For user 1, groups {1, 2, 3} and {3, 4} give the people 2,
    // 3, 4.
    QSet<QString> seen{globinfo::getInstance().imuser_id()};
    for (const IMClientGroupList& group : groups) {
        for (const IMClientMemberList& member : group.memberlist) {
            if (seen.contains(member.userid))
                continue;
            seen.insert(member.userid);
            people_ << member;
        }
    }
}

int zhuanfaTableViewController::numberOfRowsInSection(plat::TableView*, int section)
{
    return int(section == 0 ? grouplist_.size() : people_.size());
}

QString zhuanfaTableViewController::titleForHeaderInSection(plat::TableView*, int section)
{
    return section == 0 ? QStringLiteral("群组") : QStringLiteral("联系人");
}

plat::TableViewCell* zhuanfaTableViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                       const plat::IndexPath& indexPath)
{
    static const QString kIdentifier = QStringLiteral("ForwardCell");
    plat::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kIdentifier);
    if (!cell)
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, kIdentifier);
    cell->textLabel()->setText(indexPath.section == 0 ? grouplist_.value(indexPath.row).name
                                                      : people_.value(indexPath.row).name);
    return cell;
}

void zhuanfaTableViewController::didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    ChatDetailInfo row;
    if (indexPath.section == 0) {
        if (indexPath.row < 0 || indexPath.row >= grouplist_.size())
            return;
        const IMClientGroupList& group = grouplist_[indexPath.row];
        // For a group both ids are the group's own; a person's message leaves group_id empty, and
        // that is what tells the two kinds of target apart.
        row.contact_id = group.id;
        row.group_id = group.id;
        row.contact_name = row.session_name = group.name;
    } else {
        if (indexPath.row < 0 || indexPath.row >= people_.size())
            return;
        const IMClientMemberList& person = people_[indexPath.row];
        row.contact_id = person.userid;
        row.group_id = QStringLiteral("");
        row.contact_name = row.session_name = person.name;
    }
    row.action = QStringLiteral("send");
    row.timestamp = TimeHelper::convertDateToTimestamp(QDateTime::currentDateTime());
    row.content = msg_;
    row.msg_type = QStringLiteral("");
    row.content_type = QStringLiteral("txt");
    row.usertype = QStringLiteral("1");
    row.type = QStringLiteral("message");
    // No result of the send is looked at before the screen pops. Without a navigation controller
    // the message still goes to IMClient and the screen stays.
    IMClient::sharedClient().sendMsg(row);
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
