/*
 * Checks the grid of a group's members: who may remove whom, how the grid follows the server's
 * answer to a removal, and how avatars and long names are drawn. A test stores a group with the
 * viewer's role, hands the grid its members and pushes it, then works on the tiles. A removal runs
 * from the tile's badge through a question to a request, under a spinner, and only an answer with
 * code zero takes the tile away.
 */
#include "GroupScreenTest.h"
#include "MemberReplies.h"

#include "im/ChatGroupKeys.h"
#include "im/GroupMemberViewController.h"
#include "services/GroupMember.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"
#include "tests/support/Waits.h"

#include <QJsonDocument>

using plat::IndexPath;
using testsupport::StandInReply;

namespace {

// Members 100, 101, … named as given; the first is the owner.
QList<GroupMember> members(const QStringList& names)
{
    // The members are built from a server-style reply through GroupMember::loadData(), so the grid
    // gets them in the form that loading produces and the fields need no setting by hand.
    QList<GroupMember> list;
    const QVariantList entries =
        QJsonDocument::fromJson(memberReply(0, names)).toVariant().toMap().value("list").toList();
    for (const QVariant& entry : entries) {
        GroupMember member;
        member.loadData(entry.toMap());
        list << member;
    }
    return list;
}

// The position gives the id: the owner at 0 is member 100, and the name at 2 is member 102, the
// one the removal test takes out.
const QStringList kFour = {QStringLiteral("王老师"), QStringLiteral("李华"), QStringLiteral("王芳"),
                           QStringLiteral("赵磊")};

} // namespace

class GroupMemberGridTest : public GroupScreenTest {
protected:
    void show(const QString& viewerRole, const QStringList& names = kFour)
    {
        grid = new GroupMemberViewController();
        // The group and the members are set before the push, so that the grid has both when its
        // view comes up. The role is the viewer's own in this group, with "1000" standing for the
        // owner.
        grid->group = storeGroup("g1", QStringLiteral("家长群"), viewerRole);
        grid->membersArray = members(names);
        tabNav->pushViewController(grid, false);
        ASSERT_TRUE(testsupport::waitForIdle());
    }
    GroupMemberCollectionViewCell* tile(int item) const
    {
        return static_cast<GroupMemberCollectionViewCell*>(grid->collectionView->cellForItemAtIndexPath({0, item}));
    }
    QStringList tileNames() const
    {
        QStringList names;
        for (int i = 0; i < grid->collectionView->numberOfItemsInSection(0); ++i)
            names << (tile(i) ? tile(i)->nameLabel->text() : QStringLiteral("<none>"));
        return names;
    }
    // Asks to remove the member of tile `item`, answering "删除用户？" with `button`.
    void removeTile(int item, int button = 0)
    {
        // Button 0 confirms and button 1 cancels, in the order in which the alert text below lists
        // them.
        ASSERT_TRUE(tile(item)->deleteButton->tap());
        EXPECT_EQ(takeAlert(button), QStringLiteral("删除用户？||确定,取消"));
    }
    QPointer<GroupMemberViewController> grid;
};

TEST_F(GroupMemberGridTest, OnlyTheOwnerSeesRemovalBadgesAndTheOwnersTileCarriesTheMark)
{
    struct Case {
        QString viewerRole;
        QList<bool> badges;
    };
    // One flag for each tile, in order. Even the owner gets no badge on tile 0, which is the
    // owner's own, so owners cannot remove themselves here.
    const QList<Case> cases = {
        {"1000", {false, true, true, true}},
        {"1", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewerRole.toStdString());
        // On the first pass there is no grid yet. Later passes take the previous one off the stack
        // before show() replaces the pointer.
        if (grid)
            tabNav->popViewControllerAnimated(false);
        show(c.viewerRole);
        EXPECT_EQ(tileNames(), kFour);
        EXPECT_EQ(grid->title(), QString());
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tile(i)->deleteButton->isVisible(), c.badges.at(i));
            // The mark follows the member on the tile and not the viewer, so it is expected on
            // tile 0 in both cases.
            EXPECT_EQ(tile(i)->ownerImageView->isVisible(), i == 0);
        }
        // While its grid is open, the group's id stands under this key. Leaving the grid writes
        // the text "NULL" there, as checked after the loop, and does not remove the entry.
        EXPECT_EQ(plat::UserDefaults::standard().stringForKey(GROUP_DISSOLVE_ALERT_KEY), "g1");
    }
    tabNav->popViewControllerAnimated(false);
    EXPECT_EQ(plat::UserDefaults::standard().stringForKey(GROUP_DISSOLVE_ALERT_KEY), "NULL");
}

