/*
 * Drives the group creation screen, presented over the tabs, against a server with scripted
 * replies, and checks what is sent, shown and stored. A test types into the two fields and taps
 * the button, then reads back the recorded requests, the text laid over the view and any alert.
 * After a success the screen announces the change, has the group list fetched and stored, and a
 * second later signs chat in again and closes. After a refusal or a lost connection it stays open.
 */
#include "GroupScreenTest.h"

#include "im/ChatGroupKeys.h"
#include "im/creatgroupViewcontrollerViewController.h"

#include "platform/ui/TextField.h"

#include "platform/dispatch/DelayClock.h"
#include "tests/support/Waits.h"

using testsupport::StandInReply;

namespace {

// Every group of the teacher after the creation: the new one with its owner.
const QByteArray kListAfterCreation = R"({"code":"0","value":"","list":[
    {"id":"9001","name":"春游小组","classid":"9001","type":2,"role":1000,"count":1,"desc":"",
     "memberlist":[{"userid":"4711","remoteid":"4711","name":"王老师","usertype":1,"role":1000,"groupType":2}]}]})";

} // namespace

class GroupCreationTest : public GroupScreenTest {
protected:
    void SetUp() override
    {
        GroupScreenTest::SetUp();
        screen = new creatgroupViewcontrollerViewController();
        // The screen is wrapped in its own navigation controller, and that wrapper is what the
        // tabs present. This is why the tests compare presentedOverTabs() with
        // screen->navigationController() and not with the screen.
        tab->presentViewController(new basenavigationViewController(screen), false);
    }
    void type(const QString& name, const QString& description)
    {
        screen->nametext->typeText(name);
        screen->shuomingtext->typeText(description);
    }
    // Becomes null when the screen is deleted, which lets a test prove that closing also frees it.
    QPointer<creatgroupViewcontrollerViewController> screen;
};

TEST_F(GroupCreationTest, OnlyAnEmptyNameIsRefusedAndTheTextsGoOutAsTyped)
{
    struct Case {
        const char* name;
        QString typedName;
        QString typedDescription;
        bool sent;
    };
    const QList<Case> cases = {
        {"empty name", "", QStringLiteral("说明"), false},
        {"blanks", "   ", "", true},
        {"no description", QStringLiteral("春游小组"), "", true},
        {"emoji and a long name",
         QStringLiteral("👨‍👩‍👧三年级二班家长委员会春季活动筹备小组"),
         QStringLiteral("说明😀"), true},
    };
    // Each creation is refused with code 1, so the screen stays open and one screen can serve all
    // the cases.
    server.onCommand("iclass_group_creatlimit", StandInReply::json(R"({"code":"1","value":"再试一次"})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal leaves the typed texts in place, so the previous case's texts have to be
        // cleared first.
        screen->nametext->setText(QString());
        screen->shuomingtext->setText(QString());
        type(c.typedName, c.typedDescription);
        // The server keeps the requests of earlier cases, so each case counts from where the last
        // one ended. The empty name starts at 0 and stays there, the blanks then wait for request
        // 1, the missing description for 2 and the long name for 3.
        const int before = int(requestsOf("iclass_group_creatlimit").size());
        ASSERT_TRUE(screen->createButton->tap());
        if (!c.sent) {
            EXPECT_EQ(takeAlert(), QStringLiteral("提示|群组名不能为空|确定"));
            // Gives a request sent by mistake the time to arrive before the count is compared.
            ASSERT_TRUE(testsupport::waitForIdle());
            EXPECT_EQ(requestsOf("iclass_group_creatlimit").size(), before);
            continue;
        }
        EXPECT_EQ(takeAlert(), QStringLiteral("<none>"));
        ASSERT_TRUE(waitForCommand("iclass_group_creatlimit", before + 1));
        const auto request = requestsOf("iclass_group_creatlimit").last();
        // This compares lists, so the order of the form fields counts as well as their names.
        EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "name", "desc", "token"}));
        // The name is not trimmed: three blanks pass the check for an empty name and go out as
        // three blanks.
        EXPECT_EQ(request.field("name"), c.typedName);
        EXPECT_EQ(request.field("desc"), c.typedDescription);
        EXPECT_EQ(request.field("token"), "tok-4711");
        // A refusal shows the server's text; the screen stays as it was.
        ASSERT_TRUE(testsupport::waitUntil([&] { return textOver(screen->view()) == QStringLiteral("再试一次"); }));
        EXPECT_EQ(screen->nametext->text(), c.typedName);
        EXPECT_EQ(presentedOverTabs(), screen->navigationController());
    }
}

