/*
 * Tests reading a message and writing one: the detail screen with its reply, forward, favourite
 * and report buttons, and the compose screen with its length limit and send checks. A message
 * reaches the detail as a notification, and reply or forward carries it on into compose. After a
 * send the news travels back through the delegate to the list, which loads again. Stored defaults
 * such as commandType, smstype and reply steer both screens, so tests set them before opening one.
 * Replies for a command are used in the order they were registered.
 */
#include "FamilySchoolTest.h"

#include "familyschool/FamilySchoolViewController.h"
#include "familyschool/MessageNotifications.h"
#include "familyschool/NewSmsViewController.h"
#include "familyschool/PickerNotifications.h"
#include "familyschool/SMSDetailViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include <QSet>
#include <QtTest/QTest>

using testsupport::StandInReply;

namespace {

// Builds a new copy on every call, so a test can alter its own and still compare with the
// original. The requests are checked for its id 55, type 7 and sender 4711.
SMSMsg message()
{
    SMSMsg msg;
    msg.msg_id = "55";
    msg.msg_type = "7";
    msg.content = "王老师：明天春游🚌，请带好水和帽子，下午四点在校门口接孩子。";
    msg.timestamp = "2024-05-06 18:20:11";
    msg.sendername = "欧阳诸葛长名字老师测试超长的名字😀";
    msg.senderid = "4711";
    msg.receiver = "李明家长,张🌸家长";
    msg.student_id = "";
    return msg;
}

// Notes what the detail tells its delegate.
struct DetailDelegate : SMSDetailViewControllerDelegate {
    // Keeps the order of the calls, and stays empty as long as the detail has told nothing.
    QStringList calls;
    void SMSDetailViewControllerDidCancelFav(SMSDetailViewController*) override { calls << "cancelled"; }
    void SMSDetailViewControllerDidSend(SMSDetailViewController*) override { calls << "sent"; }
};

// The button of a bar item (inside its container where it has one).
plat::Button* barButton(plat::BarButtonItem* item)
{
    // A missing item or one without a custom view gives null. Otherwise the view itself is tried
    // first and then its descendants.
    QWidget* view = item ? item->customView() : nullptr;
    if (auto* button = qobject_cast<plat::Button*>(view))
        return button;
    return view ? view->findChild<plat::Button*>() : nullptr;
}

} // namespace

class MessageDetailTest : public FamilySchoolTest {
protected:
    void SetUp() override
    {
        FamilySchoolTest::SetUp();
        signInAsTeacher();
    }
    // Opens the detail as the lists do: created, told its message, pushed.
    SMSDetailViewController* openDetail(int type = 0, const SMSMsg& msg = message())
    {
        // An empty screen lies underneath, so the detail has somewhere to return to when it closes
        // itself.
        auto* root = new plat::ViewController();
        nav = show(root);
        detail = new SMSDetailViewController();
        detail->type = type;
        detail->delegate = &delegate;
        // The order is fixed: the detail must exist to hear the notification, and it must have its
        // message before it is pushed and shown.
        plat::NotificationCenter::defaultCenter().postNotificationName(SMSDetailNotification, QVariant::fromValue(msg));
        nav->pushViewController(detail, false);
        return detail;
    }
    NewSmsViewController* compose() { return qobject_cast<NewSmsViewController*>(nav->topViewController()); }
    static void setDefault(const QString& key, const QString& value)
    {
        // The arguments swap places: this helper takes the key first, setObject takes the value
        // first.
        plat::UserDefaults::standard().setObject(value, key);
    }
    static QString defaultOf(const QString& key) { return plat::UserDefaults::standard().stringForKey(key); }

    plat::NavigationController* nav = nullptr;
    SMSDetailViewController* detail = nullptr;
    // A member and not a local, because the detail keeps using the pointer after openDetail has
    // returned.
    DetailDelegate delegate;
};

