#include "app/base/LoginUserUtil.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"
#include "app/base/vari_ziduSettingInfo.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/mainTabbarViewcontroller.h"
#include "im/IMClient.h"
#include "news/ZXMainViewController.h"
#include "services/SUserDB.h"
#include "tests/app_shell/Screenshots.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/OpensslTool.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/PushService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableAlertView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/Alerts.h"

#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

using testsupport::takeAlert;

using testsupport::StandInReply;

namespace {

// A file that cannot be opened fails the test and gives empty bytes, so later failures may follow
// from that one.
QByteArray teacherReply()
{
    QFile file(testsupport::sourceDir() + "/tests/app_base/fixtures/login_reply_teacher.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Replaces or adds one key in the teacher's reply and leaves the rest. The value keeps its type:
// QVariant(1) is written as the number 1, a QString "1" as text in quotes.
QByteArray replyWith(const QString& key, const QVariant& value)
{
    QVariantMap reply = QJsonDocument::fromJson(teacherReply()).toVariant().toMap();
    reply[key] = value;
    return QJsonDocument::fromVariant(reply).toJson(QJsonDocument::Compact);
}

// Hashed by the openssl tool, so the app's own hashing is not compared with itself. With -r the
// digest comes first on the line, and an MD5 digest is 32 hex digits; the rest is cut off.
QString upperMd5(const QString& text)
{
    const QByteArray out = testsupport::openssl({"dgst", "-md5", "-r"}, text.toUtf8());
    return QString::fromLatin1(out.left(32)).toUpper();
}

} // namespace

class LoginPageTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
        // A successful sign-in also binds the push channel; this answers that request in tests
        // that say nothing about it.
        server.onCommand("baidu_push_adddevicestotag", StandInReply::json(R"({"result":1})"));
        LoginUserUtil::setSignedOut(false); // as a fresh process starts
    }
    void TearDown() override
    {
        // The window goes first, and its page with it, while the server and its address are still
        // there.
        window.reset();
        qunsetenv("VARI_ZIDU_TERMINAL_URL");
        AppTest::TearDown();
    }
    // Tests that open a second page reset the window before they call this again, as a restart of
    // the app would.
    void open()
    {
        page = new LoginPageViewController();
        window = std::make_unique<plat::Window>();
        window->setRootViewController(new plat::NavigationController(page));
        window->makeKeyAndVisible();
    }
    void fill(const QString& name, const QString& password)
    {
        page->userName->setText(name);
        page->pwd->setText(password);
    }
    // Logs in through the button and waits for the reply to be handled.
    void loginAndWait()
    {
        // Counted before the tap, so that the wait is for this login's request and not an earlier
        // one.
        const int before = server.requestCount();
        ASSERT_TRUE(page->loginButton->tap());
        ASSERT_TRUE(server.waitForRequests(before + 1));
        // The request's arrival does not mean its reply was handled. A page that is gone counts as
        // done, and the null check must come first because isWaiting needs a live page.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !page || !page->isWaiting(); }));
    }
    QList<testsupport::StandInRequest> requestsOf(const QString& command) const { return server.requestsOf(command); }
    static QStringList rememberedNames()
    {
        QStringList names;
        SUserDB db;
        // The empty uid asks for the users without naming one, at most 10000 of them. The one
        // saved last comes first.
        for (const SUser& user : db.findWithUid(QString(), 10000))
            names << user.name;
        return names;
    }

    // Declared before the window and so destroyed after it, since members are destroyed in reverse
    // order.
    testsupport::HttpStandIn server;
    std::unique_ptr<plat::Window> window;
    // A successful sign-in replaces the page with the tab bar.
    QPointer<LoginPageViewController> page;
};

