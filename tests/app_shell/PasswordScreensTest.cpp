#include "app/base/LoginUserUtil.h"
#include "app/base/ZELKEncrypt.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/ResetPwdViewController.h"
#include "app/shell/resetpasswordViewController.h"
#include "tests/app_shell/PersonalCentreTest.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

using testsupport::StandInReply;

class PasswordScreensTest : public PersonalCentreTest {
protected:
    // Calls view() for its effect alone and drops the result, before a test touches the fields.
    // The base class keeps the window and navigation stack that show() sets up, so a test needs
    // only the returned pointer.
    ResetPwdViewController* openReset()
    {
        auto* screen = show(new ResetPwdViewController());
        screen->view();
        return screen;
    }
    // Mind the last two fields: reNewPwd takes the new password and theNewPwd its confirmation,
    // the reverse of what the names suggest. Swapping them would exchange the messages expected
    // for a blank new password and a blank confirmation.
    static void fill(ResetPwdViewController* s, const QString& name, const QString& code, const QString& newPwd,
                     const QString& repeat)
    {
        s->userName->setText(name);
        s->dentify->setText(code);
        s->reNewPwd->setText(newPwd);
        s->theNewPwd->setText(repeat);
    }
};

TEST_F(PasswordScreensTest, ForgottenPasswordChecksItsFieldsInOrderWithoutARequest)
{
    ResetPwdViewController* s = openReset();
    EXPECT_EQ(s->title(), QStringLiteral("重置密码"));
    EXPECT_TRUE(s->isTearch->isOn());
    struct Case {
        QStringList fields; // name, code, new password, its confirmation
        QString message;
    };
    const QList<Case> cases{
        {{"", "1234", "a", "a"}, QStringLiteral("用户名不能为空！")},
        {{"zhang", "", "a", "a"}, QStringLiteral("验证码不能为空！")},
        {{"zhang", "1234", "", "a"}, QStringLiteral("新密码不能为空！")},
        {{"zhang", "1234", "a", ""}, QStringLiteral("确认密码不能为空！")},
        {{"zhang", "1234", "a", "b"}, QStringLiteral("新密码和确认密码不相同！")},
    };
    // The third and fourth cases are blank in one password field and "a" in the other, so the two
    // also differ. Expecting the blank-field message there pins the blank checks ahead of the
    // comparison, which only "a" against "b" reaches.
    for (const Case& c : cases) {
        fill(s, c.fields[0], c.fields[1], c.fields[2], c.fields[3]);
        ASSERT_TRUE(s->navigationItem()->rightBarButtonItem()->tap());
        EXPECT_EQ(hudText(s->view()), c.message) << qPrintable(c.fields.join(','));
        EXPECT_FALSE(s->isWaiting());
    }
    // The last case left "zhang" in the name field, so it is cleared to make the code button meet
    // a blank name too.
    s->userName->setText("");
    ASSERT_TRUE(s->dentifyButton->tap());
    EXPECT_EQ(hudText(s->view()), QStringLiteral("用户名不能为空！"));
    // The screen's own commands; work of an earlier case may still reach the server.
    EXPECT_TRUE(requestsOf("getdentify").isEmpty());
    EXPECT_TRUE(requestsOf("send_pwd").isEmpty());
}