TEST_F(MessageDetailTest, TheBoxAndClassDecideWhoIsShownAndWhichButtonsAre)
{
    struct Case {
        const char* name;
        int type;
        QString smstype;
        QString commandType;
        QString caption;
        QString who;
        bool reply, forward, fav;
    };
    // Type 1 shows the receivers and leaves just the forward button. The favourites box takes away
    // the reply. Class 7 replaces the sender's name by 系统 and removes reply and forward whatever
    // the box; its favourite button is there in receive_box but not in send_box.
    const QList<Case> cases = {
        {"inbox", 0, {}, {}, "发件人:", "欧阳诸葛长名字老师测试超长的名字😀", true, true, true},
        {"sent box", 1, {}, {}, "收件人:", "李明家长,张🌸家长", false, true, false},
        {"favourites", 0, {}, "fav_box", "发件人:", "欧阳诸葛长名字老师测试超长的名字😀", false, true, true},
        {"system class", 0, "7", "send_box", "发件人:", "系统", false, false, false},
        {"system class in the inbox", 0, "7", "receive_box", "发件人:", "系统", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are written on every pass, also when empty, or a row would run with the values of
        // the row before. They must be in place before the detail opens.
        setDefault("smstype", c.smstype);
        setDefault("commandType", c.commandType);
        openDetail(c.type);
        EXPECT_EQ(detail->title(), "详细信息");
        EXPECT_EQ(detail->send_titile->text(), c.caption);
        EXPECT_EQ(detail->send_user->text(), c.who);
        EXPECT_EQ(detail->send_time->text(), "2024-05-06 18:20:11");
        EXPECT_EQ(detail->sms_content->text(), message().content);
        // isHidden tells the button's own state, so the check does not depend on whether the
        // screens around it are visible.
        EXPECT_EQ(!detail->reply->isHidden(), c.reply);
        EXPECT_EQ(!detail->forward->isHidden(), c.forward);
        EXPECT_EQ(!detail->fav->isHidden(), c.fav);
        if (QString(c.name) == "inbox") {
            EXPECT_TRUE(savePicture("familyschool_message_detail"));
        }
    }
}

TEST_F(MessageDetailTest, OnlyTheMessagePostedBeforeItDisappearsIsTaken)
{
    openDetail();
    SMSMsg other = message();
    other.msg_id = "56";
    plat::NotificationCenter::defaultCenter().postNotificationName(SMSDetailNotification, QVariant::fromValue(other));
    EXPECT_EQ(detail->sms.msg_id, "56");
    // Pushing the compose screen makes the detail disappear. Until then a new message replaces the
    // old one, so 56 is taken; after it 57 is ignored.
    ASSERT_TRUE(detail->forward->tap());
    other.msg_id = "57";
    plat::NotificationCenter::defaultCenter().postNotificationName(SMSDetailNotification, QVariant::fromValue(other));
    EXPECT_EQ(detail->sms.msg_id, "56");
}

TEST_F(MessageDetailTest, AFavouriteGoesWithAnEmptyTypeWhenNoneIsKnown)
{
    // The result may come as text or as a number; here the success is the string "1", in other
    // replies the number 1.
    server.onCommand("fav_msg",
                     {StandInReply::json(R"({"result":"1","desc":"收藏成功"})"), StandInReply::json("{}", 500)});
    openDetail();
    // The first try goes through the bar button and the second through detail->fav; both lead to
    // the same command.
    ASSERT_TRUE(barButton(detail->navigationItem()->rightBarButtonItem())->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::AlertView::current() != nullptr; }));
    EXPECT_EQ(takeAlert(), "收藏信息|收藏成功|确定");
    const testsupport::StandInRequest fav = server.requestsOf("fav_msg").first();
    // The whole list is compared, so a field that is missing, added or moved fails the test.
    EXPECT_EQ(fav.fieldNames(), (QStringList{"msg_id", "msg_type", "send_id", "send_name", "send_content", "send_date",
                                             "student_id", "commandtype", "origin", "extend"}));
    EXPECT_EQ(fav.field("msg_id"), "55");
    // The message itself has type 7, but the field goes out empty: this test has stored no
    // smstype.
    EXPECT_EQ(fav.field("msg_type"), "");
    EXPECT_EQ(fav.field("origin"), "J78H47Z9.2.9");
    EXPECT_EQ(fav.field("send_content"), message().content);
    EXPECT_EQ(nav->topViewController(), detail);

    ASSERT_TRUE(detail->fav->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(detail->view()) == "通讯失败"; }));
    // Adding a favourite never reaches the delegate, neither after the success nor after the
    // failure.
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(MessageDetailTest, UnfavouriteTellsTheListOnlyWhenTheServiceTookItOut)
{
    // Set before opening: in the favourites box the same button takes the message out instead of
    // adding it.
    setDefault("commandType", "fav_box");
    server.onCommand("cancelfav_msg", {StandInReply::json(R"({"result":"0","desc":"取消失败"})"),
                                       StandInReply::json(R"({"result":1,"desc":"已取消收藏"})")});
    openDetail();
    // A refusal is shown; the screen stays and the list is not told.
    ASSERT_TRUE(barButton(detail->navigationItem()->rightBarButtonItem())->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::AlertView::current() != nullptr; }));
    EXPECT_EQ(takeAlert(), "取消收藏|取消失败|确定");
    // Gives a late call or a late return to the list time to happen before the checks that neither
    // did.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(delegate.calls.isEmpty());
    EXPECT_EQ(nav->topViewController(), detail);

    ASSERT_TRUE(detail->fav->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::AlertView::current() != nullptr; }));
    EXPECT_EQ(delegate.calls, QStringList{"cancelled"}); // before the alert
    EXPECT_EQ(takeAlert(), "取消收藏|已取消收藏|确定");
    EXPECT_EQ(server.requestsOf("cancelfav_msg").last().field("msg_id"), "55");
    EXPECT_EQ(server.requestsOf("cancelfav_msg").last().field("origin"), "J78H47Z9.2.9");
    // The screen closes by itself once the alert has been answered; the wait is needed because
    // that does not happen at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() != detail; }));
    EXPECT_EQ(defaultOf("reply"), "0");
}

