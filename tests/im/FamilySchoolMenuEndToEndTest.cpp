// The family-school boxes reached from the messages tab's menu, against the
// local stand-in of the service (tools/standin/service.py): a parent opens
// 家校互动 from the tab's title, reads the teacher's message, favourites it
// (it is then under the hub's 收藏) and replies; the teacher finds the reply
// in the inbox reached the same way.
#include "tests/im/TabsTest.h"
#include "tests/support/StandinService.h"
#include "tests/support/WindowClicks.h"

#include "familyschool/FamilySchoolViewController.h"
#include "familyschool/ItemView.h"
#include "familyschool/NewParentMainViewController.h"
#include "familyschool/NewSmsViewController.h"
#include "familyschool/SMSDetailViewController.h"
#include "familyschool/SubParentViewController.h"
#include "im/talkmainViewController.h"
#include "services/SpeHttpClicent.h"

#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextView.h"

#include <QJsonObject>

namespace {

// No step here sends this text, so it must already be in the service's data for the parent. It is
// matched as a whole string, so a change of wording there has to be made here too.
const QString kTeachersMessage = QStringLiteral("收到，祝李明早日康复。");
const QString kReply = QStringLiteral("谢谢王老师，李明已经退烧了😊");

class FamilySchoolMenuEndToEndTest : public TabsTest {
protected:
    void SetUp() override
    {
        // The addresses are known only once the service has started, and ServerConstants::reload()
        // comes after the variables it is meant to pick up, so start, variables and reload must
        // keep this order. A failed start ends SetUp with the service's output, and googletest
        // then skips the test body.
        TabsTest::SetUp();
        QByteArray output;
        const QJsonObject addresses = service.start(&output);
        ASSERT_FALSE(addresses.isEmpty()) << output.constData();
        qputenv("VARI_ZIDU_TERMINAL_URL", addresses.value("terminal").toString().toUtf8());
        qputenv("VARI_ZIDU_COMMUNITY_URL", addresses.value("community").toString().toUtf8());
        qputenv("VARI_ZIDU_CONTENT_URL", addresses.value("content").toString().toUtf8());
        ServerConstants::reload();
    }
    void TearDown() override
    {
        // Environment variables belong to the whole process, so left in place they would still
        // name this test's service in the tests that run later.
        qunsetenv("VARI_ZIDU_COMMUNITY_URL");
        qunsetenv("VARI_ZIDU_CONTENT_URL");
        TabsTest::TearDown();
    }
    // Signs in through the terminal as the app's login does and keeps the
    // reply as the sign-in state.
    void signIn(const QString& loginName)
    {
        globinfo& info = globinfo::getInstance();
        const plat::FormFields form{
            {"commandtype", "login_sync"},
            {"origin", info.origin()},
            {"extend", info.getextend()},
            {"username", loginName},
            {"password", ZELKEncrypt::ZELKmd5(QStringLiteral("123456"))},
            {"classid", "0"},
        };
        // Only the success callback sets the answer. The failure callback is empty, so a failed
        // request shows up as the wait below running out after 10 seconds.
        QVariant answer;
        SpeHttpClicent::sharedClient().loginSyncWith(
            form, [&](const QVariant& reply) { answer = reply; }, [&](const QVariant&, const plat::HttpError&) {});
        ASSERT_TRUE(testsupport::waitUntil([&] { return answer.isValid(); }, 10000));
        ASSERT_EQ(answer.toMap().value("result").toInt(), 1);
        // The reply goes both into globinfo and into the stored sign-in, and both have to name the
        // same user. Calling signIn() again with another name is how one process plays first the
        // parent and then the teacher.
        info.initLogininfo(answer.toMap());
        LoginUserUtil::writeDictionaryToPlist(answer);
    }
    // The messages tab on the window; its title's menu opens 家校互动.
    FamilySchoolViewController* openFromTheMenu()
    {
        talkmainViewController* tab = show(new talkmainViewController());
        plat::Button* title = tab->titleButton();
        EXPECT_TRUE(testsupport::clickThroughWindow(title, title->rect().center()));
        plat::ActionSheet* menu = plat::ActionSheet::current();
        // The fatal ASSERT macros of googletest need a void function, so a missing menu is
        // recorded with ADD_FAILURE and null goes back for the caller to assert on.
        if (!menu) {
            ADD_FAILURE() << "no menu";
            return nullptr;
        }
        EXPECT_TRUE(menu->clickButtonAtIndex(menu->firstOtherButtonIndex()));
        // The boxes have a navigation controller of their own, presented over nav. It is kept
        // because the detail and compose screens are later looked up as its top controller. The
        // result is null when either cast fails.
        boxes = qobject_cast<plat::NavigationController*>(nav->presentedViewController());
        return boxes ? qobject_cast<FamilySchoolViewController*>(boxes->topViewController()) : nullptr;
    }
    static bool lists(const QList<SMSMsg>& messages, const QString& content)
    {
        for (const SMSMsg& message : messages)
            if (message.content == content)
                return true;
        return false;
    }
    // Gives the first match, or -1 when there is none. The test asks only after lists() has found
    // the same text, so the index it taps is a real row.
    static int rowOf(const QList<SMSMsg>& messages, const QString& content)
    {
        for (int i = 0; i < messages.size(); ++i)
            if (messages.at(i).content == content)
                return i;
        return -1;
    }