TEST_F(PasswordScreensTest, CodeAndNewPasswordGoOutWithTheKindOfAccountAndShowTheServersText)
{
    // The delay holds the answer back so that the waiting state and its text can still be seen
    // right after the tap.
    server.onCommand("getdentify", StandInReply::json(R"({"code":"1","desc":"验证码已发送"})").delayed(200));
    server.onCommand("send_pwd", StandInReply::json(R"({"code":"9","desc":"验证码错误"})"));
    ResetPwdViewController* s = openReset();

    // A name of blanks is sent as it is; the switch on means a teacher.
    s->userName->setText("  ");
    ASSERT_TRUE(s->dentifyButton->tap());
    EXPECT_TRUE(s->isWaiting());
    EXPECT_EQ(hudText(s->view()), QStringLiteral("正在获取..."));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s->isWaiting(); }));
    EXPECT_EQ(waitForMessage(s->view()), QStringLiteral("验证码已发送"));
    // value(0) gives a default request when none arrived, so the field checks below fail instead
    // of indexing an empty list.
    testsupport::StandInRequest code = requestsOf("getdentify").value(0);
    EXPECT_EQ(code.field("username"), "  ");
    EXPECT_EQ(code.field("usertype"), "1");

    // Off: a parent. The password sent is the confirmation field's, encoded.
    ASSERT_TRUE(s->isTearch->tap());
    EXPECT_EQ(s->kindLabel->text(), QStringLiteral("家长"));
    fill(s, "zhang", "5678", "n3w pw", "n3w pw");
    ASSERT_TRUE(s->navigationItem()->rightBarButtonItem()->tap());
    EXPECT_EQ(hudText(s->view()), QStringLiteral("正在重置..."));
    // The count covers the whole test: the code request above is the first and this reset the
    // second.
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s->isWaiting(); }));
    EXPECT_EQ(waitForMessage(s->view()), QStringLiteral("验证码错误"));
    const testsupport::StandInRequest reset = requestsOf("send_pwd").value(0);
    EXPECT_EQ(reset.field("dentify"), "5678");
    EXPECT_EQ(reset.field("username"), "zhang");
    EXPECT_EQ(reset.field("usertype"), "3");
    EXPECT_EQ(reset.field("newpassword"), ZELKEncrypt::encodeDES("n3w pw"));
    EXPECT_EQ(s->userName->text(), "zhang"); // the screen stays as it was
}

TEST_F(PasswordScreensTest, ATransportFailureTakesTheWaitingTextDownAndSaysSo)
{
    server.onCommand("getdentify", StandInReply::closeWithoutAnswer());
    ResetPwdViewController* s = openReset();
    s->userName->setText("zhang");
    ASSERT_TRUE(s->dentifyButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s->isWaiting(); }));
    EXPECT_EQ(waitForMessage(s->view()), QStringLiteral("通讯失败"));
    // The button works again at once.
    ASSERT_TRUE(s->dentifyButton->tap());
    EXPECT_TRUE(s->isWaiting());
}