TEST_F(MessageDetailTest, TheReportNamesTheMessageAndTellsTheOutcome)
{
    // One reply for each row below, in the same order: success, refusal, transport failure. The
    // last two show the same text.
    server.onCommand("feedback", {StandInReply::json(R"({"result":1})"), StandInReply::json(R"({"result":0})"),
                                  StandInReply::json("{}", 500)});
    openDetail();
    struct Case {
        const char* name;
        QString prefix;
        QString shown;
    };
    // Without a stored prefix the text starts with nothing, not "(null)".
    const QList<Case> cases = {{"no prefix", QString(), "举报成功"},
                               {"refused", "不良信息", "举报失败"},
                               {"transport", "不良信息", "举报失败"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the key differs from storing an empty text: this row needs the default to be
        // absent.
        if (c.prefix.isNull())
            plat::UserDefaults::standard().removeObjectForKey("REPORT");
        else
            setDefault("REPORT", c.prefix);
        // The count before the tap shows that one tap sends exactly one report.
        const int before = int(server.requestsOf("feedback").size());
        ASSERT_TRUE(detail->report->tap());
        ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(detail->view()) == c.shown; }));
        ASSERT_EQ(server.requestsOf("feedback").size(), before + 1);
        // commandType is followed by nothing because none is stored in this test.
        EXPECT_EQ(server.requestsOf("feedback").last().field("content"), c.prefix + " msgType:7 commandType: msgId:55");
        // The second and third rows expect the same text. If the message stayed, the third wait
        // would be met by the old one before the new reply arrived.
        plat::ProgressHUD::hideAllHUDsForView(detail->view(), false);
    }
}

