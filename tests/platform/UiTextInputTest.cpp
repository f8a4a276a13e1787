/*
 * Checks how text fields and text views take edits, ask their delegates and pass the keyboard on.
 * The tests share a window with two fields, both reporting to one delegate that logs its calls, so
 * the order of editing steps can be compared as a single list. Edits come in through direct calls
 * such as typeText and paste, through key events sent to the inner editor, or through clicks and
 * keys sent to the window, where focus decides who receives them.
 */
#include "platform/ui/ScrollView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextAttachment.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/WindowClicks.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest/QTest>

#include <memory>

using plat::Range;
using plat::TextField;

namespace {

// Keeps a field to 30 characters the way a sign-in page does: a change that
// would make it longer sets the first 30 characters of the would-be text
// itself and refuses the change.
class LimitDelegate : public plat::TextFieldDelegate {
public:
    // Both fields of the fixture write here and the entries don't name the field; who spoke
    // follows from the order.
    QStringList calls;
    TextField* next = nullptr;
    bool allowEnd = true;

    bool shouldChangeCharactersInRange(TextField* field, const Range& range, const QString& replacement) override
    {
        calls << QStringLiteral("change %1,%2 '%3'").arg(range.location).arg(range.length).arg(replacement);
        if (replacement == "\n")
            return true;
        // Works on a copy, as the field still holds the old text while it asks. With 30 characters
        // and one inserted at 2 the copy has 31, and left(30) drops the last one.
        QString wouldBe = field->text();
        wouldBe.replace(range.location, range.length, replacement);
        if (wouldBe.size() > 30) {
            // setText asks no delegate, so this can't call itself again. Returning false then
            // matters: accepting would put the replacement into the text just set.
            field->setText(wouldBe.left(30));
            return false;
        }
        return true;
    }
    bool textFieldShouldReturn(TextField* field) override
    {
        // Logged before the hand-over, because becomeFirstResponder makes the fields add their own
        // "end" and "begin" right away.
        calls << "return";
        if (next)
            next->becomeFirstResponder();
        return true;
    }
    bool textFieldShouldEndEditing(TextField*) override { return allowEnd; }
    void textFieldDidBeginEditing(TextField*) override { calls << "begin"; }
    void textFieldDidEndEditing(TextField*) override { calls << "end"; }
};

} // namespace

class TextInputTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        name = new TextField(QRect(20, 100, 280, 40), window.get());
        password = new TextField(QRect(20, 150, 280, 40), window.get());
        password->setSecureTextEntry(true);
        name->setDelegate(&delegate);
        password->setDelegate(&delegate);
        window->makeKeyAndVisible();
    }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the fields point to this delegate until the window deletes them.
    LimitDelegate delegate;
    std::unique_ptr<plat::Window> window;
    TextField* name = nullptr;
    TextField* password = nullptr;
};

