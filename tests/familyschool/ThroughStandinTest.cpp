// The family-school screens against the local stand-in of the service
// (tools/standin/service.py): a teacher sends a notice to two parents through
// the compose screen and the picker; each parent finds it in the inbox of the
// month, a third parent does not, and the teacher's sent box lists it with its
// delivery list.
#include "FamilySchoolTest.h"
#include "tests/appsupport/LocalService.h"
#include "tests/appsupport/Screens.h"

#include "familyschool/ContactViewController.h"
#include "familyschool/DetailParentTableViewCell.h"
#include "familyschool/DetailParentViewController.h"
#include "familyschool/MutableSelectViewController.h"
#include "familyschool/NewParentMainViewController.h"
#include "familyschool/SendMessageViewController.h"
#include "familyschool/ShowChatTableViewCell.h"
#include "familyschool/SubParentViewController.h"

#include "services/SpeHttpClicent.h"

#include "app/base/ZELKEncrypt.h"
#include "app/screens/PlaceholderTextView.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/support/Waits.h"

#include <QJsonObject>

namespace {

const QString kNotice = QStringLiteral("周五下午三点开家长会🏫，请准时到校。");

} // namespace

class ThroughStandinTest : public FamilySchoolTest {
protected:
    void SetUp() override
    {
        FamilySchoolTest::SetUp();
        ASSERT_TRUE(service.start()) << service.output().constData();
    }

    // Signs in through the terminal as the app's login does, keeps the reply
    // as the sign-in state and shows the family-school tab for that user.
    void signInAndShowHub(const QString& loginName)
    {
        ASSERT_FALSE(appsupport::signIn(loginName).isEmpty());
        hub = new NewParentMainViewController();
        nav = show(hub);
    }
    // Taps the hub's tile with that title; answers the screen on top then.
    template <typename Screen>
    Screen* openTile(const QString& title)
    {
        for (ItemView* tile : hub->tiles()) {
            if (tile->title() == title) {
                EXPECT_TRUE(tile->button()->tap());
                testsupport::waitUntil([&] { return qobject_cast<Screen*>(nav->topViewController()) != nullptr; });
                return qobject_cast<Screen*>(nav->topViewController());
            }
        }
        ADD_FAILURE() << "no tile " << title.toStdString();
        return nullptr;
    }
    // The rows of a box once both of its first loads are in, as "left|content".
    static QStringList boxRows(SubParentViewController* box)
    {
        EXPECT_TRUE(testsupport::waitForHttpIdle());
        QStringList rows;
        for (int i = 0; i < box->rowCount(); ++i) {
            auto* cell = qobject_cast<ShowChatTableViewCell*>(
                box->shouTableView->cellForRowAtIndexPath(plat::IndexPath::forRow(i, 0)));
            if (cell)
                rows << cell->timeLable->text() + "|" + cell->contentLable->text();
        }
        return rows;
    }

    appsupport::LocalService service;
    NewParentMainViewController* hub = nullptr;
    plat::NavigationController* nav = nullptr;
};

