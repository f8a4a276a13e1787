/*
 * Checks a comment row from two sides: how its frame grows with title, text and thumbnail, and how
 * a tap on its report button becomes a request and then an answer to its delegate. The delegate
 * supplies the text to send, the loopback server answers the "feedback" command from a script, and
 * the result returns through OnReportRet. Reports plays that delegate and keeps the outcomes in
 * order of arrival, so a test can wait on their number.
 */
#include "AlbumsTest.h"

#include "albums/terminal/FamilySchoolCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using testsupport::StandInReply;

namespace {

class Reports : public FamilySchoolCellDelegate {
public:
    QString OnCommentId(int commentId) override { return QString("photoComment:%1").arg(commentId); }
    void OnReportRet(bool accepted) override { outcomes << accepted; }
    QList<bool> outcomes;
};

class FamilySchoolCellTest : public AlbumsTest {};

TEST_F(FamilySchoolCellTest, TheRowTakesTheHeightOfItsContent)
{
    auto* row = new FamilySchoolCell(QRect(0, 0, 320, 44), window.get());
    row->setTitleText("李明家长");
    EXPECT_EQ(row->height(), 35);
    EXPECT_EQ(row->bottomLine()->frame(), QRect(0, 35, 320, 1));
    row->setThumbnailImage(QPixmap());
    EXPECT_EQ(row->thumbnailView(), nullptr);
    EXPECT_EQ(row->height(), 35);

    row->setTimeText("2024-05-02 10:01:33 一个很长的时间说明");
    // QRect::right() is x + width - 1, so adding 1 gives the real edge: 310, ten short of the
    // row's 320 even for an overlong time text.
    EXPECT_EQ(row->timeLabel()->frame().right() + 1, 310);
    row->setContentText(QString(120, QChar(u'好')));
    EXPECT_GT(row->contentLabel()->height(), 40) << "a long comment wraps";
    EXPECT_LE(row->contentLabel()->width(), 280);
    // 20 and 15 are the fixed parts, the same 35 as for a row without content; a label 60 high
    // gives 95, and 155 once the thumbnail adds its 60.
    EXPECT_EQ(row->height(), 20 + row->contentLabel()->height() + 15);
    EXPECT_EQ(row->reportButton()->frame(), QRect(282, row->contentLabel()->frame().bottom() + 1 - 15, 30, 20));

    QPixmap thumbnail(60, 60);
    thumbnail.fill(Qt::green);
    row->setThumbnailImage(thumbnail);
    ASSERT_NE(row->thumbnailView(), nullptr);
    EXPECT_EQ(row->height(), 20 + row->contentLabel()->height() + 60 + 15);
    // As a list shows it: on a white cell, with its report button.
    Reports reports;
    row->setDelegate(&reports);
    row->setBackgroundColor(Qt::white);
    window->makeKeyAndVisible();
    EXPECT_TRUE(savePicture("albums_comment_row"));
}

TEST_F(FamilySchoolCellTest, AReportGoesOutWithTheDelegatesTextAndItsOutcomeComesBack)
{
    server.onCommand("feedback", {StandInReply::json(R"({"result":1})"), StandInReply::json(R"({"result":0})")});
    window->makeKeyAndVisible();
    auto* row = new FamilySchoolCell(QRect(0, 0, 320, 44), window.get());
    row->setTitleText("张雨家长");
    row->setContentText("不合适的评论");
    // Without a delegate there is nothing to report with: no button.
    EXPECT_TRUE(row->reportButton()->isHidden());
    // Calls the handler directly, past the hidden button; the count of 1 after the later tap shows
    // that nothing was sent here.
    row->reportBtnClicked();

    Reports reports;
    row->setDelegate(&reports);
    row->setTag(88);
    ASSERT_TRUE(row->reportButton()->tap());
    ASSERT_TRUE(waitForCommand("feedback"));
    EXPECT_EQ(server.requestsOf("feedback").size(), 1);
    const testsupport::StandInRequest sent = server.requestsOf("feedback").first();
    EXPECT_EQ(sent.field("content"), "photoComment:88");
    EXPECT_EQ(sent.field("origin"), "J78H47Z9.2.9");
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.outcomes.size() == 1; }));
    ASSERT_TRUE(row->reportButton()->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return reports.outcomes.size() == 2; }));
    EXPECT_EQ(reports.outcomes, (QList<bool>{true, false}));
}

} // namespace
