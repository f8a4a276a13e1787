/*
 * Fetches the people who can still join a group and invites the one tapped. Loading the view
 * requests the list with group_id_, which therefore has to be set earlier; the reply fills
 * candidates_, the table's only source of rows. A successful invitation takes that person out of
 * candidates_, redraws the table and posts the group-list notification. The reply handlers hold
 * the screen weakly, since it can be gone when they run.
 */
#include "im/yaoqingTableViewController.h"

#include "app/screens/GlowboxHelper.h"
#include "services/SpeHttpClicent.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/ui/Label.h"

#include <QPointer>

namespace {

// A reply without a code counts as a failure, and so does one that cannot become a map, since
// toMap() then gives an empty one: {code: 0} passes, {code: 3} and {} do not.
bool succeeded(const QVariantMap& reply)
{
    return reply.contains(QStringLiteral("code")) && plat::intValue(reply.value(QStringLiteral("code"))) == 0;
}

} // namespace

yaoqingTableViewController::yaoqingTableViewController()
{
    setTitle(QStringLiteral("邀请成员"));
}

void yaoqingTableViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    QPointer<yaoqingTableViewController> self(this);
    SpeHttpClicent::sharedClient().getCanInviteUsersWithGroupId(
        group_id_,
        [self](const QVariant& reply) {
            if (!self)
                return;
            const QVariantMap map = reply.toMap();
            if (!succeeded(map))
                return;
            self->candidates_.clear();
            for (const QVariant& entry : map.value(QStringLiteral("list")).toList()) {
                GroupMember member;
                member.loadData(entry.toMap());
                self->candidates_ << member;
            }
            self->tableView()->reloadData();
        },
        [self](const QVariant&, const plat::HttpError&) {
            if (self)
                GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->view());
        });
}

int yaoqingTableViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(candidates_.size());
}

plat::TableViewCell* yaoqingTableViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                       const plat::IndexPath& indexPath)
{
    static const QString kIdentifier = QStringLiteral("InviteCell");
    plat::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kIdentifier);
    if (!cell)
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Subtitle, kIdentifier);
    // value() yields a default GroupMember for a row out of range, where operator[] must not be
    // used.
    const GroupMember candidate = candidates_.value(indexPath.row);
    cell->textLabel()->setText(candidate.m_name);
    if (cell->detailTextLabel())
        cell->detailTextLabel()->setText(QStringLiteral("邀请"));
    return cell;
}

void yaoqingTableViewController::didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= candidates_.size())
        return;
    const GroupMember candidate = candidates_[indexPath.row];
    // The candidate's own group id wins; an empty one or the literal text "(null)" falls back to
    // the screen's group. With group_id_ "7", a candidate carrying "(null)" is invited to "7", one
    // carrying "9" to "9".
    const QString groupId = candidate.m_groupid.isEmpty() || candidate.m_groupid == QLatin1String("(null)")
                                ? group_id_
                                : candidate.m_groupid;
    QPointer<yaoqingTableViewController> self(this);
    const QString userId = candidate.m_userid;
    SpeHttpClicent::sharedClient().iniviteUserInGroupWithGroupId(
        groupId, userId, candidate.m_name,
        [self, userId](const QVariant& reply) {
            if (!self)
                return;
            const QVariantMap map = reply.toMap();
            if (!succeeded(map)) {
                GlowboxHelper::showMsg(plat::stringValue(map.value(QStringLiteral("value"))), self->view());
                return;
            }
            // Looked up by user id, not by the tapped row, because another reply may have shifted
            // the rows. If rows 0 and 2 are tapped and row 0 is accepted first, the second person
            // now sits at row 1.
            for (qsizetype i = 0; i < self->candidates_.size(); ++i) {
                if (self->candidates_[i].m_userid == userId) {
                    self->candidates_.removeAt(i);
                    break;
                }
            }
            self->tableView()->reloadData();
            plat::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("IMReloadGroupList"));
        },
        [self](const QVariant&, const plat::HttpError&) {
            if (self)
                GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->view());
        });
}