TEST_F(LoginPageTest, EitherFieldRefusesAChangeBeyondThirtyCharactersKeepingTheFirstThirty)
{
    open();
    const QString thirty = QStringLiteral("一二三四五六七八九十abcdefghij0123456789");
    ASSERT_EQ(thirty.size(), 30);
    // Each case puts `before` into the field with the cursor at its end, runs `act` as the user's
    // edit and expects `after`, with an alert if something was cut off.
    struct Case {
        const char* what;
        plat::TextField* field;
        QString before;
        std::function<void(plat::TextField*)> act;
        QString after;
        bool alerted;
    };
    // For typing in the middle, the x goes in at position 5 and the last character drops out: 5 +
    // 1 + 24 = 30. The last case ends at exactly thirty, which is allowed and raises no alert.
    const QList<Case> cases{
        {"typing at the end of a full field", page->userName, thirty, [](auto* f) { f->typeText("x"); }, thirty, true},
        {"typing in the middle", page->pwd, thirty,
         [](auto* f) {
             f->setCursorPosition(5);
             f->typeText("x");
         },
         thirty.left(5) + "x" + thirty.mid(5, 24), true},
        {"pasting a long text into an empty field", page->userName, QString(),
         [&](auto* f) { f->paste(thirty + "overflow"); }, thirty, true},
        {"typing the thirtieth character", page->pwd, thirty.left(29), [](auto* f) { f->typeText("z"); },
         thirty.left(29) + "z", false},
    };
    for (const Case& c : cases) {
        c.field->setText(c.before);
        c.field->setCursorPosition(int(c.before.size()));
        c.act(c.field);
        EXPECT_EQ(c.field->text(), c.after) << c.what;
        // takeAlert gives title, message and button joined by bars; this alert has no title, so
        // the text starts with a bar.
        EXPECT_EQ(takeAlert(), c.alerted ? QStringLiteral("|超过最大30字数不能输入了|Ok") : QStringLiteral("<none>"))
            << c.what;
    }
    EXPECT_EQ(server.requestCount(), 0);
}

