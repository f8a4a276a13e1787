/*
 * Checks the screens that show a single message: the detail screen for received and sent messages,
 * the label used for message text, and the web page screen. A detail screen gets its fields first
 * and is then shown. With commandType receive_box it displays sender, time and kind from those
 * fields, and without it the screen asks the server for send_box_report and lists the recipients.
 * Tests of sent messages therefore wait for nameTableView, which appears after the answer or the
 * failure.
 */
#include "FamilySchoolTest.h"
#include "tests/support/WebPages.h"

#include "familyschool/DetailParentTableViewCell.h"
#include "familyschool/DetailParentViewController.h"
#include "familyschool/DetailParentWebViewController.h"
#include "familyschool/labelInHomeworkCell.h"

#include "app/screens/LoadFailureNotice.h"

#include "news/newWebViewController.h"

#include "emoji/InputContentInChatViewManger.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "tests/support/Waits.h"

#include <QMouseEvent>

using testsupport::StandInReply;

class DetailTest : public FamilySchoolTest {
protected:
    void SetUp() override
    {
        FamilySchoolTest::SetUp();
        signInAsTeacher();
    }
    // Builds and shows a received message. The fields are filled in before show, so they are
    // complete when the screen appears, and a test can call this repeatedly to show one message
    // after another.
    DetailParentViewController* received(const QString& type, const QString& content, const QString& url = {})
    {
        auto* detail = new DetailParentViewController();
        detail->commandType = "receive_box";
        detail->msgType = type;
        detail->sendName = "王老师";
        detail->timestamp = "2024-05-06 18:20:11";
        detail->content = content;
        detail->url = url;
        show(detail);
        return detail;
    }
};

TEST_F(DetailTest, AReceivedMessageShowsItsKindAndTheLoginHintBecomesALink)
{
    // An empty kind stands for a type that has no kind, for which neither an icon nor a kind text
    // is expected.
    struct Case {
        QString type;
        QString kind;
    };
    const QList<Case> cases{{"7", "通知"}, {"5", "评语"}, {"6", "成绩"}, {"14", "作业"}, {"1", ""}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        DetailParentViewController* detail = received(c.type, "期中考试成绩已出。");
        EXPECT_EQ(detail->titleLabel->text(), "信息详情");
        // The label may be missing altogether for a type without a kind, so null is read as an
        // empty text.
        EXPECT_EQ(detail->kindLabel ? detail->kindLabel->text() : QString(), c.kind);
        EXPECT_EQ(detail->kindIcon != nullptr, !c.kind.isEmpty());
        if (detail->kindIcon) {
            EXPECT_FALSE(detail->kindIcon->image().isNull());
        }
        EXPECT_EQ(detail->senderLabel->text(), "发件人：王老师");
        EXPECT_EQ(detail->timeLabel->text(), "时间：2024-05-06 18:20:11");
    }

    // Without an address the ending stays plain text.
    DetailParentViewController* plain = received("14", "数学练习第5页。请登录Qorvi手机客户端查看");
    EXPECT_EQ(plain->bigContentLabel->text(), "数学练习第5页。,点击查看");
    EXPECT_TRUE(plain->bigContentLabel->links().isEmpty());

    DetailParentViewController* detail =
        received("6", "期中考试成绩已出🎉，请登录Qorvi手机客户端查看", "http://example.invalid/grade/7");
    EXPECT_EQ(detail->bigContentLabel->text(), "期中考试成绩已出🎉，,点击查看");
    ASSERT_EQ(detail->bigContentLabel->links().size(), 1);
    const plat::TextView::Link link = detail->bigContentLabel->links().first();
    // The range counts UTF-16 units: 8 characters, 2 for the emoji and 2 commas come first, so the
    // link starts at 12. A range counted in visible characters would be off by one.
    EXPECT_EQ(detail->bigContentLabel->text().mid(link.range.location, link.range.length), "点击查看");
    EXPECT_TRUE(savePicture("familyschool_detail_received"));

    // A tap on the link opens the page titled by the kind, over the detail.
    EXPECT_FALSE(detail->bigContentLabel->tapCharacterAt(2));
    ASSERT_TRUE(detail->bigContentLabel->tapCharacterAt(link.range.location + 1));
    auto* page = qobject_cast<newWebViewController*>(detail->presentedViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->webUrl, "http://example.invalid/grade/7");
    EXPECT_EQ(page->subTitle, "成绩");
    EXPECT_EQ(page->modalTransitionStyle(), plat::ViewController::ModalTransitionStyle::CrossDissolve);
}

TEST_F(DetailTest, AChatMessageOpensByItsTypeNumber)
{
    const QList<QPair<int, QString>> cases{{2, "7"}, {3, "5"}, {4, "6"}, {10, "14"}, {1, ""}};
    for (const auto& [number, type] : cases) {
        // This screen is never shown, so the test keeps it in a unique_ptr and deletes it at the
        // end of each pass.
        std::unique_ptr<DetailParentViewController> detail(DetailParentViewController::initWithInfo(
            {{"msg_type", number}, {"sendtime", "2024-05-06"}, {"content", "x"}, {"senderName", "王老师"}}));
        EXPECT_EQ(detail->msgType, type);
        EXPECT_EQ(detail->commandType, "receive_box");
        EXPECT_EQ(detail->sendName, "王老师");
        EXPECT_EQ(detail->timestamp, "2024-05-06");
    }
}

