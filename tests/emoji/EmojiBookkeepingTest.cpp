#include "tests/emoji/EmojiTestSupport.h"

#include "emoji/InputContentInChatViewManger.h"

#include "platform/ui/TextAttachment.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <memory>

using plat::Range;

namespace {

const QChar kPlaceholder(0xFFFC);

// A chat input: a text view in a window, wired to the bookkeeping the way
// the input bar wires it.
class EmojiBookkeepingTest : public EmojiTest {
protected:
    void SetUp() override
    {
        EmojiTest::SetUp();
        window = std::make_unique<plat::Window>();
        editor = new plat::TextView(QRect(10, 400, 300, 60), window.get());
        editor->setDelegate(&bar);
        window->makeKeyAndVisible();
    }

    InputContentInChatViewManger& emoji() { return InputContentInChatViewManger::sharedInstance(); }

    // The emoji of entry i of the panel, picked as the chat view picks it.
    bool pick(int i)
    {
        const EmojiTable& topic = emoji().Global_TopicEmoji();
        return emoji().insertEmoji(editor, topic.values().at(i), topic.keys().at(i), i);
    }

    QList<qint64> positions() const
    {
        QList<qint64> out;
        for (const auto& node : InputContentInChatViewManger::sharedInstance().emojiNodes())
            out << node.m_insertIndex;
        return out;
    }

    InputBarDelegate bar;
    std::unique_ptr<plat::Window> window;
    plat::TextView* editor = nullptr;
};

} // namespace

TEST_F(EmojiBookkeepingTest, ThreeEmojiAfterTextAreSentAsTheirCodesInOrder)
{
    editor->typeText(QStringLiteral("ab"));
    ASSERT_TRUE(pick(0));
    ASSERT_TRUE(pick(1));
    ASSERT_TRUE(pick(2));

    // Each shows as its picture, one placeholder character each.
    EXPECT_EQ(editor->text(), QString("ab") + kPlaceholder + kPlaceholder + kPlaceholder);
    ASSERT_NE(editor->attachmentAt(2), nullptr);
    EXPECT_EQ(editor->attachmentAt(2)->attachmentSize(), QSizeF(18, 18));
    EXPECT_FALSE(editor->attachmentAt(2)->picture().isNull());
    EXPECT_EQ(positions(), (QList<qint64>{3, 4, 5}));
    const ADTInsertEmojiCellNode first = emoji().emojiNodes().first();
    EXPECT_EQ(first.m_oriEmo, QStringLiteral("[1]"));
    EXPECT_EQ(first.m_tranEmo, QStringLiteral("[#微笑]"));
    EXPECT_EQ(first.description(),
              QStringLiteral(
                  "m_insertIndex = 3, m_selectedEmojiIndex =0, m_isDeleted = 0, m_oriEmo = [1], m_tranEmo = [#微笑]"));
    EXPECT_EQ(emoji().lengthOfEmoji(), 15);
    EXPECT_EQ(emoji().lengthOfWordChar(), 5);

    EXPECT_EQ(emoji().getFinalSendString(), QStringLiteral("ab[#微笑][#大笑][#呲牙]"));
    // The send clears the kept text; the records go with clearInputConten.
    EXPECT_EQ(emoji().lengthOfWordChar(), 0);
    EXPECT_EQ(emoji().lengthOfEmoji(), 15);
    emoji().clearInputConten();
    EXPECT_EQ(emoji().lengthOfEmoji(), 0);
    EXPECT_TRUE(emoji().emojiNodes().isEmpty());
    EXPECT_EQ(emoji().getFinalSendString(), QString(""));
}

TEST_F(EmojiBookkeepingTest, DeletionsDropTheEmojiTheyCoverAndMoveTheRestBack)
{
    editor->typeText(QStringLiteral("ab"));
    pick(0);
    pick(1);
    pick(2);
    editor->typeText(QStringLiteral("cd")); // ab☺☺☺cd

    // Backspace over the last emoji (range 4,1): only it goes.
    editor->setSelectedRange(Range{5, 0});
    editor->deleteBackward();
    EXPECT_EQ(positions(), (QList<qint64>{3, 4}));
    EXPECT_EQ(emoji().lengthOfEmoji(), 10);

    // A selection over a letter and the first emoji (1,2): it goes, the
    // second moves back by two.
    editor->setSelectedRange(Range{1, 2});
    editor->deleteBackward();
    EXPECT_EQ(editor->text(), QString("a") + kPlaceholder + "cd");
    EXPECT_EQ(positions(), (QList<qint64>{2}));
    EXPECT_EQ(emoji().emojiNodes().first().m_tranEmo, QStringLiteral("[#大笑]"));

    // A plain character before the emoji: the emoji moves back by one.
    editor->setSelectedRange(Range{1, 0});
    editor->deleteBackward();
    EXPECT_EQ(positions(), (QList<qint64>{1}));
    EXPECT_EQ(emoji().getFinalSendString(), QStringLiteral("[#大笑]cd"));
}

