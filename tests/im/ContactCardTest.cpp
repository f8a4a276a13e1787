// The contact card: the profile rows, the buttons for teachers and others,
// calling, texting and click-to-dial, and what the rows open.
#include "im/TavoContactDetailTableViewController.h"

#include "chat/ChatMainViewController.h"
#include "feed/dongtaiTableViewController.h"
#include "im/TavoContactCommunicationView.h"
#include "im/TavoContactPhotosTableViewCell.h"
#include "im/TavoContactPhotosView.h"
#include "netdisk/NewNetDiskListViewController.h"
#include "tests/im/TabsTest.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/support/Waits.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Four picture addresses, joined by commas, give the feed strip four pictures, and dn is the
// number that the call, text and dial tests expect to see used. Changing a value here changes what
// those tests must expect.
const char* kProfile = R"({"result":1,"desc":"","remark":"三年级二班班主任","diskinfo":"共享 12 个文件",
    "url":"http://pics/1.jpg,http://pics/2.jpg,http://pics/3.jpg,http://pics/4.jpg","dn":"13800138000",
    "useravatar":"","userbg":""})";

// Each test opens a card through openCard, which registers the server's answer, builds a
// navigation stack and pushes the card. The card member points to the card opened last, so
// button() and the checks follow the newest one when a test opens several.
class ContactCardTest : public TabsTest {
protected:
    // Opens the card of user 501 and returns it. With wait set, it returns once the profile has
    // been taken in; a test about a missing or refused profile passes false, as it has no filled
    // resinfo to wait for.
    TavoContactDetailTableViewController* openCard(const char* profile = kProfile, bool wait = true)
    {
        // The answer is registered before the card exists, because the card asks for its profile
        // by itself once it is shown.
        server.onCommand("getIndividualInfo", StandInReply::json(profile));
        TavoContact contact;
        contact.contactName = QStringLiteral("王老师");
        contact.contactUserId = QStringLiteral("501");
        // An empty controller lies under the card, so that the card has something to go back to
        // when it leaves the stack.
        auto* root = new plat::ViewController();
        show(root);
        card = new TavoContactDetailTableViewController(contact);
        nav->pushViewController(card, false);
        if (wait) {
            // EXPECT and not ASSERT, since an ASSERT macro returns without a value and so doesn't
            // compile in a function that returns a pointer.
            EXPECT_TRUE(waitUntil([&] { return card->resinfo().has_value(); }));
        }
        return card;
    }
    // Finds a button of the card by its title, or gives null. The tests use the result without a
    // check, so ask for a title that the signed-in user type gets: "点击拨号" is in the row for type 1
    // and not in the one for type 3.
    plat::Button* button(const QString& title)
    {
        for (auto* b : card->contactCommunicationView()->findChildren<plat::Button*>())
            if (b->currentTitle() == title)
                return b;
        return nullptr;
    }
    // This is the running list and not just what the last tap opened. A test that opens a second
    // card therefore compares sizes from before and after.
    QList<QUrl> opened() const { return plat::Application::sharedApplication()->openedURLs(); }

    TavoContactDetailTableViewController* card = nullptr;
};

} // namespace