    testsupport::StandinService service;
    QPointer<plat::NavigationController> boxes;
};

} // namespace

TEST_F(FamilySchoolMenuEndToEndTest, AParentReadsFavouritesAndRepliesAndTheTeacherFindsTheReply)
{
    signIn(QStringLiteral("limingjz"));
    FamilySchoolViewController* list = openFromTheMenu();
    ASSERT_NE(list, nullptr);
    // The inbox fills some time after its screen opens, so the row is looked up only once the
    // message has arrived.
    ASSERT_TRUE(testsupport::waitUntil([&] { return lists(list->_tablist, kTeachersMessage); }, 10000));
    savePicture(window.get(), "familyschool_menu_parent_inbox");

    // The parent reads it.
    const int row = rowOf(list->_tablist, kTeachersMessage);
    // The index in _tablist serves as the row in section 0, so the tap does not depend on where
    // the message stands in the inbox.
    ASSERT_TRUE(list->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return qobject_cast<SMSDetailViewController*>(boxes->topViewController()) != nullptr; }));
    auto* detail = qobject_cast<SMSDetailViewController*>(boxes->topViewController());
    EXPECT_EQ(detail->sms_content->text(), kTeachersMessage);
    savePicture(window.get(), "familyschool_menu_parent_detail");

    // Favourites it.
    ASSERT_TRUE(detail->fav->isVisible());
    ASSERT_TRUE(testsupport::clickThroughWindow(detail->fav, detail->fav->rect().center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::AlertView::current() != nullptr; }, 10000));
    // takeAlert() gives the title, the message and the buttons, joined by bars.
    EXPECT_EQ(takeAlert(), QStringLiteral("收藏信息|收藏成功|确定"));

    // Replies.
    ASSERT_TRUE(detail->reply->isVisible());
    ASSERT_TRUE(testsupport::clickThroughWindow(detail->reply, detail->reply->rect().center()));
    // There is no wait here: the compose screen has to be on top as soon as the click returns,
    // while the detail screen above is waited for.
    auto* compose = qobject_cast<NewSmsViewController*>(boxes->topViewController());
    ASSERT_NE(compose, nullptr);
    // The test never types a recipient, so the reply has to fill in the name itself.
    EXPECT_EQ(compose->userTextField->text(), QStringLiteral("王芳"));
    compose->descTextView->typeText(kReply);
    ASSERT_TRUE(testsupport::tapThroughWindow(compose->navigationItem()->rightBarButtonItem()));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // A poll may come while the view has no HUD, so the pointer is checked before its text
            // is read. Waiting for this text also keeps the boxes from being dismissed before the
            // reply has gone out.
            plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(compose->view());
            return hud && hud->labelText() == QStringLiteral("发送成功");
        },
        10000));
    // Takes the parent's boxes off nav, which shows the hub next and later presents the teacher's
    // boxes. The list, detail and compose pointers are not used after this.
    boxes->dismissViewControllerAnimated(false);

    // The favourite is under the hub's 收藏.
    auto* hub = show(new NewParentMainViewController());
    ItemView* favourites = nullptr;
    // The tile is found by its title, so its place in the hub does not matter. Without a match the
    // pointer stays null and the assertion below stops the test.
    for (ItemView* tile : hub->tiles())
        if (tile->title() == QStringLiteral("收藏"))
            favourites = tile;
    ASSERT_NE(favourites, nullptr);
    ASSERT_TRUE(favourites->button()->tap());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return qobject_cast<SubParentViewController*>(nav->topViewController()) != nullptr; }));
    auto* kept = qobject_cast<SubParentViewController*>(nav->topViewController());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (const favItem& item : kept->favourites)
                if (item.content == kTeachersMessage)
                    return true;
            return false;
        },
        10000));
    savePicture(window.get(), "familyschool_menu_parent_favourites");

    // The teacher finds the reply in the inbox reached through the same menu.
    signIn(QStringLiteral("wanglaoshi"));
    FamilySchoolViewController* teachers = openFromTheMenu();
    ASSERT_NE(teachers, nullptr);
    // The whole string is compared, so the emoji at the end of the reply has to come through
    // sending, storing and listing unchanged.
    ASSERT_TRUE(testsupport::waitUntil([&] { return lists(teachers->_tablist, kReply); }, 10000));
    savePicture(window.get(), "familyschool_menu_teacher_inbox");
}