// Typing in front of an emoji, replacing a selection, and emoji put in
// before earlier ones all keep the codes where the pictures are.
TEST_F(EmojiBookkeepingTest, EditsBeforeAnEmojiKeepEveryCodeInPlace)
{
    editor->typeText(QStringLiteral("ab"));
    pick(0); // ab☺
    editor->setSelectedRange(Range{0, 0});
    editor->typeText(QStringLiteral("你好")); // 你好ab☺
    EXPECT_EQ(positions(), (QList<qint64>{5}));
    editor->setSelectedRange(Range{2, 0});
    pick(1); // 你好☻ab☺: inserted second, placed first
    EXPECT_EQ(positions(), (QList<qint64>{3, 6}));
    editor->setSelectedRange(Range{0, 1});
    editor->paste(QStringLiteral("您")); // a replaced selection of one by one
    EXPECT_EQ(emoji().getFinalSendString(), QStringLiteral("您好[#大笑]ab[#微笑]"));

    // Typing over a selection that holds an emoji drops that emoji.
    emoji().setCurrentWordContent(editor->text());
    editor->setSelectedRange(Range{2, 2});
    editor->typeText(QStringLiteral("x")); // 您好xb☺
    EXPECT_EQ(positions(), (QList<qint64>{5}));
    EXPECT_EQ(emoji().lengthOfEmoji(), 5);
    EXPECT_EQ(emoji().getFinalSendString(), QStringLiteral("您好xb[#微笑]"));
}

// At 300 counted (its text, each emoji as its placeholder, plus the emoji's
// codes) the input takes nothing more but deletions, whichever way text comes
// in; a paste below it goes in whole. The kept copy always equals the editor.
TEST_F(EmojiBookkeepingTest, TheLimitHoldsForTypedPastedAndInsertedText)
{
    // 290 typed characters and one emoji with a five-unit code.
    editor->typeText(QString(290, QChar('x')));
    ASSERT_TRUE(pick(0));
    EXPECT_EQ(emoji().lengthOfWordChar(), 291);
    EXPECT_EQ(emoji().lengthOfEmoji(), 5);
    EXPECT_EQ(emoji().length(), 296);

    // A second emoji would make 302: refused, nothing changes.
    EXPECT_FALSE(emoji().canInsertEmoji(QStringLiteral("[#大笑]")));
    EXPECT_FALSE(pick(1));
    EXPECT_EQ(editor->text().size(), 291);
    EXPECT_EQ(emoji().emojiNodes().size(), 1);

    // A paste made below 300 goes in whole, past it; then only deleting does.
    editor->paste(QStringLiteral("12345"));
    EXPECT_EQ(editor->text().size(), 296);
    EXPECT_EQ(emoji().length(), 301);
    editor->typeText(QStringLiteral("67"));
    editor->setSelectedRange(Range{0, 3});
    editor->paste(QStringLiteral("一二三"));
    EXPECT_EQ(editor->text().size(), 296);
    EXPECT_FALSE(editor->text().startsWith(QStringLiteral("一二三")));
    EXPECT_EQ(emoji().inputContent(), editor->text());
    editor->setSelectedRange(Range{0, 10});
    editor->deleteBackward();
    EXPECT_EQ(emoji().length(), 291);
    EXPECT_EQ(emoji().inputContent(), editor->text());

    // Deleting the emoji frees its code and placeholder; a paste at 285 goes
    // in whole.
    editor->setSelectedRange(Range{int(editor->text().indexOf(kPlaceholder)), 1});
    editor->deleteBackward();
    EXPECT_EQ(emoji().length(), 285);
    editor->setSelectedRange(Range{int(editor->text().size()), 0});
    editor->paste(QString(16, QChar('y')));
    EXPECT_EQ(emoji().length(), 301);
    EXPECT_EQ(emoji().getFinalSendString(), editor->text());
}

TEST_F(EmojiBookkeepingTest, ARecordOutOfStepNeverEatsTypedText)
{
    // A caller that kept the text before its last emoji went in (as the chat
    // input once did) still gets the code at the end.
    emoji().setCurrentWordContent(QStringLiteral("ab"));
    ADTInsertEmojiCellNode node;
    node.m_tranEmo = QStringLiteral("[#谢谢]");
    node.m_insertIndex = 3;
    emoji().insertEmojiNode(node);
    EXPECT_EQ(emoji().getFinalSendString(), QStringLiteral("ab[#谢谢]"));
    // A record pointing at a typed character inserts its code before it.
    emoji().setCurrentWordContent(QStringLiteral("abc"));
    node.m_insertIndex = 2;
    emoji().clearInputConten();
    emoji().insertEmojiNode(node);
    EXPECT_EQ(emoji().getFinalSendString(), QStringLiteral("a[#谢谢]bc"));
}