// The cut at thirty never splits a character: an emoji (two UTF-16 units, or
// several joined) that does not fit whole is left out whole.
TEST_F(LoginPageTest, TheCutAtThirtyKeepsWholeCharacters)
{
    open();
    const QString twentyNine = QStringLiteral("一二三四五六七八九十abcdefghij012345678");
    ASSERT_EQ(twentyNine.size(), 29);
    const QString family = QStringLiteral("👨‍👩‍👧"); // three people joined: 8 units
    // Lengths in UTF-16 units: 29 + 2 = 31 drops the emoji, while 28 + 2 = 30 keeps it and drops
    // the x. The family makes 25 + 8 = 33 and goes whole, though its first person would fit. A
    // flag takes 4 units, so 27 + 4 = 31 is too long. The plain e would fit as the thirtieth, but
    // without its accent it would be another letter.
    const struct {
        const char* what;
        QString pasted;
        QString kept;
    } cases[] = {
        {"an emoji across the limit", twentyNine + QStringLiteral("😀"), twentyNine},
        {"an emoji that fits, then more", twentyNine.left(28) + QStringLiteral("😀x"),
         twentyNine.left(28) + QStringLiteral("😀")},
        {"a joined emoji across the limit", twentyNine.left(25) + family, twentyNine.left(25)},
        {"a flag across the limit", twentyNine.left(27) + QStringLiteral("🇨🇳🇨🇳"), twentyNine.left(27)},
        {"a letter with its accent across the limit", twentyNine + QStringLiteral("e\u0301"), twentyNine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each paste starts from an empty field, so the kept text comes from this case alone.
        page->userName->setText(QString());
        page->userName->paste(c.pasted);
        EXPECT_EQ(page->userName->text(), c.kept);
        EXPECT_EQ(takeAlert(), QStringLiteral("|超过最大30字数不能输入了|Ok"));
    }
}

// Keys typed beyond the limit while its alert is up open no second alert:
// one alert at a time, and the field stays as it is.
TEST_F(LoginPageTest, KeysBeyondTheLimitOpenOneAlertAtATime)
{
    open();
    const QString thirty = QStringLiteral("一二三四五六七八九十abcdefghij0123456789");
    page->userName->setText(thirty);
    page->userName->setCursorPosition(30);
    page->userName->typeText(QStringLiteral("0123456789"));
    // Pending alerts are counted too; otherwise alerts queued behind the one on screen would go
    // unnoticed.
    EXPECT_EQ(plat::AlertView::visibleAlerts().size() + plat::AlertView::pendingAlerts().size(), 1);
    EXPECT_EQ(page->userName->text(), thirty);
    EXPECT_EQ(takeAlert(), QStringLiteral("|超过最大30字数不能输入了|Ok"));
    // The alert may take a moment to go; the next check is for another one coming up in its place.
    ASSERT_TRUE(testsupport::waitUntil([] { return plat::AlertView::current() == nullptr; }));
    EXPECT_EQ(takeAlert(), QStringLiteral("<none>"));

    // Once it is gone, the next key beyond the limit says so again.
    page->userName->typeText(QStringLiteral("x"));
    EXPECT_EQ(takeAlert(), QStringLiteral("|超过最大30字数不能输入了|Ok"));
}

TEST_F(LoginPageTest, EmptyNameOrPasswordIsRefusedWithoutARequest)
{
    open();
    struct Case {
        QString name;
        QString password;
        QString alert;
    };
    // A name of blanks counts as empty. The name is refused even with a password given, and the
    // password is looked at once there is a name.
    for (const Case& c : {Case{"   \t ", "secret", QStringLiteral("提示|用户名不能为空。|确定")},
                          Case{"", "secret", QStringLiteral("提示|用户名不能为空。|确定")},
                          Case{"zhang", "", QStringLiteral("提示|密码不能为空。|确定")}}) {
        fill(c.name, c.password);
        // Called directly, without the button. A refusal is decided before anything is sent, so
        // there is no reply to wait for.
        page->login();
        EXPECT_EQ(takeAlert(), c.alert) << qPrintable(c.name);
        EXPECT_FALSE(page->isWaiting());
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LoginPageTest, TheLoginFormCarriesExactlyTheTenFieldsAndTheWaitingTextBlocksThePage)
{
    // The delay of 300 ms keeps the page waiting while the checks below look at it.
    server.onCommand("login_sync", StandInReply::json(teacherReply()).delayed(300));
    open();
    fill(" zhang ", "   "); // a password of spaces is accepted as it is
    page->pwd->tap();
    page->pwd->pressReturn(); // return in the password field logs in like the button
    ASSERT_TRUE(page->isWaiting());
    EXPECT_EQ(plat::ProgressHUD::HUDForView(page->view())->labelText(), QStringLiteral("正在登录..."));
    // While the waiting text is up, neither the button nor the field takes a tap, so no second
    // login can start.
    EXPECT_FALSE(page->loginButton->tap());
    EXPECT_FALSE(page->userName->tap());

    ASSERT_TRUE(server.waitForRequests(1));
    const testsupport::StandInRequest request = server.requests().first();
    EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
    // Lists are compared in order, so a field that is added, missing or moved fails here.
    EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "origin", "extend", "login_imei", "username",
                                                 "phone_system", "password", "phone_model", "login_key", "classid"}));
    globinfo& info = globinfo::getInstance();
    EXPECT_EQ(request.field("commandtype"), "login_sync");
    EXPECT_EQ(request.field("origin"), "u53B65z6.2.5+rdiv_kpixpm");
    EXPECT_FALSE(request.field("extend").isEmpty());
    EXPECT_EQ(request.field("login_imei"), info.imei());
    EXPECT_EQ(request.field("login_imei").size(), 14);
    // The name is sent with its blanks; the check for an empty name does not change what goes out.
    EXPECT_EQ(request.field("username"), " zhang ");
    EXPECT_EQ(request.field("phone_system"), info.phone_system());
    // The password goes out as an upper-case MD5 digest, here of the three blanks, which shows
    // that they were not trimmed away.
    EXPECT_EQ(request.field("password"), upperMd5("   "));
    EXPECT_EQ(request.field("phone_model"), info.phone_model());
    EXPECT_TRUE(QRegularExpression("^20\\d{12}$").match(request.field("login_key")).hasMatch());
    EXPECT_EQ(request.field("classid"), "0");

    // Lets the delayed reply be handled before the test ends and takes the page and server down.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !page || !page->isWaiting(); }));
}