TEST_F(TextInputTest, AVetoedChangeKeepsTheTextTheDelegateSet)
{
    const QString full = QStringLiteral("一二三四五六七八九十") + QString(20, 'a'); // 30 characters
    struct Case {
        const char* name;
        QString start;
        int cursor;
        std::function<void(TextField*)> edit;
        QString expected;
    };
    // Positions and the limit count UTF-16 units; each character used here takes one. In the
    // second row 中 goes in at 2, which makes 31, and the last of the 20 a's falls off. The last
    // three rows stay under the limit, so the field itself applies the edit.
    const std::vector<Case> cases = {
        {"typing at the end of a full field drops the new character", full, 30, [](TextField* f) { f->typeText("b"); },
         full},
        {"typing in the middle drops the last character", full, 2,
         [](TextField* f) { f->typeText(QStringLiteral("中")); },
         QStringLiteral("一二中三四五六七八九十") + QString(19, 'a')},
        {"pasting a long text into an empty field keeps its first 30 characters", QString(), 0,
         [](TextField* f) { f->paste(QString(40, 'x')); }, QString(30, 'x')},
        {"typing within the limit edits at the cursor", QStringLiteral("张三"), 1,
         [](TextField* f) { f->typeText(QStringLiteral("小")); }, QStringLiteral("张小三")},
        {"backspace deletes the character before the cursor", QStringLiteral("张小三"), 2,
         [](TextField* f) { f->deleteBackward(); }, QStringLiteral("张三")},
        {"a pasted line break becomes a space", QStringLiteral("a"), 1, [](TextField* f) { f->paste("b\nc"); },
         QStringLiteral("ab c")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        name->setText(c.start);
        name->setCursorPosition(c.cursor);
        c.edit(name);
        EXPECT_EQ(name->text(), c.expected);
    }
}

TEST_F(TextInputTest, EveryEditPathAsksTheDelegateButSetTextDoesNot)
{
    name->setText("ab");
    EXPECT_TRUE(delegate.calls.isEmpty());
    name->setCursorPosition(1);
    // The emoji is a surrogate pair, two QString units. It goes in as one change at 1,0, and one
    // backspace takes both halves as 1,2; removing a single unit would leave half a character.
    name->typeText(QStringLiteral("😀")); // one key for a character outside the basic plane
    EXPECT_EQ(name->text(), QStringLiteral("a😀b"));
    name->deleteBackward();
    EXPECT_EQ(name->text(), "ab");

    // Keys typed on a keyboard and a paste shortcut take the same path.
    QApplication::clipboard()->setText("Z");
    auto* editor = name->findChild<QWidget*>();
    ASSERT_NE(editor, nullptr);
    // The cursor is back at 1 after the backspace: x makes "axb" and moves it to 2, where the
    // paste puts Z.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(editor, &key);
    QKeyEvent pasteKey(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(editor, &pasteKey);
    EXPECT_EQ(name->text(), "axZb");
    EXPECT_EQ(delegate.calls,
              (QStringList{"begin", "change 1,0 '😀'", "change 1,2 ''", "change 1,0 'x'", "change 2,0 'Z'"}));
}

TEST_F(TextInputTest, ReturnMovesToTheNextFieldAndFirstResponderIsHandedOver)
{
    delegate.next = password;
    // typeText feeds characters one by one, so l and i are separate changes, and the line break
    // acts as the return key: it reaches textFieldShouldReturn without a change request.
    name->typeText("li\n");
    EXPECT_TRUE(password->isFirstResponder());
    EXPECT_FALSE(name->isFirstResponder());
    EXPECT_EQ(name->text(), "li"); // the return key inserts nothing
    EXPECT_EQ(delegate.calls, (QStringList{"begin", "change 0,0 'l'", "change 1,0 'i'", "return", "end", "begin"}));

    // A field that refuses to end editing keeps the keyboard until forced.
    delegate.allowEnd = false;
    EXPECT_FALSE(name->becomeFirstResponder());
    EXPECT_TRUE(password->isFirstResponder());
    // The argument is force: false asks the delegate and gives up on a refusal, true ends editing
    // regardless.
    EXPECT_FALSE(window->endEditing(false));
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(password->isFirstResponder());

    // A disabled field takes no keyboard.
    name->setEnabled(false);
    EXPECT_FALSE(name->becomeFirstResponder());
    EXPECT_FALSE(name->tap());
}

namespace {
class LineLimit : public plat::TextViewDelegate {
public:
    int changes = 0;
    bool shouldChangeTextInRange(plat::TextView* view, const Range& range, const QString& text) override
    {
        // The answer depends on the text after the change, so the change is tried on a copy first.
        QString wouldBe = view->text();
        wouldBe.replace(range.location, range.length, text);
        return wouldBe.count('\n') < 2; // at most two lines
    }
    void textViewDidChange(plat::TextView*) override { ++changes; }
};
} // namespace

TEST_F(TextInputTest, TextViewEditsGoThroughItsDelegateReturnIncluded)
{
    auto* view = new plat::TextView(QRect(20, 200, 280, 100), window.get());
    LineLimit limit;
    view->setDelegate(&limit);
    view->setText(QStringLiteral("第一行"));
    EXPECT_EQ(limit.changes, 0);

    // Eight characters, asked for one at a time. The first line break leaves one in the text and
    // passes; the second would make two and is refused, while the three characters after it still
    // go in. That is 7 changes.
    view->typeText(QStringLiteral("\n第二行\n第三行"));
    EXPECT_EQ(view->text(), QStringLiteral("第一行\n第二行第三行"));
    // The paste replaces all three selected characters as one change, the eighth.
    view->setSelectedRange(Range{0, 3});
    view->paste(QStringLiteral("一"));
    EXPECT_EQ(view->text(), QStringLiteral("一\n第二行第三行"));
    EXPECT_EQ(limit.changes, 8);
    EXPECT_TRUE(view->isFirstResponder());
}

namespace {

// Records every change a text view asks for, and may refuse them.
class RecordingViewDelegate : public plat::TextViewDelegate {
public:
    QStringList changes;
    bool allow = true;
    bool shouldChangeTextInRange(plat::TextView*, const Range& range, const QString& text) override
    {
        // Stored before answering, so refused requests are listed too. The space before the text
        // remains when that is empty: a deletion reads "1,1 ".
        changes << QStringLiteral("%1,%2 %3").arg(range.location).arg(range.length).arg(text);
        return allow;
    }
};

} // namespace

TEST_F(TextInputTest, AnAttachmentIsOneCharacterEditedLikeTypedText)
{
    auto* view = new plat::TextView(QRect(20, 200, 280, 100), window.get());
    view->setFont(QFont(view->font().family(), 18));
    RecordingViewDelegate recorder;
    view->setDelegate(&recorder);
    view->typeText(QStringLiteral("ab"));
    QPixmap red(32, 32);
    red.fill(Qt::red);
    auto picture = std::make_shared<plat::TextAttachment>(red, QSizeF(18, 18));

    // Refused by the delegate: nothing goes in.
    recorder.allow = false;
    EXPECT_FALSE(view->insertAttachment(picture));
    EXPECT_EQ(view->text(), QStringLiteral("ab"));
    recorder.allow = true;

    // A zero-length range is a plain cursor. The picture enters the text as U+FFFC, the object
    // replacement character, at 1, and the cursor ends at 2.
    view->setSelectedRange(Range{1, 0});
    ASSERT_TRUE(view->insertAttachment(picture));
    EXPECT_EQ(view->text(), QStringLiteral("a\uFFFCb"));
    EXPECT_EQ(view->selectedRange(), (Range{2, 0}));
    EXPECT_EQ(recorder.changes.last(), QStringLiteral("1,0 \uFFFC"));
    EXPECT_EQ(view->attachmentAt(1), picture);
    EXPECT_EQ(view->attachmentAt(0), nullptr);
    EXPECT_EQ(picture->attachmentSize(), QSizeF(18, 18));

    // Typed right after it, a character is plain text, not another picture.
    view->typeText(QStringLiteral("c"));
    EXPECT_EQ(view->text(), QStringLiteral("a\uFFFCcb"));
    EXPECT_EQ(view->attachmentAt(2), nullptr);

    // It is drawn: red shows where the text is.
    const QImage shot = plat::snapshot(view);
    // Counts pure red only, so blended edge pixels are left out. Asking for more than 162, half of
    // the 18 by 18 area, leaves room for them.
    int redPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            redPixels += shot.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(redPixels, 18 * 18 / 2);

    // One backspace after it takes the whole picture.
    view->setSelectedRange(Range{2, 0});
    view->deleteBackward();
    EXPECT_EQ(view->text(), QStringLiteral("acb"));
    EXPECT_EQ(recorder.changes.last(), QStringLiteral("1,1 "));

    // The picture is put back first, so that setText replaces a text that really holds one. A bare
    // U+FFFC set from code is only a character and brings no attachment with it.
    ASSERT_TRUE(view->insertAttachment(picture));
    view->setText(QStringLiteral("\uFFFC"));
    EXPECT_EQ(view->attachmentAt(0), nullptr);
}

TEST_F(TextInputTest, InputsMadeInAShownWindowShowTheirText)
{
    // The window is on screen before these are made, as on a screen pushed later.
    auto* field = new TextField(QRect(20, 300, 280, 40), window.get());
    auto* view = new plat::TextView(QRect(20, 350, 280, 60), window.get());
    field->setText(QStringLiteral("看得见的字"));
    view->setText(QStringLiteral("看得见的字"));
    for (QWidget* input : {static_cast<QWidget*>(field), static_cast<QWidget*>(view)}) {
        const QImage shot = plat::snapshot(input);
        // Counts pixels with a gray value below 110 on a scale to 255; a minimum count avoids
        // fixing the exact shapes of the font.
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 110;
        EXPECT_GT(dark, 40) << input->metaObject()->className();
    }
}

TEST_F(TextInputTest, ForwardDeleteAndCutAreEditsAndAPasswordIsNeverCut)
{
    auto* editor = name->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Four units: a, e, the accent U+0301, b. Forward delete at 1 has to take e and accent
    // together, logged as 1,2, or the accent would be left to join the a.
    name->setText(QStringLiteral("ae\u0301b")); // an e with a combining accent is one character
    name->setCursorPosition(1);
    QKeyEvent forwardDelete(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(editor, &forwardDelete);
    EXPECT_EQ(name->text(), "ab");

    QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    name->setSelectedRange(Range{0, 1});
    QApplication::sendEvent(editor, &cut);
    EXPECT_EQ(name->text(), "b");
    EXPECT_EQ(QApplication::clipboard()->text(), "a");

    // All six characters are selected, so a cut would have something to take. The clipboard still
    // holds the a from the earlier cut, and no change follows the last "begin" in the log.
    password->setText("secret");
    password->becomeFirstResponder();
    password->setSelectedRange(Range{0, 6});
    QApplication::sendEvent(password->findChild<QLineEdit*>(), &cut);
    EXPECT_EQ(password->text(), "secret");
    EXPECT_EQ(QApplication::clipboard()->text(), "a");
    EXPECT_EQ(delegate.calls, (QStringList{"begin", "change 1,2 ''", "change 0,1 ''", "end", "begin"}));

    // This view is given no delegate, and its edits go in all the same: forward delete turns xyz
    // into yz, and the cut then takes y.
    auto* view = new plat::TextView(QRect(20, 200, 280, 100), window.get());
    view->setText("xyz");
    view->setCursorPosition(0);
    view->becomeFirstResponder();
    auto* viewEditor = view->findChild<QPlainTextEdit*>();
    ASSERT_NE(viewEditor, nullptr);
    QApplication::sendEvent(viewEditor, &forwardDelete);
    view->setSelectedRange(Range{0, 1});
    QApplication::sendEvent(viewEditor, &cut);
    EXPECT_EQ(view->text(), "z");
    EXPECT_EQ(QApplication::clipboard()->text(), "y");
}

namespace {
// Closes the page (deleting the input) on the first key.
class ClosingDelegate : public plat::TextFieldDelegate, public plat::TextViewDelegate {
public:
    int asked = 0;
    bool shouldChangeCharactersInRange(TextField* field, const Range&, const QString&) override
    {
        ++asked;
        // The field is gone while its own typeText is still running, so the caller has to notice
        // this before acting on the true returned below.
        delete field;
        return true;
    }
    bool shouldChangeTextInRange(plat::TextView* view, const Range&, const QString&) override
    {
        ++asked;
        delete view;
        return true;
    }
};
} // namespace

TEST_F(TextInputTest, AnInputItsDelegateDeletesStopsTyping)
{
    ClosingDelegate closing;
    name->setDelegate(&closing);
    // Only a is asked about; with the field deleted, b and c are dropped without another question.
    // The view below behaves the same, which makes 2 in total.
    name->typeText("abc");
    auto* view = new plat::TextView(QRect(20, 200, 280, 100), window.get());
    view->setDelegate(&closing);
    view->typeText("abc");
    EXPECT_EQ(closing.asked, 2);
    EXPECT_EQ(window->findChildren<plat::TextView*>().size(), 0);
    name = nullptr;
}

// A screen that goes (hidden, as a dismissed or popped one, or deleted)
// while one of its inputs is edited leaves the window's other inputs alone:
// none starts editing by itself, and keys typed afterwards reach none.
TEST_F(TextInputTest, AnInputThatGoesWhileEditedHandsTheKeyboardToNoOtherInput)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    struct Case {
        const char* input;
        const char* how;
    };
    for (const Case& c : {Case{"text view", "hidden"}, Case{"text view", "deleted"}, Case{"text field", "hidden"},
                          Case{"text field", "deleted"}}) {
        SCOPED_TRACE(std::string(c.input) + ", " + c.how);
        // QPointer turns null when the screen is deleted, so the delete at the end of the loop
        // does nothing in the deleted cases and cleans up in the hidden ones.
        QPointer<plat::View> screen = new plat::View(QRect(0, 220, 320, 200), window.get());
        QWidget* input = std::string(c.input) == "text view"
                             ? static_cast<QWidget*>(new plat::TextView(QRect(20, 20, 280, 60), screen))
                             : static_cast<QWidget*>(new TextField(QRect(20, 20, 280, 40), screen));
        ASSERT_TRUE(testsupport::clickThroughWindow(input, QPoint(10, 10)));
        QTest::keyClick(window->windowHandle(), 'a');
        // Proves that the input was being edited before its screen goes; otherwise the checks
        // below could pass for nothing. The cast crosses from the widget to its TextInput side.
        ASSERT_EQ(dynamic_cast<plat::TextInput*>(input)->text(), "a");

        if (std::string(c.how) == "hidden")
            screen->hide();
        else
            delete screen;
        QApplication::processEvents();
        // Sent to the window, not to a widget, so a field that had picked up the focus would get
        // the letters.
        for (char key : {'x', 'y'})
            QTest::keyClick(window->windowHandle(), key);
        for (TextField* other : {name, password}) {
            EXPECT_FALSE(other->isFirstResponder());
            EXPECT_EQ(other->text(), "");
        }
        delete screen;
    }
}

// A click anywhere on an input gives it the caret, and what is typed next
// lands in it: also the click that brings its window up from behind another
// (the desktop activates the window after the press has arrived), and inside
// a scroll view. A window coming up by itself gives no input the keyboard.
TEST_F(TextInputTest, AClickAnywhereOnAnInputGivesItTheCaretAlsoTheOneThatBringsItsWindowUp)
{
    QWidget other;
    other.setGeometry(400, 0, 100, 100);
    other.show();
    struct Case {
        const char* input;
        const char* where;
        // True makes the other window active before the click; the test window is activated only
        // after it.
        bool windowBehind;
        bool click;
    };
    const Case cases[] = {
        {"text view", "middle", false, true},  {"text view", "middle", true, true},
        {"text view", "corner", true, true},   {"text view in a scroll view", "middle", true, true},
        {"text field", "middle", false, true}, {"text field", "middle", true, true},
        {"text field", "corner", true, true},  {"text view", "middle", true, false},
        {"text field", "middle", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " " + c.where + (c.windowBehind ? ", window behind" : "")
                     + (c.click ? "" : ", no click"));
        auto* screen = new plat::View(QRect(0, 220, 320, 200), window.get());
        const std::string kind = c.input;
        plat::TextInput* input = nullptr;
        QWidget* widget = nullptr;
        if (kind == "text field") {
            auto* field = new TextField(QRect(20, 20, 280, 40), screen);
            input = field;
            widget = field;
        } else {
            QWidget* host = screen;
            if (kind == "text view in a scroll view") {
                auto* scroller = new plat::ScrollView(QRect(20, 20, 280, 80), screen);
                host = scroller;
            }
            auto* view = new plat::TextView(QRect(10, 10, 240, 50), host);
            input = view;
            widget = view;
        }
        QApplication::processEvents();
        QWidget* activeFirst = c.windowBehind ? &other : static_cast<QWidget*>(window.get());
        activeFirst->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(activeFirst));

        const QPoint at = std::string(c.where) == "middle" ? widget->rect().center() : QPoint(3, 3);
        if (c.click) {
            ASSERT_TRUE(testsupport::clickThroughWindow(widget, at));
        }
        // Activation follows the press, the order described above; doing it first would hide a
        // caret that gets lost when the window comes up.
        if (c.windowBehind) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        QApplication::processEvents();
        EXPECT_EQ(input->isFirstResponder(), c.click);
        for (char key : {'o', 'k'})
            QTest::keyClick(window->windowHandle(), key);
        EXPECT_EQ(input->text(), c.click ? "ok" : "");
        // Takes the input with it, so the next row starts without a leftover at the same place.
        delete screen;
    }
}