TEST_F(MessageDetailTest, ReplyAndForwardOpenComposeFilledAndASendReloadsTheList)
{
    // The reply is in place before the list asks for it.
    server.onCommand("receive_box", StandInReply::json(R"({"result":1,"msglist":[{"msg_id":"55","content":"明天春游🚌",
        "timestamp":"2024-05-06 18:20:11","sendername":"王老师","sendUserId":"4711","senderid":"4711","msg_type":"7"}]})"));
    auto* list = new FamilySchoolViewController();
    nav = show(list);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->_tablist.size() == 1; }));
    // The detail is opened by the list itself here, not by openDetail, so that the list is the one
    // to hear about the send.
    ASSERT_TRUE(list->tableView()->tapRowAtIndexPath(plat::IndexPath::forRow(0, 0)));
    detail = qobject_cast<SMSDetailViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);

    // A reply: the sender is the recipient, picked by nobody.
    ASSERT_TRUE(detail->reply->tap());
    NewSmsViewController* reply = compose();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->title(), "新建信息");
    EXPECT_EQ(reply->type, 1);
    EXPECT_EQ(reply->userTextField->text(), "王老师");
    EXPECT_EQ(reply->recivID, "4711");
    // The recipient of a reply is fixed, so the button for choosing one is hidden; the forward
    // below shows it again.
    EXPECT_TRUE(reply->userBtn->isHidden());
    EXPECT_EQ(defaultOf("reply"), "1");

    server.onCommand("sendmsg", StandInReply::json(R"({"result":"1","desc":"发送成功"})"));
    reply->descTextView->typeText("收到，谢谢王老师😀");
    // Counted before the send, so that a higher number afterwards can only come from the reload.
    const int listLoads = int(server.requestsOf("receive_box").size());
    ASSERT_TRUE(barButton(reply->send_btn)->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(reply->view()) == "发送成功"; }));
    const testsupport::StandInRequest sent = server.requestsOf("sendmsg").first();
    EXPECT_EQ(sent.field("msgtype"), "2"); // a teacher's message
    EXPECT_EQ(sent.field("recivid"), "4711");
    EXPECT_EQ(sent.field("messagecontent"), "收到，谢谢王老师😀");
    // Stays disabled after a success, so the message cannot be sent twice while the screen is
    // still open.
    EXPECT_FALSE(reply->send_btn->isEnabled());
    // The detail, then the list hear of it; the compose screen goes 1 s later.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestsOf("receive_box").size() > listLoads; }));
    // The list has loaded again while compose is still on top; the return to the detail comes
    // later.
    EXPECT_EQ(nav->topViewController(), reply);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nav->topViewController() == detail; }));

    // A forward carries the text, and the counter what is left of it.
    ASSERT_TRUE(detail->forward->tap());
    NewSmsViewController* forward = compose();
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(forward->descTextView->text(), "明天春游🚌");
    // The counter works in UTF-16 units: four characters and an emoji of two units make 6, which
    // leaves 134.
    EXPECT_EQ(forward->textnum->text(), QStringLiteral("%1字").arg(140 - QString("明天春游🚌").size()));
    EXPECT_FALSE(forward->userBtn->isHidden());
    EXPECT_TRUE(forward->userTextField->text().isEmpty());
    EXPECT_TRUE(savePicture("familyschool_message_forward"));
}

// Takes over the teacher sign-in and the nav pointer from the detail tests, and opens compose
// directly, without a message to reply to or forward.
class NewSmsTest : public MessageDetailTest {
protected:
    NewSmsViewController* openCompose()
    {
        // Something has to lie below compose, because it goes back by itself after a successful
        // send.
        auto* root = new plat::ViewController();
        nav = show(root);
        auto* screen = new NewSmsViewController();
        nav->pushViewController(screen, false);
        return screen;
    }
};