TEST_F(ContactCardTest, TheProfileFillsTheRowsAndTheFeedStripShowsItsPictures)
{
    openCard();
    const auto request = server.requestsOf("getIndividualInfo").value(0);
    EXPECT_EQ(request.field("userid"), "501");
    // The card asks for 3, yet the reply holds four addresses and four pictures are expected
    // below: what the strip shows follows the reply and not the number asked for.
    EXPECT_EQ(request.field("nums"), "3");
    EXPECT_EQ(card->rowValues().value(0), "三年级二班班主任");
    plat::TableView* table = card->tableView();
    auto* remark =
        qobject_cast<TavoContactPhotosTableViewCell*>(table->cellForRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    auto* feed =
        qobject_cast<TavoContactPhotosTableViewCell*>(table->cellForRowAtIndexPath(plat::IndexPath::forRow(2, 0)));
    ASSERT_TRUE(remark && feed);
    EXPECT_EQ(remark->textLabel()->text(), "备注");
    EXPECT_EQ(remark->detailTextLabel()->text(), "三年级二班班主任");
    // The remark row and the feed row use the same cell class, so the picture strip has to be
    // hidden where a row shows text.
    EXPECT_TRUE(remark->contactPhotosView()->isHidden());
    EXPECT_EQ(feed->textLabel()->text(), "个人动态");
    EXPECT_FALSE(feed->contactPhotosView()->isHidden());
    // Pictures stand 65 apart, the fourth at 3 * 65 = 195. The positions are read in subview order
    // without sorting, so the order of the pictures is checked along with the spacing.
    QList<int> lefts;
    for (QWidget* picture : feed->contactPhotosView()->subviews())
        lefts << picture->x();
    EXPECT_EQ(lefts, (QList<int>{0, 65, 130, 195}));
}

TEST_F(ContactCardTest, TeachersGetFourButtonsInTwoColumnsOthersThreeStacked)
{
    // The heights follow the number of button rows at 64 each: four buttons in two columns make
    // two rows, 2 * 64 = 128, and three stacked buttons make 3 * 64 = 192.
    struct Case {
        int userType;
        QStringList titles;
        int height;
    };
    const Case cases[] = {
        {1, {"即时消息", "点击拨号", "拨打电话", "发短消息"}, 128},
        {3, {"即时消息", "拨打电话", "发短消息"}, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userType);
        // The user type has to be set before the card is opened, as the card's buttons depend on
        // it. Each round therefore opens a card of its own.
        signInAs(c.userType);
        openCard();
        QList<plat::Button*> buttons = card->contactCommunicationView()->findChildren<plat::Button*>();
        // Sorting by y and then x gives the order in which the buttons are read on screen,
        // whatever order they were created in. Without x, two buttons in one row would compare
        // equal and could come out either way round.
        std::sort(buttons.begin(), buttons.end(), [](plat::Button* a, plat::Button* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        QStringList titles;
        for (plat::Button* b : buttons)
            titles << b->currentTitle();
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(card->contactCommunicationView()->height(), c.height);
    }
}

TEST_F(ContactCardTest, CallAndTextGoThroughTheURLOpenerAndNeedANumber)
{
    openCard();
    ASSERT_TRUE(button("拨打电话")->tap());
    ASSERT_TRUE(button("发短消息")->tap());
    EXPECT_EQ(opened(), (QList<QUrl>{QUrl("tel://13800138000"), QUrl("sms://13800138000")}));

    // A profile without a phone number opens nothing ("tel://" alone).
    openCard(R"({"result":1,"remark":"","diskinfo":"","url":""})");
    // Counted after the second card is open, so the two addresses opened from the first card don't
    // disturb the comparison.
    const auto before = opened().size();
    ASSERT_TRUE(button("拨打电话")->tap());
    ASSERT_TRUE(button("发短消息")->tap());
    ASSERT_TRUE(button("点击拨号")->tap());
    // Nothing is expected to happen, so there is no result to wait for. Going idle first gives a
    // late opening or request the chance to show up before the checks.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(opened().size(), before);
    EXPECT_TRUE(server.requestsOf("teacher_p2p_dial").isEmpty());
}

TEST_F(ContactCardTest, ClickToDialShowsTheReplyAndStaysEnabledOnlyWhenAccepted)
{
    // One way the dial request can end, with the text its HUD must show and the state the button
    // is left in. Without a reply there is no text from the server, so the tip is empty.
    struct Case {
        const char* name;
        StandInReply reply;
        const char* tip;
        bool enabled;
    };
    const Case cases[] = {
        {"accepted", StandInReply::json(R"({"result":1,"desc":"正在为您接通"})"), "正在为您接通", true},
        {"refused", StandInReply::json(R"({"result":0,"desc":"今日拨号次数已用完"})"), "今日拨号次数已用完", false},
        {"no reply", StandInReply::closeWithoutAnswer(), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new card for each round: a button left disabled, or a HUD still up from the round
        // before, would otherwise spoil the next one.
        openCard();
        server.onCommand("teacher_p2p_dial", c.reply);
        // The server keeps the requests of earlier rounds. The count before the tap is the index
        // of the request this tap sends: 0 in the first round, 1 in the second.
        const int before = int(server.requestsOf("teacher_p2p_dial").size());
        ASSERT_TRUE(button("点击拨号")->tap());
        // The HUD is the sign that the dialling has come to an end, so the request, the tip and
        // the button are read after it appears.
        ASSERT_TRUE(waitUntil([&] { return plat::ProgressHUD::HUDForView(card->view()) != nullptr; }));
        EXPECT_EQ(server.requestsOf("teacher_p2p_dial").value(before).field("tel"), "13800138000");
        EXPECT_EQ(plat::ProgressHUD::HUDForView(card->view())->labelText(), c.tip);
        EXPECT_EQ(button("点击拨号")->isEnabled(), c.enabled);
    }
}

TEST_F(ContactCardTest, ChatWaitsForTheProfileAndRowsOpenThePersonsFilesAndFeed)
{
    server.onCommand("getIndividualInfo", StandInReply::closeWithoutAnswer());
    openCard(kProfile, false);
    // openCard has just registered the normal profile for this command. The closing answer has to
    // replace it before the card's request is served, or the profile would arrive and the chat
    // would open.
    server.onCommand("getIndividualInfo", StandInReply::closeWithoutAnswer());
    ASSERT_TRUE(button("即时消息")->tap());
    EXPECT_EQ(takeAlert(), "警告|页面加载未完成.请稍后再试|确定");
    EXPECT_EQ(card->presentedViewController(), nullptr);

    openCard();
    ASSERT_TRUE(button("即时消息")->tap());
    auto* chat = qobject_cast<ChatMainViewController*>(card->presentedViewController());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->msg().m_chatId, "1023_501") << "the chat makes the user id a chat id";
    EXPECT_EQ(chat->msg().m_strOppositeSideName, "王老师");
    card->dismissViewControllerAnimated(false);
    // The rows tapped next lie under the chat, so the test goes on only when the chat is really
    // gone, even though the dismissal isn't animated.
    ASSERT_TRUE(waitUntil([&] { return card->presentedViewController() == nullptr; }));

    // Unlike the chat, which is presented over the card, the files and the feed are pushed onto
    // the navigation stack. They are looked for at its top, and the test has to return to the card
    // between the two.
    ASSERT_TRUE(card->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(1, 0)));
    auto* disk = qobject_cast<NewNetDiskListViewController*>(nav->topViewController());
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->userid(), "501");
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == card; }));
    ASSERT_TRUE(card->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(2, 0)));
    auto* feed = qobject_cast<dongtaiTableViewController*>(nav->topViewController());
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->userimid(), "501");
    EXPECT_EQ(feed->myType(), "1");
}

