// The group screens against the local stand-in of the service
// (tools/standin/service.py): a teacher signs in, creates a group, invites a
// parent, sees the member count follow and dissolves the group; the
// service keeps every change and the phone's store follows it.
#include "GroupScreenTest.h"
#include "tests/appsupport/LocalService.h"
#include "tests/support/Waits.h"

#include "im/ChatGroupInfoViewController.h"
#include "im/ChatGroupKeys.h"
#include "im/IniviteMemberTableViewController.h"
#include "im/creatgroupViewcontrollerViewController.h"
#include "im/friendmainViewController.h"
#include "services/SpeHttpClicent.h"

#include "app/base/NotificationKeys.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HttpActivity.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <QJsonObject>
#include <QUrl>

// Adds the running service to the group screen fixture. Tests here compare three views of the same
// groups: what the service lists, what the phone has stored and what the screens show.
class GroupsThroughStandinTest : public GroupScreenTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it writes its own terminal address and sign-in
        // record, which would overwrite anything set earlier. If the service then fails to start,
        // its output is printed and the test body is not run.
        GroupScreenTest::SetUp();
        ASSERT_TRUE(service.start()) << service.output().constData();
    }
    // Signs in as the app's login does and keeps the reply as the sign-in state.
    void signIn(const QString& loginName) { ASSERT_FALSE(appsupport::signIn(loginName).isEmpty()); }
    // The names of the groups the server lists for the signed-in user.
    QStringList serverGroups()
    {
        QStringList names;
        bool done = false;
        // Asks the service directly and not the phone's store. A failed request also ends the wait
        // and leaves the list empty, so an empty result does not tell a failure from a user
        // without groups.
        SpeHttpClicent::sharedClient().getIMContacts(
            [&](const std::optional<IMClientGroupListModel>& model) {
                for (const IMClientGroupList& group : model ? model->list : QList<IMClientGroupList>{})
                    names << group.name;
                done = true;
            },
            [&](const QVariant&, const plat::HttpError&) { done = true; });
        testsupport::waitUntil([&] { return done; }, 10000);
        return names;
    }
    QString memberCount(ChatGroupInfoViewController* screen) const
    {
        plat::TableViewCell* cell = screen->tableView()->cellForRowAtIndexPath({1, 0});
        // While the cell is not there the text is empty, which matches no expected count, so a
        // polling caller simply goes on waiting.
        return cell ? cell->detailTextLabel()->text() : QString();
    }

    appsupport::LocalService service;
};

// Follows one group through its whole life. Every step waits for a visible result before the next
// begins, since each depends on what the service has already accepted.
TEST_F(GroupsThroughStandinTest, ATeacherCreatesInvitesAndDissolvesAGroupAndTheServiceKeepsEachChange)
{
    signIn("wanglaoshi");

    // Creation: the new group is stored on the phone and listed by the server.
    auto* creation = new creatgroupViewcontrollerViewController();
    tab->presentViewController(new basenavigationViewController(creation), false);
    creation->nametext->typeText(QStringLiteral("家委会 👪"));
    ASSERT_TRUE(creation->createButton->tap());
    // The creation screen closing itself is the sign that the group was made; only then are the
    // service and the store compared.
    ASSERT_TRUE(testsupport::waitUntil([&] { return presentedOverTabs() == nullptr; }, 10000));
    EXPECT_EQ(serverGroups(), (QStringList{QStringLiteral("三年级(2)班"), QStringLiteral("家委会 👪")}));
    std::optional<ADTIMGroup> group;
    // The screen does not hand out the new group's id, so the ids 9001 to 9009 are tried, with
    // keys from "10239001" on, until a stored group turns up.
    for (int id = 9001; id < 9010 && !group; ++id)
        group = sqliteADO::queryGroupWith("1023" + QString::number(id));
    ASSERT_TRUE(group.has_value());
    // The creator holds role 1000 and is the only member so far, which is the starting point for
    // the count of one below.
    EXPECT_EQ(group->m_strRole, "1000");
    EXPECT_EQ(group->m_arrMember.size(), 1);

    // Information over a stand-in chat: one member, then an invitation.
    auto* chat = new plat::ViewController();
    tab->presentViewController(chat, false);
    // The pointer turns null by itself if the screen is destroyed, while a plain one would be left
    // dangling.
    QPointer<ChatGroupInfoViewController> info = ChatGroupInfoViewController::presentFrom(chat, *group);
    ASSERT_TRUE(testsupport::waitUntil([&] { return memberCount(info) == QStringLiteral("1人"); }, 10000));
    // The member count can appear while the spinner is still up, so its end is awaited separately
    // before the row is tapped.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !spinnerOver(info->view()); }));
    ASSERT_TRUE(info->tableView()->tapRowAtIndexPath({1, 2}));
    auto* invitation =
        qobject_cast<IniviteMemberTableViewController*>(info->navigationController()->topViewController());
    // The cast gives null when the tap opened some other screen, or none.
    ASSERT_NE(invitation, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return invitation->memberList.size() == 3; }, 10000));
    EXPECT_EQ(invitation->memberList.first().m_name, QStringLiteral("李明家长"));
    // Inviting the first of the three candidates must take that one off the list, leaving two.
    invitation->iniviteMember(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return invitation->memberList.size() == 2; }, 10000));
    info->navigationController()->popViewControllerAnimated(false);
    // The test asks for no reload here: going back to the information screen has to be enough for
    // the count to move from one to two.
    ASSERT_TRUE(testsupport::waitUntil([&] { return memberCount(info) == QStringLiteral("2人"); }, 10000));

    // Dissolving: gone from the server, the phone's store and the screens.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !spinnerOver(info->view()); }));
    ASSERT_TRUE(info->footerButton() && info->footerButton()->tap());
    // The text reads title, message, then buttons; index 0 answers with the first button, the
    // confirming one.
    EXPECT_EQ(takeAlert(0), QStringLiteral("解散群组|确定解散群组？|确定,取消"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return presentedOverTabs() == nullptr; }, 10000));
    EXPECT_FALSE(sqliteADO::queryGroupWith(group->m_strGroupId).has_value());
    EXPECT_EQ(serverGroups(), QStringList{QStringLiteral("三年级(2)班")});
    EXPECT_EQ(chatSignIns(), 2);
}