TEST_F(GroupMemberGridTest, ARemovalWithAZeroCodeTakesTheTileAwayAnyOtherReplyKeepsIt)
{
    struct Case {
        const char* name;
        StandInReply reply;
        bool removed;
        QString text;
    };
    // Code zero counts both as a number and as text. A reply without a code is a failure even when
    // its value reads like a success, so a missing code must not be converted to zero.
    const QList<Case> cases = {
        {"number 0", StandInReply::json(R"({"code":0,"value":"成功"})"), true, QStringLiteral("操作成功")},
        {"text 0", StandInReply::json(R"({"code":"0"})"), true, QStringLiteral("操作成功")},
        {"refused", StandInReply::json(R"({"code":"2","value":"只有群主可以移除成员"})"), false,
         QStringLiteral("操作失败")},
        {"no code", StandInReply::json(R"({"value":"成功"})"), false, QStringLiteral("操作失败")},
        {"transport", StandInReply::closeWithoutAnswer(), false, QStringLiteral("操作失败")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (grid)
            tabNav->popViewControllerAnimated(false);
        // Drops the requests of earlier cases, as one of them could otherwise satisfy the wait for
        // this case's removal.
        server.clearRequests();
        show("1000");
        server.onCommand("iclass_group_quitegrouplimit", c.reply);
        removeTile(2);
        // The spinner has to be up as soon as the question is confirmed. Its going away is then
        // the sign that the answer has been handled, so the text and tiles are read only after
        // that.
        EXPECT_TRUE(spinnerOver(grid->view()));
        ASSERT_TRUE(waitForCommand("iclass_group_quitegrouplimit"));
        const auto request = requestsOf("iclass_group_quitegrouplimit").last();
        EXPECT_EQ(request.field("groupid"), "g1");
        EXPECT_EQ(request.field("userid"), "102");
        ASSERT_TRUE(testsupport::waitUntil([&] { return !spinnerOver(grid->view()); }));
        EXPECT_EQ(textOver(grid->view()), c.text);
        // Tile 2 was removed, so the names at 0, 1 and 3 stay, in their old order.
        if (c.removed)
            EXPECT_EQ(tileNames(), (QStringList{kFour[0], kFour[1], kFour[3]}));
        else
            EXPECT_EQ(tileNames(), kFour);
        // The store's member rows are not the grid's to change.
        EXPECT_TRUE(sqliteADO::queryGroupWith("1023g1").has_value());
    }
}

TEST_F(GroupMemberGridTest, CancellingTheQuestionSendsNothing)
{
    show("1000");
    removeTile(1, 1);
    // Lets a request sent in spite of the cancel arrive, so that the empty list below means
    // something.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(requestsOf("iclass_group_quitegrouplimit").isEmpty());
    EXPECT_FALSE(spinnerOver(grid->view()));
    EXPECT_EQ(tileNames(), kFour);
}

TEST_F(GroupMemberGridTest, PictureOfTheGridWithAvatarsAndLongNames)
{
    const QStringList names = {QStringLiteral("王老师"),
                               QStringLiteral("李华"),
                               QStringLiteral("欧阳诸葛长名字同学的妈妈"),
                               QStringLiteral("Alexander Montgomery"),
                               QStringLiteral("小明😀"),
                               QStringLiteral("赵磊")};
    const QList<QColor> colours = {QColor(230, 120, 90), QColor(90, 160, 220), QColor(120, 190, 110),
                                   QColor(200, 150, 210), QColor(240, 190, 80)};
    // Five colours serve six names: members 100 to 104 get a picture and 105 gets none. The
    // pictures have to be on the server before show(), because the tiles ask for them then.
    for (int i = 0; i < colours.size(); ++i)
        serveHead(QString::number(100 + i), colours.at(i)); // the last member has no picture
    show("1000", names);
    // Only the tiles with a picture are waited for, so the loop ends at the number of colours and
    // not of names.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        for (int i = 0; i < colours.size(); ++i)
            if (tile(i)->imageView->isLoading())
                return false;
        return true;
    }));
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    const QImage picture = window->grab().toImage();
    picture.save(screenshotPath("group_member_grid.png"));
    ASSERT_EQ(picture.width(), 320);
    // The first tile's avatar shows its member's picture.
    const QPoint avatar = tile(0)->imageView->mapTo(window.get(), QPoint(30, 10));
    // The first picture's red is 230, so it passes with some room for scaling, while the second
    // member's 90 would fail.
    EXPECT_EQ(picture.pixelColor(avatar).red() > 200, true);
}