TEST_F(ContactCardTest, ARefusedProfileGoesBackAndFromAChatBackClosesTheStack)
{
    // A card with a refused profile is expected to leave the stack by itself, so the test watches
    // the stack and not resinfo. From here on card is just an address to compare with and isn't
    // dereferenced.
    openCard(R"({"result":0,"desc":"用户不存在"})", false);
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() != card; }));

    // Opened from a chat: presented in a stack of its own.
    server.onCommand("getIndividualInfo", StandInReply::json(kProfile));
    show(new plat::ViewController());
    TavoContact contact;
    contact.contactName = QStringLiteral("李妈妈");
    contact.contactUserId = QStringLiteral("502");
    auto* fromChat = new TavoContactDetailTableViewController(contact);
    // Marks the card as opened from a chat. It is set before the card is presented, so that it is
    // in place when back is pressed.
    fromChat->setRestorationIdentifier(QStringLiteral("IS_FROM_GROUP"));
    // The card is the root of the presented stack, so there is nothing to pop to. Back has to
    // dismiss the whole stack, which shows in the presenting controller having nothing presented
    // any more.
    nav->topViewController()->presentViewController(new plat::NavigationController(fromChat), false);
    ASSERT_TRUE(waitUntil([&] { return fromChat->resinfo().has_value(); }));
    fromChat->onBack();
    EXPECT_TRUE(waitUntil([&] { return nav->topViewController()->presentedViewController() == nullptr; }));
}

TEST_F(ContactCardTest, PictureOfTheCard)
{
    openCard();
    // Saved after openCard has waited for the profile, so the picture shows filled rows.
    savePicture(window.get(), "im_contact_card");
    EXPECT_EQ(button("点击拨号")->currentTitle(), "点击拨号");
}