TEST_F(NewSmsTest, TheLimitTakesEditsThatStartInsideAndCutsAtAWholeCharacter)
{
    NewSmsViewController* screen = openCompose();
    EXPECT_EQ(screen->textnum->text(), "140字");
    const QString full = QString(130, QChar(u'字'));
    screen->descTextView->typeText(full);
    EXPECT_EQ(screen->textnum->text(), "10字");

    // A paste of 30 at 130 is taken and cut back to 140.
    screen->descTextView->replaceRange(plat::Range{130, 0}, QString(30, QChar(u'多')));
    EXPECT_EQ(screen->descTextView->text().size(), 140);
    EXPECT_EQ(screen->textnum->text(), "0字");
    // Typing at 140 is refused; an edit in the middle is taken and cut.
    screen->descTextView->replaceRange(plat::Range{140, 0}, "再");
    EXPECT_EQ(screen->descTextView->text().size(), 140);
    screen->descTextView->replaceRange(plat::Range{5, 0}, "中间");
    EXPECT_EQ(screen->descTextView->text().size(), 140);
    // The 142 characters are cut at the end, so the new text stays and the last two old characters
    // go.
    EXPECT_TRUE(screen->descTextView->text().mid(5, 2) == "中间");

    // An emoji across the limit goes whole, never half a surrogate pair.
    screen->descTextView->setText(QString(139, QChar(u'字')));
    // The emoji needs two units, so 139 becomes 141. A cut at exactly 140 would keep its first
    // half, so the cut falls back to 139 and the counter shows one left.
    screen->descTextView->replaceRange(plat::Range{139, 0}, "🚌");
    const QString cut = screen->descTextView->text();
    EXPECT_EQ(cut, QString(139, QChar(u'字')));
    EXPECT_FALSE(cut.back().isHighSurrogate());
    EXPECT_EQ(screen->textnum->text(), "1字");
}

TEST_F(NewSmsTest, ATapOutsideTheTextPutsTheKeyboardAway)
{
    NewSmsViewController* screen = openCompose();
    window->activateWindow();
    // Qt gives the keyboard focus to widgets of the active window only, so without this wait the
    // first-responder check could fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(testsupport::clickThroughWindow(screen->descTextView, QPoint(20, 20)));
    ASSERT_TRUE(screen->descTextView->isFirstResponder());
    // Below the signature line, where nothing but the screen's ground is.
    ASSERT_TRUE(testsupport::clickThroughWindow(screen->view(), QPoint(160, 380)));
    EXPECT_FALSE(screen->descTextView->isFirstResponder());
}

TEST_F(NewSmsTest, TheGroundBelowTheTextIsAPattern)
{
    NewSmsViewController* screen = openCompose();
    const QImage picture = screen->view()->grab().toImage();
    ASSERT_TRUE(savePicture("familyschool_compose"));
    // A patch of the ground below the signature line: more than one shade.
    const qreal scale = picture.devicePixelRatio();
    // A plain colour would leave one entry in the set for the whole patch of 40 by 40 points.
    QSet<QRgb> shades;
    for (int y = 380; y < 420; ++y)
        for (int x = 100; x < 140; ++x)
            shades.insert(picture.pixel(QPoint(x, y) * scale));
    EXPECT_GT(shades.size(), 1);
}

