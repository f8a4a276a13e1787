/*
 * Drives the emoji keyboard through a window: the catalogue of faces, the pages, typing, deleting
 * and the picture drawn at twice the scale. The fixture sets up a text view and a board side by
 * side but does not attach one to the other, so a test that types must attach its inputs before it
 * taps a key. A tap changes the attached inputs and then shows up in the listener's log, which is
 * compared as a whole. The catalogue and the user defaults are shared objects, not part of the
 * fixture.
 */
#include "tests/emoji/EmojiTestSupport.h"

#include "emoji/EmojiManager.h"
#include "emoji/EmotionAttachmentCell.h"
#include "emoji/FaceBoard.h"
#include "emoji/FaceButton.h"
#include "emoji/GrayPageControl.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/WindowClicks.h"

#include <QFile>
#include <QFontMetrics>
#include <QSet>

#include <memory>

namespace {

// Logs each delegate call with the text as it stood at that moment, so that comparing the whole
// list checks order, number and content at once.
class BoardListener : public FaceBoardDelegate {
public:
    QStringList calls;
    void textViewDidChange(plat::TextView* view) override { calls << "changed " + view->text(); }
    void didSelectedEmonji(FaceBoard*, const QString& text) override { calls << "selected " + text; }
    void faceBoardDidTapBackSpace(FaceBoard*) override { calls << "backspace"; }
    // The view is null when only a text field is attached; the delete test expects that case at
    // its end.
    void didChangeTextViewText(FaceBoard*, plat::TextView* view) override
    {
        calls << "after backspace " + (view ? view->text() : QStringLiteral("(none)"));
    }
};

class FaceBoardTest : public EmojiTest {
protected:
    void SetUp() override
    {
        EmojiTest::SetUp();
        window = std::make_unique<plat::Window>();
        input = new plat::TextView(QRect(10, 100, 300, 60), window.get());
        board = new FaceBoard(window.get());
        board->setFrame(QRect(0, 352, 320, 216));
        board->setDelegate(&listener);
        window->makeKeyAndVisible();
    }

    // Goes from a face's number, counted from 1, through its code to the text that is typed: 3
    // stands for "[003]" in the catalogue.
    QString faceText(int n) const { return EmojiManager::sharedInstance().queryEmotionText(EmojiManager::faceCode(n)); }

    // Declared before the window because members are destroyed in reverse order: the listener the
    // board points to is still there while the window goes.
    BoardListener listener;
    std::unique_ptr<plat::Window> window;
    plat::TextView* input = nullptr;
    FaceBoard* board = nullptr;
};

} // namespace

TEST_F(FaceBoardTest, TheCatalogueHoldsEightyFiveFacesWithTextAndPicture)
{
    EmojiManager& faces = EmojiManager::sharedInstance();
    ASSERT_EQ(faces.emojiTable().size(), 85);
    // Three digits in every code make text order and number order agree, so the first and last key
    // bound the whole range.
    EXPECT_EQ(faces.emojiTable().keys().first(), QStringLiteral("[001]"));
    EXPECT_EQ(faces.emojiTable().keys().last(), QStringLiteral("[085]"));
    const QStringList texts = faces.emojiTable().values();
    // Equal texts would collapse in the set. Two faces sharing a text could not be told apart when
    // a text is turned back into codes.
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), 85);
    const QFontMetrics emojiFont(QFont(QStringLiteral("Noto Color Emoji")));
    // Looks up the first code point only; a text made of several is checked by its first one.
    for (const QString& text : faces.emojiTable().values())
        EXPECT_TRUE(emojiFont.inFontUcs4(text.toUcs4().first())) << text.toStdString();

    ASSERT_EQ(faces.emotions().size(), 85);
    // Faces count from 1 and the list from 0, so face 85 sits at index 84.
    for (int n : {1, 42, 85}) {
        const EmojiManager::Emotion& emotion = faces.emotions().at(n - 1);
        EXPECT_EQ(emotion.text, faceText(n));
        EXPECT_FALSE(emotion.coverPicture.isNull());
        EXPECT_TRUE(QFile::exists(emotion.picturePath)) << emotion.picturePath.toStdString();
    }
    EXPECT_TRUE(faces.queryEmotionText(QStringLiteral("[086]")).isNull());
    // The same face occurs twice and two faces touch, so the replacement has to catch repeats and
    // neighbours while leaving the plain characters alone.
    EXPECT_EQ(faces.replaceEmojiText(QStringLiteral("好") + faceText(3) + "x" + faceText(3) + faceText(85)),
              QStringLiteral("好[003]x[003][085]"));
}