TEST_F(LoginPageTest, ASuccessfulReplyStoresTheSignInPresentsTheTabBarAndBindsThePushChannel)
{
    // The result may come as a number or as text, and both must count as success. Each form gets a
    // whole sign-in of its own.
    for (const QVariant& result : {QVariant(1), QVariant(QStringLiteral("1"))}) {
        SCOPED_TRACE(result.toString().toStdString() + (result.typeId() == QMetaType::QString ? " as text" : ""));
        // Without this the second round's wait for the push request would be met by the first
        // round's.
        server.clearRequests();
        server.onCommand("login_sync", StandInReply::json(replyWith("result", result)));
        open();
        fill("wanglaoshi", " pass\t");
        LoginUserUtil::setSignedOut(true); // an earlier sign-out ends with this login
        loginAndWait();
        EXPECT_FALSE(LoginUserUtil::isSignedOut());

        // The settings file holds the name and the encoded password.
        vari_ziduSettingInfo stored;
        EXPECT_EQ(stored.username(), "wanglaoshi");
        EXPECT_NE(stored.pasword(), " pass\t");
        // Decoded and trimmed because the typed password has a blank before it and a tab after it.
        EXPECT_EQ(ZELKEncrypt::decryptDES(stored.pasword()).trimmed(), "pass");
        // Remembered once, at the top.
        EXPECT_EQ(rememberedNames().count("wanglaoshi"), 1);
        // The second round signs in with the same name again, so the count of one also shows that
        // a repeated sign-in adds no second entry.
        EXPECT_EQ(rememberedNames().value(0), "wanglaoshi");
        // The reply is the login record and the sign-in state.
        const auto record = LoginUserUtil::readDictionartFromPlist();
        // The optional must hold a record before the next line may use it.
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->value("access_token").toString(), "8fb5f3e78b6de971b2d9db43a561024d");
        EXPECT_EQ(globinfo::getInstance().user_id(), "4711");
        EXPECT_EQ(globinfo::getInstance().name(), QStringLiteral("王芳"));
        // The reply's access token serves the chat client as its token too.
        EXPECT_EQ(IMClient::sharedClient().imtoken(), "8fb5f3e78b6de971b2d9db43a561024d");
        // Only the name goes to user defaults, never the typed password.
        EXPECT_EQ(plat::UserDefaults::standard().stringForKey("account"), "wanglaoshi");
        EXPECT_TRUE(plat::UserDefaults::standard().objectForKey("password").isNull());
        // The tab bar takes the window over from the login page.
        EXPECT_NE(qobject_cast<mainTabbarViewcontroller*>(window->rootViewController()), nullptr);

        // The channel id follows the binding.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !requestsOf("baidu_push_adddevicestotag").isEmpty(); }));
        // This request is sent after the login reply has been handled, so loginAndWait does not
        // cover it and it needs the wait above.
        EXPECT_EQ(requestsOf("baidu_push_adddevicestotag").first().field("devicetype"), "4");
        EXPECT_TRUE(plat::PushService::shared().recordedCallNames().contains("bindChannelWithCompleteHandler"));
        // Drops the tab bar and its window before the next round opens a new login page.
        window.reset();
    }
}

TEST_F(LoginPageTest, AParentSignInKeepsTheTypedNameAsTeacherAccount)
{
    // The replies are used in turn: the first login gets type "3", the second the teacher's reply
    // as it stands.
    server.onCommand("login_sync", {StandInReply::json(replyWith("type", "3")), StandInReply::json(teacherReply())});
    open();
    fill("jiazhang01", "pw");
    loginAndWait();
    EXPECT_EQ(globinfo::getInstance().teacherAccount(), "jiazhang01");
    window.reset();
    open();
    fill("laoshi02", "pw");
    loginAndWait();
    // The second sign-in, with the teacher's reply, leaves the account kept by the first
    // untouched.
    EXPECT_EQ(globinfo::getInstance().teacherAccount(), "jiazhang01");
}