TEST_F(GroupCreationTest, ACreationRewritesTheGroupsTellsTheContactsAndSignsInAgainASecondLaterThenCloses)
{
    server.onCommand("iclass_group_creatlimit", StandInReply::json(R"({"code":"0","value":"成功","id":"9001"})"));
    server.onCommand("iclass_group_list", StandInReply::json(kListAfterCreation));
    // Counting has to start before the tap, because the post is expected by the time the screen
    // reports that it is closing.
    Posts reloads(IMReloadGroupList);
    plat::DelayClock::setManual(true); // the second it waits is on the test's clock
    type(QStringLiteral("春游小组"), QString());
    ASSERT_TRUE(screen->createButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen->isClosing(); }));
    EXPECT_EQ(textOver(screen->view()), QStringLiteral("创建成功"));
    EXPECT_EQ(reloads.count(), 1);

    // The list is asked for all groups and stored.
    ASSERT_TRUE(waitForCommand("iclass_group_list"));
    EXPECT_EQ(requestsOf("iclass_group_list").last().field("type"), "0");
    // The stored key is the prefix 1023 put directly before the server's id, so 9001 becomes
    // 10239001. User ids take an underscore instead, as in 1023_4711. The row is waited for
    // because it is written only after the list reply has arrived.
    ASSERT_TRUE(testsupport::waitUntil([] { return sqliteADO::queryGroupWith("10239001").has_value(); }));
    EXPECT_EQ(sqliteADO::nameOfGroup("10239001"), QStringLiteral("春游小组"));
    EXPECT_EQ(memberIdsOf("9001"), QStringList{"1023_4711"});

    // Meanwhile the event loop runs (nothing waits on the main thread) and
    // the screen takes no input: neither a second creation nor the back
    // button.
    EXPECT_EQ(chatSignIns(), 0);
    EXPECT_FALSE(screen->createButton->tap());
    // These two calls go round the button, so the methods themselves have to refuse while the
    // screen is closing, not just the disabled control.
    screen->createnewgroup();
    screen->onBack();
    EXPECT_EQ(requestsOf("iclass_group_creatlimit").size(), 1);
    EXPECT_EQ(presentedOverTabs(), screen->navigationController());

    // A second after the success, not before, chat signs in again and the
    // screen closes.
    plat::DelayClock::advance(999);
    // At 999 ms a sign-in started too early would still be on its way, so the traffic has to
    // settle before the count is read. The next single millisecond completes the 1000.
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    EXPECT_EQ(chatSignIns(), 0);
    EXPECT_EQ(presentedOverTabs(), screen->navigationController());
    plat::DelayClock::advance(1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return chatSignIns() == 1; }));
    EXPECT_EQ(presentedOverTabs(), nullptr);
    // The screen is off the tabs already, but its deletion may still be queued, so the main queue
    // is run before the pointer is checked.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(screen.isNull());
    EXPECT_EQ(reloads.count(), 1);
}

TEST_F(GroupCreationTest, ATransportFailureShowsNothingAndTheBackButtonClosesWithoutSending)
{
    server.onCommand("iclass_group_creatlimit", StandInReply::closeWithoutAnswer());
    type(QStringLiteral("春游小组"), QStringLiteral("说明"));
    ASSERT_TRUE(screen->createButton->tap());
    // Waits until the server has dealt with the request, since the screen itself gives no sign of
    // a failure that could be waited for.
    ASSERT_TRUE(server.waitForCommandHandled("iclass_group_creatlimit"));
    EXPECT_EQ(textOver(screen->view()), QStringLiteral("<none>"));
    EXPECT_EQ(takeAlert(), QStringLiteral("<none>"));
    EXPECT_FALSE(screen->isClosing());

    // The creation attempt has already been recorded, so going back is checked against this count
    // and not against zero.
    const auto sent = requestsOf("iclass_group_creatlimit").size();
    ASSERT_TRUE(screen->navigationItem()->leftBarButtonItem()->tap());
    EXPECT_EQ(presentedOverTabs(), nullptr);
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(requestsOf("iclass_group_creatlimit").size(), sent);
    // The group list is asked for only after a successful creation, so neither the failure nor the
    // back button may cause a request.
    EXPECT_TRUE(requestsOf("iclass_group_list").isEmpty());
}

TEST_F(GroupCreationTest, ReturnWalksFromTheNameToTheDescriptionAndThenPutsTheKeyboardAway)
{
    screen->nametext->typeText(QStringLiteral("春游"));
    // Return has to move the focus without adding anything to the name, so the text is checked
    // again afterwards.
    screen->nametext->pressReturn();
    EXPECT_TRUE(screen->shuomingtext->isFirstResponder());
    EXPECT_EQ(screen->nametext->text(), QStringLiteral("春游"));
    screen->shuomingtext->pressReturn();
    EXPECT_FALSE(screen->shuomingtext->isFirstResponder());
    screen->nametext->becomeFirstResponder();
    screen->backdown();
    EXPECT_FALSE(screen->nametext->isFirstResponder());
    // Editing never leaves the view lifted.
    EXPECT_EQ(screen->view()->frame().top(), screen->oldframe.top());
}

TEST_F(GroupCreationTest, PictureOfTheCreationScreen)
{
    type(QStringLiteral("三年级二班家长委员会春季活动筹备小组👨‍👩‍👧"),
         QStringLiteral("春游安排和分工😀"));
    // Ends editing so that the picture does not depend on which field had the focus.
    screen->view()->endEditing(true);
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    const QImage picture = window->grab().toImage();
    picture.save(screenshotPath("group_creation.png"));
    // The button's widget coordinates are used below as pixel positions in the picture. That holds
    // only while the picture has the window's own scale, and a different width would give it away.
    ASSERT_EQ(picture.width(), 320);
    // The button's accent is drawn below the fields.
    const QRect button(screen->createButton->mapTo(window.get(), QPoint()), screen->createButton->size());
    EXPECT_EQ(picture.pixelColor(button.left() + 8, button.center().y()), QColor(96, 205, 246));
}