TEST_F(FaceBoardTest, FourPagesOfSevenBySevenKeysPageWithTheDotsAndSwipes)
{
    EXPECT_EQ(board->size(), QSize(320, 216));
    // Four pages of 320 points lie side by side, 4 * 320 = 1280.
    EXPECT_EQ(board->faceView()->contentSize(), QSize(1280, 190));
    // A page holds 28 keys, seven across and four down, each 44 points square, starting at (6, 8).
    // Key 28 is column 6, row 3 counted from 0: x = 6 + 6 * 44 = 270, y = 8 + 3 * 44 = 140. Key 85
    // follows three full pages (84 keys), so x = 3 * 320 + 6 = 966.
    EXPECT_EQ(board->faceKey(1)->frame(), QRect(6, 8, 44, 44));
    EXPECT_EQ(board->faceKey(29)->frame(), QRect(326, 8, 44, 44)); // the first of the second page
    EXPECT_EQ(board->faceKey(28)->frame(), QRect(270, 140, 44, 44));
    EXPECT_EQ(board->faceKey(85)->frame(), QRect(966, 8, 44, 44)); // alone on the fourth
    EXPECT_EQ(board->faceKey(85)->buttonIndex, 85);
    EXPECT_FALSE(board->faceKey(85)->currentImage().isNull());
    EXPECT_EQ(board->deleteButton()->frame(), QRect(272, 182, 38, 28));
    EXPECT_EQ(board->deleteButton()->currentTitle(), QStringLiteral("删除"));
    EXPECT_EQ(plat::UserDefaults::standard().objectForKey("FaceMap").toMap().size(), 85);

    GrayPageControl* dots = board->pageControl();
    EXPECT_EQ(dots->numberOfPages(), 4);
    EXPECT_EQ(dots->currentPage(), 0);

    // A swipe to the left settles on the second page and moves the dot.
    ASSERT_TRUE(board->faceView()->drag(QPoint(-200, 0)));
    // 200 points are more than half of the 320 point page, so the drag settles one page on.
    EXPECT_EQ(board->faceView()->contentOffset(), QPoint(320, 0));
    EXPECT_EQ(dots->currentPage(), 1);
    // A swipe that ends just short of the third page is still on the second.
    board->faceView()->setContentOffset(QPoint(639, 0));
    // Setting the offset is no gesture, so the end of the scrolling is reported by hand. Rounding
    // 639 / 320 to the nearest page would give 2 and fail here.
    board->scrollViewDidEndDecelerating(board->faceView());
    EXPECT_EQ(dots->currentPage(), 1);
    // Tapping the right of the dots goes on a page, and the faces follow.
    ASSERT_TRUE(dots->tapSide(true));
    EXPECT_EQ(dots->currentPage(), 2);
    EXPECT_EQ(board->faceView()->contentOffset(), QPoint(640, 0));
    ASSERT_TRUE(dots->tapSide(true));
    EXPECT_EQ(board->faceView()->contentOffset(), QPoint(960, 0));
    EXPECT_TRUE(board->faceKey(85)->tap());
}