TEST_F(LoginPageTest, ARefusedReplyShowsItsDescAndStoresNothing)
{
    server.onCommand("login_sync", StandInReply::json(R"({"result":0,"desc":"用户名或密码错误"})"));
    open();
    fill("zhang", "wrong");
    // Set beforehand so that a refused login can be seen to leave it alone; a successful one would
    // clear it.
    LoginUserUtil::setSignedOut(true);
    loginAndWait();
    EXPECT_TRUE(LoginUserUtil::isSignedOut());
    plat::ProgressHUD* message = plat::ProgressHUD::HUDForView(page->view());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->labelText(), QStringLiteral("用户名或密码错误"));
    // The waiting text has given way to a plain message, which does not block the page.
    EXPECT_EQ(message->mode(), plat::ProgressHUD::Mode::Text);
    EXPECT_TRUE(plat::isReachableByTouch(page->loginButton)); // the user may try again at once

    vari_ziduSettingInfo stored;
    EXPECT_NE(stored.username(), "zhang");
    EXPECT_TRUE(rememberedNames().isEmpty());
    // This file holds the login record that a successful sign-in writes.
    EXPECT_FALSE(QFile::exists(plat::AppFolders::documents() + "/currentLoginUser.plist"));
    EXPECT_TRUE(plat::UserDefaults::standard().objectForKey("account").isNull());
    EXPECT_EQ(page->navigationController()->presentedViewController(), nullptr);
    // The message goes away by itself, without a tap.
    ASSERT_TRUE(testsupport::waitUntil([&] { return plat::ProgressHUD::HUDForView(page->view()) == nullptr; }));
}

// A reply that tells nothing (empty, or refused without a reason) says
// "通讯失败", never "(null)".
TEST_F(LoginPageTest, AReplyWithoutAReasonSaysCommunicationFailed)
{
    open();
    // In turn: no body at all, an object without a result, a refusal without desc, a desc of null
    // and an empty desc.
    for (const QByteArray& body :
         {QByteArray(""), QByteArray("{}"), QByteArray(R"({"result":0})"), QByteArray(R"({"result":0,"desc":null})"),
          QByteArray(R"({"result":0,"desc":""})")}) {
        SCOPED_TRACE(body.toStdString());
        server.onCommand("login_sync", StandInReply::json(body));
        fill("zhang", "pw");
        loginAndWait();
        plat::ProgressHUD* message = plat::ProgressHUD::HUDForView(page->view());
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->labelText(), QStringLiteral("通讯失败"));
        EXPECT_TRUE(rememberedNames().isEmpty());
        // Each round ends in the same words, so a message still up from the last one would pass
        // for the next.
        ASSERT_TRUE(testsupport::waitUntil([&] { return plat::ProgressHUD::HUDForView(page->view()) == nullptr; }));
    }
}

TEST_F(LoginPageTest, ATransportFailureTakesTheWaitingTextDownAndSaysSo)
{
    server.onCommand("login_sync", StandInReply::closeWithoutAnswer());
    open();
    fill("zhang", "pw");
    // The server counts the request though it closes the connection without an answer, so the wait
    // for it still ends.
    loginAndWait();
    plat::ProgressHUD* message = plat::ProgressHUD::HUDForView(page->view());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->labelText(), QStringLiteral("通讯失败"));
    // Indeterminate is the mode of the waiting text, so another mode shows that it was taken down.
    EXPECT_NE(message->mode(), plat::ProgressHUD::Mode::Indeterminate);
    EXPECT_TRUE(rememberedNames().isEmpty());
}