// Forces one order of events: a list is answered while both groups exist, the group is dissolved,
// and only then does the old list arrive. The screen must keep the newer state.
TEST_F(GroupsThroughStandinTest, AGroupListAnsweredLateNeverBringsBackADissolvedGroup)
{
    signIn("wanglaoshi");
    QString created;
    bool done = false;
    SpeHttpClicent::sharedClient().createGroupWithName(
        QStringLiteral("家委会"), QString(),
        [&](const QVariant& reply) {
            // The id is kept as text because both the deletion and the notification below take it
            // in that form.
            created = reply.toMap().value("id").toString();
            done = true;
        },
        [&](const QVariant&, const plat::HttpError&) { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 10000));
    ASSERT_FALSE(created.isEmpty());

    const QUrl terminal(service.addresses().value("terminal").toString());
    const QString origin = QStringLiteral("%1:%2").arg(terminal.host()).arg(terminal.port());
    // Waits first until no request to the service is undelivered, then drains the main queue, so
    // that callbacks already handed over have run too.
    auto settled = [&] {
        return testsupport::waitUntil([&] { return plat::undeliveredHttpRequests(origin) == 0; }, 10000)
               && testsupport::drainMainQueue();
    };
    auto* contacts = new friendmainViewController();
    tab->presentViewController(new basenavigationViewController(contacts), false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return contacts->grouplist().size() == 2; }, 10000));
    // Requests from opening the screen must be finished, or one of them could be held back below
    // in place of the one the notification triggers.
    ASSERT_TRUE(settled());

    // A group was joined: the tab asks again, and the service's answer (with
    // both groups) is held back until after the dissolution's.
    ASSERT_TRUE(service.holdReplies("iclass_group_list"));
    plat::NotificationCenter::defaultCenter().postNotificationName(IMReloadGroupList);
    // The held answer must exist before the deletion is sent; otherwise the service would build
    // the list without the group and nothing would be out of date.
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.heldCount() == 1; }, 10000));
    done = false;
    SpeHttpClicent::sharedClient().deleteGroupWirhGroupId(
        created, [&](const QVariant&) { done = true; }, [&](const QVariant&, const plat::HttpError&) { done = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 10000));
    // The deletion went straight through the client, so the contacts screen learns of it from this
    // notification.
    plat::NotificationCenter::defaultCenter().postNotificationName(GROUP_DISSOLVE_IDENTIFIER,
                                                                   QVariantMap{{"id", created}});
    // The shorter list must be on screen before the held answer is released, or the late answer
    // would not be the older one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return contacts->grouplist().size() == 1; }, 10000));

    ASSERT_TRUE(service.releaseHeld());
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.heldCount() == 0; }, 10000));
    // An empty hold only means the answer has left the service. Without this wait the check below
    // could pass before the client had handled the late list.
    ASSERT_TRUE(settled());
    ASSERT_EQ(contacts->grouplist().size(), 1) << "the list answered late is older than the one shown";
    EXPECT_EQ(contacts->grouplist().first().name, QStringLiteral("三年级(2)班"));
}