TEST_F(FaceBoardTest, ADragThatBeginsOnAFacePagesTheBoardAndTypesNothing)
{
    input->becomeFirstResponder();
    board->setInputTextView(input);
    plat::ScrollView* faces = board->faceView();
    struct Case {
        const char* what;
        int fromKey;
        QPoint by;
        int steps;
        int msPerStep;
        // The page expected once the drag has settled, counted from 0.
        int page;
    };
    // The order matters, as each case starts where the one before it ended: the first leaves the
    // board on page 1, which holds key 31 (keys 29 to 56), and the second returns to page 0, which
    // holds key 12. The flick covers only 60 points, far less than half a page, so its speed must
    // carry it; 100 points in a full second must spring back.
    const Case cases[] = {
        {"slowly to the left, past half a page", 10, {-200, 0}, 20, 50, 1},
        {"a quick flick back", 31, {60, 0}, 3, -1, 0},
        {"slowly, short of half a page", 12, {-100, 0}, 10, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaceButton* key = board->faceKey(c.fromKey);
        ASSERT_TRUE(testsupport::dragThroughWindow(key, key->rect().center(), c.by, c.steps, c.msPerStep));
        EXPECT_EQ(faces->contentOffset(), QPoint(c.page * 320, 0));
        EXPECT_EQ(board->pageControl()->currentPage(), c.page);
        // The press has to be given up once the drag turns into paging, or the key would stay lit
        // and type its face on release.
        EXPECT_FALSE(key->isHighlighted());
        EXPECT_EQ(input->text(), QString());
        EXPECT_TRUE(listener.calls.isEmpty()) << listener.calls.join(", ").toStdString();
    }
    // A press that stays put types its face.
    FaceButton* key = board->faceKey(3);
    ASSERT_TRUE(testsupport::dragThroughWindow(key, key->rect().center(), QPoint(4, 4), 2, 50));
    EXPECT_EQ(input->text(), faceText(3));
}

TEST_F(FaceBoardTest, AFaceGoesToEveryAttachedInput)
{
    auto* field = new plat::TextField(QRect(10, 20, 300, 30), window.get());
    auto* editor = new plat::TextView(QRect(10, 170, 300, 60), window.get());
    field->setText(QStringLiteral("ab"));
    input->setText(QStringLiteral("家校"));
    // A cursor in the middle makes appending and inserting give different texts.
    input->setSelectedRange(plat::Range{1, 0});
    editor->setText(QStringLiteral("xy"));
    editor->setSelectedRange(plat::Range{1, 0});
    board->setInputTextField(field);
    board->setInputTextView(input);
    // The same view is attached in two roles, yet the face must arrive once and be reported once.
    board->setInlineTextView(input);
    board->setAttachmentTextView(editor);

    ASSERT_TRUE(board->faceKey(15)->tap());
    const QString face = faceText(15);
    // Appended at the end, even with the cursor in the middle.
    EXPECT_EQ(field->text(), "ab" + face);
    EXPECT_EQ(input->text(), "家校" + face);
    EXPECT_EQ(listener.calls, (QStringList{"selected " + face, "changed 家校" + face}));
    // The attachment editor gets the face's picture at its cursor.
    EXPECT_EQ(editor->text(), QStringLiteral("x\uFFFCy"));
    auto cell = std::dynamic_pointer_cast<EmotionAttachmentCell>(editor->attachmentAt(1));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->fileWrapperObject().fileName, QStringLiteral("[015]"));
    EXPECT_EQ(cell->range(), (plat::Range{1, 1}));
    EXPECT_EQ(cell->attachmentSize(), QSizeF(plat::Image::pointSize(plat::Image::named("[015]"))));
    EXPECT_EQ(cell->cellBaselineOffset(), QPointF(0, 0));
    // Drawing comes first, as the cell's rectangle is compared as it stands after the editor has
    // been laid out and drawn.
    plat::snapshot(editor);
    EXPECT_EQ(cell->cellRect().size(), cell->attachmentSize());
    // A cell without a picture takes no room.
    EmotionAttachmentCell empty(FileWrapperObject{"[999]", ""});
    EXPECT_EQ(empty.attachmentSize(), QSizeF(0, 0));
}