TEST_F(ThroughStandinTest, ATeachersNoticeReachesThePickedParentsAndItsDeliveryList)
{
    // The teacher writes to two parents of the class.
    signInAndShowHub("wanglaoshi");
    auto* compose = openTile<SendMessageViewController>(QStringLiteral("发互动"));
    ASSERT_NE(compose, nullptr);
    ASSERT_TRUE(compose->peopleButton->tap());
    auto* picker = qobject_cast<ContactViewController*>(nav->topViewController());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->groups.size() == 1; }, 10000));
    auto groupRow = [&] {
        return picker->tableView()->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0))->textLabel()->text();
    };
    EXPECT_EQ(groupRow(), "三年级(2)班家长(0/3)");
    ASSERT_TRUE(picker->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    auto* stack = qobject_cast<plat::NavigationController*>(picker->presentedViewController());
    ASSERT_NE(stack, nullptr);
    auto* members = qobject_cast<MutableSelectViewController*>(stack->topViewController());
    ASSERT_NE(members, nullptr);
    ASSERT_TRUE(testsupport::waitForDelays()); // the list reloads a moment after it opens
    for (const QString& name : {QStringLiteral("张雨家长"), QStringLiteral("陈曦家长")}) {
        int row = -1;
        for (int i = 0; i < members->items.size(); ++i)
            if (members->items.at(i).title == name)
                row = i;
        ASSERT_GE(row, 0) << name.toStdString();
        ASSERT_TRUE(members->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    }
    ASSERT_TRUE(members->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->presentedViewController() == nullptr; }));
    EXPECT_EQ(groupRow(), "三年级(2)班家长(2/3)");
    ASSERT_TRUE(picker->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == compose; }));
    const QStringList picked = compose->receiveLabel->text().split(',');
    EXPECT_EQ(QSet<QString>(picked.begin(), picked.end()), (QSet<QString>{"张雨家长", "陈曦家长"}));
    compose->pTextView->typeText(kNotice);
    ASSERT_TRUE(compose->sendButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(compose->view()) == "发送成功"; }, 10000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == hub; }));

    // Each picked parent finds it in the inbox of the month; the third does not.
    const QString row = QStringLiteral("来自:王芳|") + kNotice;
    for (const QString& parent : {QStringLiteral("zhangyujz"), QStringLiteral("chenxijz")}) {
        signInAndShowHub(parent);
        auto* inbox = openTile<SubParentViewController>(QStringLiteral("收件箱"));
        ASSERT_NE(inbox, nullptr);
        EXPECT_EQ(inbox->commandType(), "receive_box");
        ASSERT_TRUE(testsupport::waitUntil([&] { return boxRows(inbox).contains(row); }, 10000))
            << parent.toStdString() << ": " << boxRows(inbox).join("\n").toStdString();
        if (parent == QLatin1String("chenxijz")) {
            EXPECT_TRUE(savePicture("familyschool_standin_inbox"));
        }
    }
    signInAndShowHub(QStringLiteral("limingjz"));
    auto* otherInbox = openTile<SubParentViewController>(QStringLiteral("收件箱"));
    ASSERT_NE(otherInbox, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return otherInbox->rowCount() > 0; }, 10000));
    for (const SMSMsg& message : otherInbox->messages)
        EXPECT_NE(message.content, kNotice);

    // The teacher's sent box (the compose screen's history) lists it; its
    // detail lists both parents as sent.
    signInAndShowHub(QStringLiteral("wanglaoshi"));
    compose = openTile<SendMessageViewController>(QStringLiteral("发互动"));
    ASSERT_NE(compose, nullptr);
    compose->messageList();
    auto* sent = qobject_cast<SubParentViewController*>(nav->topViewController());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->commandType(), "send_box");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sent->messages.isEmpty(); }, 10000));
    EXPECT_EQ(sent->messages.first().content, kNotice);
    EXPECT_EQ(sent->messages.first().receiver, "张雨家长,陈曦家长");
    EXPECT_TRUE(savePicture("familyschool_standin_sent"));
    ASSERT_TRUE(sent->shouTableView->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return qobject_cast<DetailParentViewController*>(nav->topViewController()) != nullptr; }));
    auto* detail = qobject_cast<DetailParentViewController*>(nav->topViewController());
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail->nameTableView != nullptr; }, 10000));
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    QStringList delivery;
    for (int i = 0; i < detail->nameDateArray.size(); ++i) {
        auto* cell = qobject_cast<DetailParentTableViewCell*>(
            detail->nameTableView->cellForRowAtIndexPath(plat::IndexPath::forRow(i, 0)));
        ASSERT_NE(cell, nullptr);
        delivery << cell->timeLable->text() + " " + cell->sendLable->text();
    }
    EXPECT_EQ(delivery, (QStringList{"张雨家长 发送成功", "陈曦家长 发送成功"}));
    EXPECT_TRUE(savePicture("familyschool_standin_delivery"));
}
