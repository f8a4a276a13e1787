#include "app/screens/PlaceholderTextView.h"
#include "app/shell/AdviceerViewController.h"
#include "app/shell/SendAdviceViewController.h"
#include "tests/app_shell/PersonalCentreTest.h"
#include "tests/support/Waits.h"

#include "platform/ui/Snapshot.h"

using testsupport::StandInReply;

class FeedbackTest : public PersonalCentreTest {
protected:
    // Returns null if the form did not come up. The EXPECT here records that without stopping the
    // test, so callers assert on the result.
    SendAdviceViewController* openForm()
    {
        signIn();
        AdviceerViewController* help = show(new AdviceerViewController());
        EXPECT_TRUE(help->navigationItem()->rightBarButtonItem()->tap());
        auto* form = top<SendAdviceViewController>();
        EXPECT_NE(form, nullptr);
        return form;
    }
    // Types the text, sends it and waits for the short message it ends in.
    QString send(SendAdviceViewController* form, const QString& text)
    {
        // A refused send leaves its text in the field, and typing would add to it.
        form->pTextView->setText(QString());
        form->pTextView->typeText(text);
        const int before = server.requestCount();
        // Takes down the last send's message. Two cases in a row end in the same words, so an old
        // message could pass for the new one.
        plat::ProgressHUD::hideAllHUDsForView(form->view(), false);
        EXPECT_TRUE(form->sendButton->tap());
        // An empty text sends no request, so waiting for one would fail.
        if (!text.isEmpty()) {
            EXPECT_TRUE(server.waitForRequests(before + 1));
        }
        return waitForMessage(form->view());
    }
};

TEST_F(FeedbackTest, TheHelpListsWriteButtonOpensTheFormAndAnEmptyTextSendsNothing)
{
    SendAdviceViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), QStringLiteral("意见反馈"));
    EXPECT_EQ(form->pTextView->placeholder(), QStringLiteral("果断输入您的宝贵意见"));
    EXPECT_EQ(send(form, QString()), QStringLiteral("请输入您的宝贵意见!"));
    // Idle first, so that a request sent late would still be counted.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_TRUE(requestsOf("feedback").isEmpty());

    // A tap beside the text puts the keyboard away.
    form->pTextView->tap();
    // Without focus here the check after the tap would prove nothing.
    ASSERT_TRUE(form->pTextView->isFirstResponder());
    ASSERT_TRUE(form->view()->tap());
    EXPECT_FALSE(form->pTextView->isFirstResponder());
}

TEST_F(FeedbackTest, ThanksOnlyWhenAcceptedAndTheTextStaysUntilThen)
{
    // One reply for each send, in the order of the cases below.
    server.onCommand("feedback",
                     QList{StandInReply::json(R"({"result":0,"desc":"内容含有敏感词"})"),
                           StandInReply::json(R"({"desc":"无结果"})"), StandInReply::text("", "text/plain", 500),
                           StandInReply::json(R"({"result":"1","desc":"ok"})")});
    SendAdviceViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    struct Case {
        QString reply;
        QString message;
        QString textAfter;
    };
    // The blanks at both ends show whether the field or the request trims the text.
    const QString typed = QStringLiteral("  希望增加作业提醒  ");
    const QList<Case> cases{
        {"refused", QStringLiteral("内容含有敏感词"), typed},
        {"no result", QStringLiteral("通讯失败"), typed},
        {"transport failure", QStringLiteral("通讯失败"), typed},
        {"accepted", QStringLiteral("感谢你的宝贵意见"), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send(form, typed), c.message) << qPrintable(c.reply);
        EXPECT_EQ(form->pTextView->text(), c.textAfter) << qPrintable(c.reply);
    }
    const testsupport::StandInRequest request = requestsOf("feedback").value(0);
    EXPECT_EQ(request.path, "/classSpace/module/terminal/terminal");
    EXPECT_EQ(request.fieldNames(), (QStringList{"commandtype", "content", "origin", "extend"}));
    EXPECT_EQ(request.field("content"), typed); // blanks and all
    EXPECT_EQ(request.field("origin"), globinfo::getInstance().origin());
    EXPECT_FALSE(request.field("extend").isEmpty());
}

TEST_F(FeedbackTest, WhileTheTextIsOnItsWayTheFormSaysSoAndASecondTapSendsNothing)
{
    // The reply is held until releaseHeld, so the sending state can be examined without a race.
    server.onCommand("feedback", StandInReply::json(R"({"result":"1","desc":"ok"})").heldBack());
    SendAdviceViewController* form = openForm();
    ASSERT_NE(form, nullptr);
    form->pTextView->typeText(QStringLiteral("希望增加作业提醒"));
    ASSERT_TRUE(form->sendButton->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestsOf("feedback").size() == 1; }));

    plat::ProgressHUD* waiting = plat::ProgressHUD::HUDForView(form->view());
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->mode(), plat::ProgressHUD::Mode::Indeterminate);
    EXPECT_EQ(waiting->labelText(), QStringLiteral("正在发送..."));
    EXPECT_EQ(form->pTextView->text(), QStringLiteral("希望增加作业提醒"));
    EXPECT_TRUE(plat::snapshot(window.get()).save(screenshotFolder() + "/feedback_sending.png"));
    EXPECT_FALSE(form->sendButton->tap()) << "a second tap while sending";

    server.releaseHeld();
    EXPECT_EQ(waitForMessage(form->view()), QStringLiteral("感谢你的宝贵意见"));
    EXPECT_TRUE(plat::snapshot(window.get()).save(screenshotFolder() + "/feedback_sent.png"));
    // A second request would have reached the server by the time all is idle.
    ASSERT_TRUE(testsupport::waitForIdle());
    EXPECT_EQ(requestsOf("feedback").size(), 1) << "the text is stored once";
    EXPECT_EQ(form->pTextView->text(), QString());
    EXPECT_TRUE(form->sendButton->isEnabled());
}