// The delete key takes one whole code, or one whole character: never a
// half of an emoji, never typed text beyond the last code.
TEST_F(FaceBoardTest, TheDeleteKeyTakesAWholeCodeOrOneWholeCharacter)
{
    board->setInputTextView(input);
    // The flag selects the form of a code. When it is empty, a closing "]" takes everything back
    // to its "[", so "ab[001]" leaves "ab"; with "IM" only the form in round brackets goes as a
    // whole, and "我[001]" loses just its "]".
    const struct {
        QString text;
        QString flag;
        QString left;
    } cases[] = {
        {QStringLiteral("ab😀"), "", QStringLiteral("ab")},
        {QStringLiteral("好👍🏽"), "", QStringLiteral("好")}, // an emoji with its skin tone
        {QStringLiteral("ab[001]"), "", QStringLiteral("ab")},
        {QStringLiteral("谢[#谢谢]"), "", QStringLiteral("谢")},
        {QStringLiteral("a[b] c]"), "", QStringLiteral("a[b] c")}, // the last "[" belongs to another token
        {QStringLiteral("x]"), "", QStringLiteral("x")},
        {QStringLiteral("我(#微笑)"), "IM", QStringLiteral("我")},
        {QStringLiteral("我[001]"), "IM", QStringLiteral("我[001")},
        {QStringLiteral("好"), "", QString()},
        {QString(), "", QString()},
    };
    for (const auto& c : cases) {
        plat::UserDefaults::standard().setObject(c.flag, QStringLiteral("emotion_flag"));
        input->setText(c.text);
        // Cleared after the text is set, so that the log holds only what the tap causes.
        listener.calls.clear();
        ASSERT_TRUE(board->deleteButton()->tap());
        EXPECT_EQ(input->text(), c.left) << c.text.toStdString();
        // Both calls come even when there was nothing to delete.
        EXPECT_EQ(listener.calls, (QStringList{"backspace", "after backspace " + c.left})) << c.text.toStdString();
    }

    // Without an attached text view the field is the one shortened.
    auto* field = new plat::TextField(QRect(10, 20, 300, 30), window.get());
    field->setText(QStringLiteral("ab😀"));
    board->setInputTextView(nullptr);
    board->setInputTextField(field);
    listener.calls.clear();
    ASSERT_TRUE(board->deleteButton()->tap());
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(listener.calls, (QStringList{"backspace", "after backspace (none)"}));
}

TEST_F(FaceBoardTest, PictureOfTheFaceKeyboardIsSharpAtTwiceTheScale)
{
    const QImage first = plat::snapshot(board, 2);
    ASSERT_EQ(first.size(), QSize(640, 432));
    ASSERT_TRUE(first.save(screenshotFolder() + "/face_board.png"));
    // One drag moves one page however long it is, so reaching page 3 takes three.
    ASSERT_TRUE(board->faceView()->drag(QPoint(-200, 0)));
    ASSERT_TRUE(board->faceView()->drag(QPoint(-200, 0)));
    ASSERT_TRUE(board->faceView()->drag(QPoint(-200, 0)));
    ASSERT_EQ(board->pageControl()->currentPage(), 3);
    const QImage last = plat::snapshot(board, 2);
    ASSERT_TRUE(last.save(screenshotFolder() + "/face_board_last_page.png"));

    // The current page's dot is the dark one.
    auto grey = [](const QImage& image, QPoint points) { return qGray(image.pixel(points * 2)); };
    GrayPageControl* dots = board->pageControl();
    const int spacing = 8;
    const int dot = plat::Image::pointSize(dots->activeImage()).width();
    // The centre of the first dot: the row of four dots and three gaps is centred in a 100 point
    // wide control that starts at x = 110. With a dot of 6 points the row is 48 wide, so the
    // centre is 110 + 26 + 3 = 139.
    const int left = 110 + (100 - (4 * dot + 3 * spacing)) / 2 + dot / 2;
    const int y = 190 + 10;
    // A lower grey is darker. Comparing the first and fourth dot in both pictures shows that the
    // dark dot moved; the margin of 40 levels keeps smoothed edges from deciding.
    EXPECT_LT(grey(first, QPoint(left, y)), grey(first, QPoint(left + (dot + spacing) * 3, y)) - 40);
    EXPECT_LT(grey(last, QPoint(left + (dot + spacing) * 3, y)), grey(last, QPoint(left, y)) - 40);
}