TEST_F(LoginPageTest, ThePickListFillsBothFieldsAndItsDeleteRemovesOnlyThatName)
{
    {
        SUserDB db;
        // The names are saved before a page is opened, so the database is created here first.
        db.createDataBase();
        SUser older;
        older.name = "lisi";
        db.saveUser(older); // remembered without a password
        SUser newer;
        newer.name = "zhangsan";
        // Blanks at both ends and one inside: a choice from the list must strip the outer ones and
        // keep the inner one, giving "pw 1".
        newer.description1 = ZELKEncrypt::encodeDES("\tpw 1 ");
        db.saveUser(newer);
    }
    open();
    // Known text in both fields, so that a cancel can be seen to leave them alone.
    fill("typed", "typed");
    ASSERT_TRUE(page->changeUserButton->tap());
    plat::TableAlertView* list = plat::TableAlertView::current();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), QStringLiteral("您之前使用过的用户"));
    EXPECT_EQ(list->cancelButton()->currentTitle(), QStringLiteral("取消"));
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
    // The pair is section and row. The name saved last is in row 0, so zhangsan stands above lisi.
    auto* top = list->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->textLabel()->text(), "zhangsan");
    EXPECT_TRUE(plat::snapshot(window.get()).save(screenshotFolder() + "/login_pick_list.png"));

    // Cancel changes nothing; a choice fills both fields, the password trimmed.
    ASSERT_TRUE(list->clickCancelButton());
    EXPECT_EQ(page->userName->text(), "typed");
    ASSERT_TRUE(page->changeUserButton->tap());
    ASSERT_TRUE(plat::TableAlertView::current()->tapRowAtIndexPath({0, 0}));
    EXPECT_EQ(page->userName->text(), "zhangsan");
    EXPECT_EQ(page->pwd->text(), "pw 1");
    ASSERT_TRUE(page->changeUserButton->tap());
    ASSERT_TRUE(plat::TableAlertView::current()->tapRowAtIndexPath({0, 1}));
    EXPECT_EQ(page->userName->text(), "lisi");
    // A name kept without a password empties the field; "pw 1" from the choice before must not
    // stay beside another name.
    EXPECT_EQ(page->pwd->text(), "");

    // The row's delete asks first; "取消" keeps the name, "确定" removes it alone.
    for (int button : {0, 1}) {
        // Each round opens the list anew; button 0 cancels the question and button 1 confirms it.
        ASSERT_TRUE(page->changeUserButton->tap());
        auto* row = plat::TableAlertView::current()->tableView()->cellForRowAtIndexPath({0, 1});
        ASSERT_NE(row, nullptr);
        // The delete button is the row's accessory view; tapping it must not choose the row.
        ASSERT_TRUE(qobject_cast<plat::Button*>(row->accessoryView())->tap());
        plat::AlertView* ask = plat::AlertView::current();
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->title(), QStringLiteral("删除账号"));
        EXPECT_EQ(ask->message(), QStringLiteral("您确定要删除当前账号吗?"));
        EXPECT_EQ(ask->buttonTitleAtIndex(1), QStringLiteral("确定"));
        ask->clickButtonAtIndex(button);
        if (button == 0) {
            EXPECT_EQ(rememberedNames(), (QStringList{"zhangsan", "lisi"}));
            // After a cancelled delete the list is still up, so it is closed here before the next
            // round opens it again.
            ASSERT_TRUE(plat::TableAlertView::current()->clickCancelButton());
        }
    }
    EXPECT_EQ(plat::TableAlertView::current(), nullptr); // closed, not reopened
    EXPECT_EQ(rememberedNames(), QStringList{"zhangsan"});
    EXPECT_EQ(page->userName->text(), "lisi"); // no cancel action ran
}

