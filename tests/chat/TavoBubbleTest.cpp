/*
 * Checks the size, placement and look of the web-socket chat's message bubbles without opening a
 * chat screen. Sizes are first asked of static functions that take a message or a text and need no
 * view. Single bubble views are then laid out and their frames compared with those sizes, and last
 * a column of whole cells is drawn to a picture. Text is measured in a font held by the bubble
 * class, so the fixture sets it before each test. A view needs layoutIfNeeded() before its frames
 * are read.
 */
#include "tests/chat/SocketChatSupport.h"

#include "chat/socketchat/TavoMessageBubbleView.h"
#include "chat/socketchat/TavoMessageInputView.h"
#include "chat/socketchat/TavoMessageTableViewCell.h"

#include "platform/ui/Font.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using namespace socketchat;

class TavoBubbleTest : public SocketChatTest {
protected:
    void SetUp() override
    {
        // The base loads the emoji tables first. The font belongs to the class and not to one
        // bubble, so setting it here keeps a test's measurements from depending on what ran before
        // it.
        SocketChatTest::SetUp();
        TavoMessageBubbleView::setClassFont(plat::Font::systemFont(16));
    }
};

TEST_F(TavoBubbleTest, SizesByMediaType)
{
    struct Case {
        const char* name;
        TavoMessagePtr message;
        QSize size;
    };
    // A picture's own shape does not count: 600 by 100 still gives 120 by 120. Voice widths fit a
    // line from 100 at one second to 220 at sixty, cut to whole pixels: thirty seconds is 100 + 29
    // * 120 / 59 = 158.98, so 158. A missing length, one under a second and one that is no number
    // all get the smallest width.
    const QList<Case> cases{
        {"photo", TavoMessage::initWithPhoto(photo(600, 100), {}, {}, "a", kWhen), QSize(120, 120)},
        {"video", TavoMessage::initWithVideoConverPhoto(photo(), "/v.mp4", {}, "a", kWhen), QSize(120, 120)},
        {"voice without length", TavoMessage::initWithVoicePath({}, {}, {}, "a", kWhen), QSize(100, 36)},
        {"half a second", TavoMessage::initWithVoicePath({}, {}, "0.5", "a", kWhen), QSize(100, 36)},
        {"one second", TavoMessage::initWithVoicePath({}, {}, "1", "a", kWhen), QSize(100, 36)},
        {"thirty seconds", TavoMessage::initWithVoicePath({}, {}, "30.0", "a", kWhen), QSize(158, 36)},
        {"a minute", TavoMessage::initWithVoicePath({}, {}, "60", "a", kWhen), QSize(220, 36)},
        {"not a number", TavoMessage::initWithVoicePath({}, {}, "abc", "a", kWhen), QSize(100, 36)},
        {"emotion", TavoMessage::initWithEmotionPath("/e.gif", "a", kWhen), QSize(100, 100)},
        {"location", TavoMessage::initWithLocalPositionPhoto(photo(), "北京", std::nullopt, "a", kWhen),
         QSize(119, 119)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TavoMessageBubbleView::getBubbleFrameWithMessage(*c.message), c.size) << c.name;
    EXPECT_EQ(TavoMessageInputView::textViewLineHeight(), 36.0);

    // The cell: the time's row, then the taller of head picture and bubble.
    const TavoMessagePtr voice = TavoMessage::initWithVoicePath({}, {}, "3", "a", kWhen);
    // The 36 of the voice bubble plus 10 around it.
    EXPECT_EQ(TavoMessageBubbleView::calculateCellHeightWithMessage(*voice), 46);
    // Here the bubble's 46 is the taller part. The flag says whether the time is shown: the space
    // above is 46 with it and 21 without, so the time's row costs 25.
    EXPECT_EQ(TavoMessageTableViewCell::calculateCellHeightWithMessage(*voice, true), 46 + 46);
    EXPECT_EQ(TavoMessageTableViewCell::calculateCellHeightWithMessage(*voice, false), 21 + 46);
}

TEST_F(TavoBubbleTest, TextBubblesCountTextCodesAsTwoCharactersAndWrap)
{
    struct Case {
        QString text;
        QString measured;
    };
    // A code runs from "(#" to ")" and is replaced by "@@" whatever its name, known or not. Text
    // between codes stays, so two codes in one text give two pairs.
    const QList<Case> cases{
        {"(#微笑)", "@@"},
        {"(#a)", "@@"}, // longer than three characters: a code
        {"(#)", "(#)"}, // three characters: measured as written
        {"好(#微笑)呀(#大哭)", "好@@呀@@"},
        {"[#微笑] [57]", "[#微笑] [57]"}, // bracket forms as written
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TavoMessageBubbleView::measureTextForText(c.text), c.measured) << c.text.toStdString();
    // The size is worked out from the replaced text, so a code takes the room of two characters
    // however long its name is.
    EXPECT_EQ(TavoMessageBubbleView::neededSizeForText("(#微笑)"), TavoMessageBubbleView::neededSizeForText("@@"));

    // A short text: one line, its width plus 34; a long one wraps at 0.55 of
    // the screen (176) and grows in height.
    const QSize shortText = TavoMessageBubbleView::neededSizeForText("好的");
    EXPECT_EQ(shortText.width(), TavoMessageBubbleView::neededWidthForText("好的") + 34);
    const QSize longText = TavoMessageBubbleView::neededSizeForText(
        "明天上午九点在学校操场集合，请家长提醒孩子带好水杯和帽子，谢谢配合！");
    // 176 is 0.55 of a 320 wide screen, and 34 is the same side room the short text gets. The
    // lower bound that follows makes sure the wrapped lines really use the width instead of
    // breaking early.
    EXPECT_LE(longText.width(), 176 + 34);
    EXPECT_GT(longText.width(), 150 + 34);
    // More than one line is required. The 10 is slack, so that two lines need not be a full two
    // one-line bubbles high.
    EXPECT_GT(longText.height(), 2 * shortText.height() - 10);
    // Lines written apart are measured by their widest.
    EXPECT_EQ(TavoMessageBubbleView::neededWidthForTextbyline("ab\nabcdef"),
              TavoMessageBubbleView::neededWidthForText("abcdef"));
}

TEST_F(TavoBubbleTest, BubblesSitOnTheirSideWithTheTextInset)
{
    struct Case {
        const char* name;
        qint64 side;
        int bubbleX;
        int textInset;
    };
    // A bubbleX of -1 is no position. It marks the sent bubble, which is checked by its right edge
    // because its x depends on the width of the text. The text sits 24 in from the left of a
    // received bubble and 10 in from the left of a sent one.
    for (const Case& c : QList<Case>{{"received", TavoBubbleMessageTypeReceiving, 0, 24},
                                     {"sent", TavoBubbleMessageTypeSending, -1, 10}}) {
        TavoMessagePtr message = TavoMessage::initWithText("今天作业是什么？", "王老师", kWhen);
        message->setBubbleMessageType(c.side);
        TavoMessageBubbleView view(QRect(0, 0, 270, 80), message);
        view.layoutIfNeeded();
        // QRect::right() is x + width - 1, the last column inside, so the checks on this frame add
        // 1 to get the true edge.
        const QRect bubble = view.bubbleFrame();
        if (c.bubbleX >= 0)
            EXPECT_EQ(bubble.x(), c.bubbleX) << c.name;
        else
            EXPECT_EQ(bubble.right() + 1, view.width()) << c.name;
        EXPECT_EQ(bubble.y(), 8);
        // The frame is the measured text plus the same 10 that the cell height counts.
        EXPECT_EQ(bubble.height(), TavoMessageBubbleView::neededSizeForText(message->text()).height() + 10);
        EXPECT_EQ(view.displayTextView()->frame().x() - bubble.x(), c.textInset) << c.name;
        EXPECT_EQ(view.bubbleImageView()->frame(), bubble);
        // One view holds the parts for several kinds, and only those of the message's kind may
        // show. A text must leave the photo and the voice length hidden.
        EXPECT_FALSE(plat::isViewHidden(view.displayTextView()));
        EXPECT_TRUE(plat::isViewHidden(view.bubblePhotoImageView()));
        EXPECT_TRUE(plat::isViewHidden(view.voiceDurationLabel()));
    }

    // A voice bubble: waves inside, the length outside on the far side.
    TavoMessagePtr voice = received(TavoMessage::initWithVoicePath({}, "12.0,http://h/a.spx", "12.0", "王", kWhen));
    TavoMessageBubbleView view(QRect(0, 0, 270, 60), voice);
    view.layoutIfNeeded();
    ASSERT_TRUE(view.animationVoiceImageView());
    EXPECT_EQ(view.animationVoiceImageView()->frame().x(), view.bubbleFrame().x() + 20);
    // The label starts on the first column past the bubble, which for a received message is its
    // right side.
    EXPECT_EQ(view.voiceDurationLabel()->frame().x(), view.bubbleFrame().right() + 1);
    EXPECT_FALSE(plat::isViewHidden(view.voiceDurationLabel()));
    EXPECT_TRUE(plat::isViewHidden(view.displayTextView()));

    // A location: the map in the photo view, the address over it.
    TavoMessageBubbleView place(QRect(0, 0, 270, 140), TavoMessage::initWithLocalPositionPhoto(
                                                           photo(), "海淀区中关村大街", std::nullopt, "我", kWhen));
    place.layoutIfNeeded();
    EXPECT_FALSE(plat::isViewHidden(place.geolocationsLabel()));
    // Locations and videos share the photo view, so the play mark must not show on a map.
    EXPECT_TRUE(plat::isViewHidden(place.videoPlayImageView()));
    EXPECT_EQ(place.geolocationsLabel()->text(), "海淀区中关村大街");
    // The measured size is 119 by 119, and the frame adds 10 to the height as it does for text.
    EXPECT_EQ(place.bubblePhotoImageView()->frame().size(), QSize(119, 129));
}

// A picture of a column of cells, one of each kind, on both sides.
TEST_F(TavoBubbleTest, PictureOfEveryBubbleKind)
{
    const QString clip = "60.0,http://h/a.spx";
    // The flag beside each message says whether its cell shows the time, here only the first.
    QList<std::pair<TavoMessagePtr, bool>> rows{
        {received(TavoMessage::initWithText("王老师：明天春游，请带好水和帽子 😀 [#微笑][#大笑]", "王老师", kWhen)),
         true},
        {TavoMessage::initWithText("好的，谢谢老师！[001]", "", kWhen), false},
        {received(TavoMessage::initWithPhoto(photo(), {}, {}, "王老师", kWhen)), false},
        {TavoMessage::initWithVideoConverPhoto(photo(200, 120), "/v.mp4", {}, "", kWhen), false},
        {received(TavoMessage::initWithVoicePath({}, clip, "60.0", "王老师", kWhen)), false},
        {TavoMessage::initWithVoicePath({}, "3.0,http://h/b.spx", "3.0", "", kWhen), false},
        {TavoMessage::initWithLocalPositionPhoto(photo(), "北京市海淀区中关村大街27号一个很长很长的地址", std::nullopt,
                                                 "", kWhen),
         false},
        {received(TavoMessage::initWithEmotionPath(homePath() + "/wave.png", "王老师", kWhen)), false},
    };
    // The emotion message holds only a path, so its file is written before any cell is built.
    photo(90, 90).save(homePath() + "/wave.png");
    // The height is a placeholder until the cells have been added up in y. The column becomes the
    // cells' parent and deletes them with itself.
    plat::View column(QRect(0, 0, 320, 10));
    column.setBackgroundColor(QColor(0xeb, 0xeb, 0xeb));
    int y = 0;
    for (auto& [message, timestamp] : rows) {
        message->setAvator(photo(40, 40));
        auto* cell = new TavoMessageTableViewCell(message, timestamp, "cell");
        // The height must be asked with the same flag the cell was made with, or the cells would
        // overlap or leave gaps.
        const int height = TavoMessageTableViewCell::calculateCellHeightWithMessage(*message, timestamp);
        cell->setParent(&column);
        cell->setGeometry(0, y, 320, height);
        cell->setBackgroundColor(Qt::transparent);
        y += height;
    }
    column.resize(320, y);
    // The column is never shown, so layout is asked for by hand. findChildren goes down through
    // all levels and reaches the bubbles inside the cells too.
    for (QWidget* child : column.findChildren<plat::View*>())
        if (auto* view = qobject_cast<plat::View*>(child))
            view->layoutIfNeeded();
    const QImage picture = plat::snapshot(&column, 2);
    ASSERT_TRUE(picture.save(screenshotFolder() + "/socketchat_bubbles.png"));
    // The picture is drawn at twice the size, hence twice the summed height. The look itself is
    // left to whoever opens the saved file.
    EXPECT_EQ(picture.height(), y * 2);
}