TEST_F(DetailTest, ASentMessageListsEveryRecipientAsSent)
{
    server.onCommand("send_box_report", StandInReply::json(R"({"list":[
        {"receiver":"李明家长","status":"0"},{"receiver":"张🌸🌸家长","status":"2"},
        {"receiver":"欧阳诸葛长名字家长测试一个非常非常长的名字看看会怎样","status":"1"}]})"));
    // commandType is left unset, which makes this a sent message.
    auto* detail = new DetailParentViewController();
    detail->msgid = "981";
    detail->timestamp = "2024-05-06 18:20:11";
    detail->content = "明天上午九点在操场集合，请穿校服🏫。带好水杯和帽子，注意防晒。";
    show(detail);
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail->nameTableView != nullptr; }));
    const auto request = server.requestsOf("send_box_report").first();
    EXPECT_EQ(request.field("msg_id"), "981");
    EXPECT_EQ(request.field("timestamp"), "2024-05-06 18:20:11");
    // Rows are 50 high, so three recipients need 150 and the list is no taller than its content.
    EXPECT_EQ(detail->nameTableView->height(), 3 * 50);
    ASSERT_TRUE(testsupport::waitForIdle());
    QStringList rows;
    for (int i = 0; i < 3; ++i) {
        auto* cell = qobject_cast<DetailParentTableViewCell*>(
            detail->nameTableView->cellForRowAtIndexPath(plat::IndexPath::forRow(i, 0)));
        ASSERT_NE(cell, nullptr);
        rows << cell->timeLable->text() + " " + cell->sendLable->text();
        // The third name is far too long for its row; it has to end before the status text begins.
        EXPECT_LE(cell->timeLable->frame().right(), cell->sendLable->frame().left());
    }
    EXPECT_EQ(rows.first(), "李明家长 发送成功");
    EXPECT_EQ(rows.at(1), "张🌸🌸家长 发送成功");
    EXPECT_EQ(detail->kindLabel, nullptr);
    EXPECT_TRUE(savePicture("familyschool_detail_sent"));
}

TEST_F(DetailTest, MoreRecipientsThanFitMakeTheListReachTheBottom)
{
    QByteArray list = R"({"list":[)";
    // The comma goes in front of every entry but the first, which keeps the JSON valid.
    for (int i = 0; i < 9; ++i)
        list += QByteArray(i ? "," : "") + R"({"receiver":"家长)" + QByteArray::number(i) + R"("})";
    list += "]}";
    server.onCommand("send_box_report", StandInReply::json(list));
    auto* detail = new DetailParentViewController();
    detail->content = "短";
    show(detail);
    ASSERT_TRUE(testsupport::waitUntil([&] { return detail->nameTableView != nullptr; }));
    // Nine rows of 50 would take 450. The list stops at the lower edge of the screen instead;
    // bottom() is the last row of pixels inside the frame, hence the + 1.
    EXPECT_EQ(detail->nameTableView->frame().bottom() + 1, detail->view()->height());
}

TEST_F(DetailTest, WithTheServiceStoppedASentMessageSaysSoWhereItsRecipientsWouldBe)
{
    server.stop();
    auto* detail = new DetailParentViewController();
    detail->msgid = "981";
    detail->timestamp = "2024-05-06 18:20:11";
    detail->content = "明天上午九点在操场集合，请穿校服🏫。带好水杯和帽子，注意防晒。";
    show(detail);
    // The table is created even though the request failed, because it is the place where the
    // notice appears. The message text stays readable above it, and no alert is raised.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return detail->nameTableView && LoadFailureNotice::textIn(detail->nameTableView) == "网络连接失败，请稍后重试";
    }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return shortMessages(detail->view()).isEmpty(); }));
    EXPECT_EQ(detail->bigContentLabel->text(), detail->content);
    EXPECT_EQ(detail->nameTableView->numberOfRowsInSection(0), 0);
    EXPECT_EQ(takeAlert(), "<none>");
    EXPECT_TRUE(savePicture("familyschool_detail_sent_offline"));
}

namespace {
// Counts the callbacks, so a test can tell one report for each press from a single report for
// both.
struct Touches : labelInHomeworkCellDelegate {
    int count = 0;
    void labelInHomeworkCellTouchedCallback() override { ++count; }
};
} // namespace

TEST_F(DetailTest, TheMessageLabelConvertsKnownEmojiCodesAndReportsEachTouch)
{
    // The table belongs to a shared instance and has to be set before analyze looks codes up in
    // it. A code in the table is converted wherever it occurs, and text that is not in it stays as
    // written.
    InputContentInChatViewManger::sharedInstance().setGlobal_TopicEmoji(
        EmojiTable(EmojiTable::Entries{{"[#谢谢]", "[17]"}}));
    labelInHomeworkCell label(QRect(0, 0, 200, 40));
    EXPECT_EQ(label.analyze("王老师:[#谢谢]大家(#未知)[#谢谢]", true), "王老师:[17]大家(#未知)[17]");
    EXPECT_TRUE(label.bShowName());
    // analyze returns the converted text and also puts it on the label.
    EXPECT_EQ(label.text(), "王老师:[17]大家(#未知)[17]");

    Touches touches;
    label.m_delegate = &touches;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 30), QPointF(150, 30), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the count can be checked without waiting.
    QCoreApplication::sendEvent(&label, &press);
    QCoreApplication::sendEvent(&label, &press);
    EXPECT_EQ(touches.count, 2);
}

TEST_F(DetailTest, TheMessagePageLoadsItsAddressUnderItsTitle)
{
    // The page answers a POST only.
    server.on("POST", "/page/7", StandInReply::text("<html><title>作业</title><body>第5页</body></html>", "text/html"));
    auto* page = new DetailParentWebViewController();
    // The server's base address already ends in a slash, so this matches the route /page/7.
    page->urlStr = server.baseUrl() + "page/7";
    show(page);
    // The screen has a title of its own, different from the one in the page's HTML.
    EXPECT_EQ(page->title(), "信息详情");
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::pageText(page->webView).contains("第5页"); }));
}