TEST_F(PasswordScreensTest, ForgottenPasswordReturnKeyWalksTheFieldsAndBackDismisses)
{
    // Opened through the login page rather than openReset(), because the back button at the end
    // has to dismiss a presented navigation controller, which exists only on this route.
    auto* login = show(new LoginPageViewController());
    ASSERT_TRUE(login->resetPwdButton->tap());
    auto* presented = qobject_cast<plat::NavigationController*>(nav->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto* s = qobject_cast<ResetPwdViewController*>(presented->topViewController());
    ASSERT_NE(s, nullptr);
    // The confirmation comes before the new password, which ends the typing.
    EXPECT_EQ(s->theNewPwd->returnKeyType(), plat::ReturnKeyType::Next);
    EXPECT_EQ(s->reNewPwd->returnKeyType(), plat::ReturnKeyType::Done);
    s->userName->tap();
    s->userName->pressReturn();
    EXPECT_TRUE(s->dentify->isFirstResponder());
    s->dentify->pressReturn();
    EXPECT_TRUE(s->theNewPwd->isFirstResponder());
    s->theNewPwd->pressReturn();
    EXPECT_TRUE(s->reNewPwd->isFirstResponder());
    s->reNewPwd->pressReturn();
    EXPECT_FALSE(s->reNewPwd->isFirstResponder());
    EXPECT_EQ(s->userName->text(), "");
    ASSERT_TRUE(s->navigationItem()->leftBarButtonItem()->tap());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(PasswordScreensTest, ChangeChecksTheFieldsWithAlerts)
{
    auto* s = show(new resetpasswordViewController());
    EXPECT_EQ(s->title(), QStringLiteral("修改密码"));
    struct Case {
        QString old, fresh, repeat, alert;
    };
    // The second case has "a" against a blank repeat and is reported as a mismatch. Only when both
    // are blank, and therefore equal, does the blank new password get its own alert.
    for (const Case& c : {Case{"", "a", "a", QStringLiteral("提示|旧密码不能为空。|确定")},
                          Case{"old", "a", "", QStringLiteral("提示|两次密码不一致|确定")},
                          Case{"old", "", "", QStringLiteral("提示|新密码不能为空。|确定")}}) {
        s->oldpassword->setText(c.old);
        s->newpassword->setText(c.fresh);
        s->renewpassword->setText(c.repeat);
        ASSERT_TRUE(s->confirmButton->tap());
        EXPECT_EQ(takeAlert(), c.alert);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(PasswordScreensTest, ARefusedChangeOnlySaysWhyAndAFailedOneSaysCommunicationFailed)
{
    // The replies are used in turn: the first tap gets the refusal, the second a connection closed
    // without an answer.
    server.onCommand(
        "setpwd", QList{StandInReply::json(R"({"result":0,"desc":"旧密码错误"})"), StandInReply::closeWithoutAnswer()});
    auto* s = show(new resetpasswordViewController());
    s->oldpassword->setText("old");
    s->newpassword->setText("new");
    s->renewpassword->setText("new");
    for (const QString& expected : {QStringLiteral("旧密码错误"), QStringLiteral("通讯失败")}) {
        // Taken before the tap, so the wait below is for this round's request and not satisfied by
        // the previous one.
        const int before = server.requestCount();
        ASSERT_TRUE(s->confirmButton->tap());
        ASSERT_TRUE(server.waitForRequests(before + 1));
        EXPECT_EQ(waitForMessage(s->view()), expected);
        // waitForMessage accepts whatever short message is up. Left in place, the refusal text
        // would be read again in the second round before the failure is shown.
        plat::ProgressHUD::hideAllHUDsForView(s->view(), false);
        EXPECT_EQ(takeAlert(), "<none>");
        EXPECT_EQ(nav->topViewController(), s);
    }
}

TEST_F(PasswordScreensTest, AnAcceptedChangeEndsAtANewLoginPageAsTheWindowsRoot)
{
    server.onCommand("setpwd", StandInReply::json(R"({"result":"1","desc":"修改成功"})"));
    auto* s = show(new resetpasswordViewController());
    s->oldpassword->typeText("old pw");
    s->newpassword->typeText("new pw");
    s->renewpassword->typeText("new pw");
    ASSERT_TRUE(s->confirmButton->tap());
    // The wait also guarantees a current alert for the tag check below, which dereferences it
    // before takeAlert() is called.
    ASSERT_TRUE(testsupport::waitUntil([] { return plat::AlertView::current() != nullptr; }));
    EXPECT_EQ(hudText(s->view()), QStringLiteral("修改成功"));
    const testsupport::StandInRequest request = requestsOf("setpwd").value(0);
    EXPECT_EQ(request.field("original_pwd"), ZELKEncrypt::encodeDES("old pw"));
    EXPECT_EQ(request.field("new_pwd"), ZELKEncrypt::encodeDES("new pw"));
    EXPECT_EQ(plat::AlertView::current()->tag(), resetpasswordViewController::ChangedAlertTag);
    EXPECT_EQ(takeAlert(), QStringLiteral("警告|密码变更,请重新登录|确定"));

    auto* root = qobject_cast<plat::NavigationController*>(window->rootViewController());
    ASSERT_NE(root, nullptr);
    // The login page must sit in a new navigation controller, not be pushed on the old stack. The
    // old one is only compared by address here, never used.
    ASSERT_NE(root, nav);
    EXPECT_NE(qobject_cast<LoginPageViewController*>(root->topViewController()), nullptr);
    EXPECT_TRUE(LoginUserUtil::isSignedOut());
}