TEST_F(NewSmsTest, ASendChecksItsPartsAndGoesToThePickedRecipients)
{
    // These two defaults form the key under which the typed text is kept: id 9 and smstype 2 give
    // "9_2", which is read below.
    plat::UserDefaults::standard().setObject("9", "id");
    plat::UserDefaults::standard().setObject("2", "smstype");
    NewSmsViewController* screen = openCompose();
    // The two local refusals use up none of these: the replies belong to the third, fourth and
    // fifth send.
    server.onCommand("sendmsg", {StandInReply::json(R"({"result":"0","desc":"接收人不存在"})"),
                                 StandInReply::json("{}", 500), StandInReply::json(R"({"result":1})")});
    auto send = [&] {
        // Clears the message of the send before, so that each check sees the text of its own send.
        plat::ProgressHUD::hideAllHUDsForView(screen->view(), false);
        barButton(screen->send_btn)->tap();
    };

    // Recipients of spaces only, then an empty text.
    screen->descTextView->typeText("明天春游🚌");
    // Spaces count as empty. The text is already valid here, so the refusal can only be about the
    // recipients.
    screen->userTextField->setText("   ");
    send();
    EXPECT_EQ(shortMessage(screen->view()), "发送人不能为空，请选择！");
    EXPECT_EQ(plat::UserDefaults::standard().stringForKey("9_2"), "明天春游🚌");
    // Stands for the contact picker. The ids in the second entry end in two commas on purpose, to
    // show what the requests make of them.
    plat::NotificationCenter::defaultCenter().postNotificationName(
        ShowContactNotification, QVariantList{"李明家长,张🌸家长", "101,102,,", "李明家长,张🌸家长,"});
    EXPECT_EQ(screen->userTextField->text(), "李明家长,张🌸家长");
    screen->descTextView->setText(" \t ");
    send();
    EXPECT_EQ(shortMessage(screen->view()), "内容不能为空，请填写！");
    EXPECT_TRUE(server.requestsOf("sendmsg").isEmpty());

    // A refusal and a failure leave it usable; the ids lose one comma.
    screen->descTextView->setText("明天春游🚌");
    send();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(screen->view()) == "接收人不存在"; }));
    // The button works again after a refusal and after a failure; only the success further down
    // leaves it disabled.
    EXPECT_TRUE(screen->send_btn->isEnabled());
    const testsupport::StandInRequest first = server.requestsOf("sendmsg").first();
    EXPECT_EQ(first.field("recivid"), "101,102,");
    EXPECT_EQ(first.field("msgtype"), "2");
    EXPECT_EQ(first.field("msgid"), "0");
    EXPECT_EQ(first.field("issign"), "0");
    send();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(screen->view()) == "通讯失败"; }));
    EXPECT_TRUE(screen->send_btn->isEnabled());
    send();
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessage(screen->view()) == "发送成功"; }));
    // The picked ids "101,102,," went out as "101,102," the first time; by the third send no
    // trailing comma is left.
    EXPECT_EQ(server.requestsOf("sendmsg").last().field("recivid"), "101,102");
    EXPECT_FALSE(screen->send_btn->isEnabled());

    // Over the limit (set in code) is refused before anything goes.
    screen->descTextView->setText(QString(141, QChar(u'字')));
    // The success above disabled the button; without this the tap would not reach the length
    // check.
    screen->send_btn->setEnabled(true);
    const int sends = int(server.requestsOf("sendmsg").size());
    send();
    EXPECT_EQ(shortMessage(screen->view()), "字数超过限制，请确认！");
    EXPECT_EQ(server.requestsOf("sendmsg").size(), sends);
}

TEST_F(NewSmsTest, AParentsReplyGoesAsTypeEight)
{
    // Replaces the teacher that SetUp signed in, and has to come before the compose screen opens.
    signInAsParent();
    // Marks the compose screen as opened for a reply, as the detail does when its reply button is
    // tapped.
    plat::UserDefaults::standard().setObject("1", "reply");
    server.onCommand("sendmsg", StandInReply::json(R"({"result":1})"));
    NewSmsViewController* screen = openCompose();
    SMSMsg msg = message();
    // Posted after compose is open, because that screen takes the sender's name and id from the
    // notification.
    plat::NotificationCenter::defaultCenter().postNotificationName(SMSReplyNotification, QVariant::fromValue(msg));
    EXPECT_EQ(screen->userTextField->text(), msg.sendername);
    screen->descTextView->typeText("好的");
    ASSERT_TRUE(barButton(screen->send_btn)->tap());
    ASSERT_TRUE(server.waitForRequests(1));
    // The same send by a teacher goes out as "2"; a parent's reply is "8" and is addressed to the
    // sender's id.
    EXPECT_EQ(server.lastRequest().field("msgtype"), "8");
    EXPECT_EQ(server.lastRequest().field("recivid"), "4711");
    EXPECT_EQ(server.lastRequest().field("msgid"), "0");
}