TEST_F(LoginPageTest, WithTheBoxOffTheNameIsRememberedWithoutPasswordButTheSettingsKeepIt)
{
    server.onCommand("login_sync", StandInReply::json(teacherReply()));
    open();
    EXPECT_TRUE(page->isRemember());
    // The box is on when the page opens, so one tap turns it off.
    ASSERT_TRUE(page->rememberButton->tap());
    EXPECT_FALSE(page->isRemember());
    fill("wanglaoshi", "pw");
    loginAndWait();
    SUserDB db;
    const QList<SUser> users = db.findWithUid(QString(), 10000);
    ASSERT_EQ(users.size(), 1);
    // description1 holds the encoded password of a remembered name; with the box off it decodes to
    // nothing but blanks at most.
    EXPECT_TRUE(ZELKEncrypt::decryptDES(users.first().description1).trimmed().isEmpty());
    // The settings file gets the password whatever the box says, and the next page fills itself
    // from there.
    EXPECT_EQ(ZELKEncrypt::decryptDES(vari_ziduSettingInfo().pasword()).trimmed(), "pw");

    // A new page (the next start) fills both fields from the settings file.
    window.reset();
    open();
    EXPECT_EQ(page->userName->text(), "wanglaoshi");
    EXPECT_EQ(page->pwd->text(), "pw");
    // The box is on again: turning it off does not carry over to a new page.
    EXPECT_TRUE(page->isRemember());
}

TEST_F(LoginPageTest, ReturnInTheNameFieldMovesOnAndThePagePictureIsLaidOut)
{
    open();
    fill(QStringLiteral("王老师"), "secret");
    // The field needs the focus before return is pressed in it.
    page->userName->tap();
    page->userName->pressReturn();
    EXPECT_TRUE(page->pwd->isFirstResponder());
    EXPECT_EQ(page->userName->text(), QStringLiteral("王老师"));
    // Puts the keyboard away: the password field, which got the focus from return, loses it.
    page->backtap();
    EXPECT_FALSE(page->pwd->isFirstResponder());

    const QImage image = plat::snapshot(window.get());
    ASSERT_TRUE(image.save(screenshotFolder() + "/login_page.png"));
    // Brought to 320 by 568, the scale of the control positions used on it below.
    const QImage shot = image.scaled(320, 568);
    // Every control lies inside the screen, and the texts are drawn.
    for (QWidget* control : QList<QWidget*>{page->userName, page->pwd, page->loginButton, page->rememberButton,
                                            page->resetPwdButton, page->zxButton, page->changeUserButton}) {
        // The control's own corner translated into window coordinates, since it may sit inside
        // nested views.
        const QRect where(control->mapTo(window.get(), QPoint()), control->size());
        EXPECT_TRUE(window->rect().contains(where)) << control->metaObject()->className();
        EXPECT_TRUE(plat::isReachableByTouch(control)) << control->metaObject()->className();
    }
    const QRect name(page->userName->mapTo(window.get(), QPoint()), page->userName->size());
    // The dark pixels are the name's letters; a field drawn without its text would stay at or
    // below 30.
    EXPECT_GT(darkPixels(shot, name), 30);
    const QRect button(page->loginButton->mapTo(window.get(), QPoint()), page->loginButton->size());
    // Taken 6 points in from the left edge at half height, so that the button's fill is read and
    // not its title.
    EXPECT_EQ(QColor(shot.pixel(button.left() + 6, button.center().y())), QColor(52, 182, 232));
}

TEST_F(LoginPageTest, TheNewsAndPasswordButtonsPresentTheirScreensOverThePage)
{
    open();
    ASSERT_TRUE(page->zxButton->tap());
    // The screens are presented by the navigation controller, not by the page itself, so that is
    // where to look.
    auto* news = qobject_cast<plat::NavigationController*>(page->navigationController()->presentedViewController());
    ASSERT_NE(news, nullptr);
    // With the bar hidden, the news screen's own back button is the way out, and it is tapped
    // below.
    EXPECT_TRUE(news->isNavigationBarHidden());
    EXPECT_EQ(news->topViewController()->title(), QStringLiteral("教育资讯"));
    auto* home = qobject_cast<ZXMainViewController*>(news->topViewController());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(home->backBtn->tap()); // alone on its stack: back to the login page
    EXPECT_EQ(page->navigationController()->presentedViewController(), nullptr);
    // Works because the news screen has closed; the null check above also makes sure that the next
    // check sees a newly presented screen.
    ASSERT_TRUE(page->resetPwdButton->tap());
    EXPECT_NE(page->navigationController()->presentedViewController(), nullptr);
}
