/*
 * A single-line input whose edits are decided by the field and not by the line edit inside it.
 * Keys, input-method commits, cut and paste reach the inner editor, which passes them to its
 * owner; delegateAllowsReplacing() puts a change to the delegate and applyReplacement() carries it
 * out and reports EditingChanged. setText() goes straight to the editor instead. beganEditing()
 * and endedEditing() keep the editing flag and Qt's focus in step. The side views and the clear
 * button depend on that flag and on the text, so a change to either is followed by
 * updateSideViews().
 */
#include "platform/ui/TextField.h"

#include "platform/keychain/Pasteboard.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/Touches.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include <utility>

namespace plat {

// The Qt line edit inside a text field: it draws the text and moves the
// cursor, but hands every edit to the field, which asks the delegate.
class TextFieldEditor : public QLineEdit {
public:
    TextFieldEditor(TextField* owner) : QLineEdit(owner), owner_(owner)
    {
        setFrame(false);
        // A drag or drop handled by QLineEdit would change the text without asking the field.
        setDragEnabled(false);
        setAcceptDrops(false);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        // The field paints the background and border itself, and they have to show through the
        // editor.
        setStyleSheet(QStringLiteral("background: transparent;"));
    }

    void dropComposition()
    {
        owner_->setComposing(QString());
        // An event with neither preedit nor commit text makes QLineEdit take away the word being
        // composed. It goes to the base handler directly, so the override below isn't entered
        // again.
        QInputMethodEvent none(QString(), {});
        QLineEdit::inputMethodEvent(&none);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // If editing can't begin, the key is swallowed whole, cursor movement included.
        if (!owner_->ensureEditing())
            return;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            owner_->pressReturn();
        } else if (event->key() == Qt::Key_Backspace) {
            owner_->deleteBackward();
        } else if (event->key() == Qt::Key_Delete) {
            owner_->deleteForward();
        } else if (event == QKeySequence::Paste) {
            owner_->paste(Pasteboard::generalString());
        } else if (event == QKeySequence::Cut) {
            owner_->cut();
        } else if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
            // Undo would change the text behind the delegate's back.
        } else if (textediting::isInsertable(event->text()) && !(event->modifiers() & Qt::ControlModifier)) {
            // Printable text typed without Control ends up here. Other keys, such as the arrows or
            // the copy shortcut, fall through to QLineEdit.
            owner_->insertText(event->text());
        } else {
            QLineEdit::keyPressEvent(event);
        }
    }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        const QString commit = event->commitString();
        // No commit text means the word is still being composed. QLineEdit shows it, but it isn't
        // part of text() yet, so there is no edit to put to the delegate.
        if (commit.isEmpty()) {
            owner_->setComposing(event->preeditString());
            QLineEdit::inputMethodEvent(event);
            return;
        }
        // The composed word is removed before the final one is inserted. Handing this event to
        // QLineEdit would insert the commit text past the delegate. If editing can't begin, the
        // commit is dropped.
        dropComposition();
        if (owner_->ensureEditing())
            owner_->insertText(commit);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        owner_->editorFocusedIn(this, event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        owner_->editorPressed(this, event);
        if (event->button() == Qt::LeftButton) {
            pressed_ = true;
            // Recorded before QLineEdit handles the press and moves the cursor, so that event()
            // can go back to it.
            beforePress_ = {cursorPosition(), selectionStart(), selectionLength()};
        }
        QLineEdit::mousePressEvent(event);
    }

    // Qt gives the second press of a double click as this event.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        owner_->editorPressed(this, event);
        QLineEdit::mouseDoubleClickEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Once the button is up the press stands, and a later cancel changes nothing.
        if (event->button() == Qt::LeftButton)
            pressed_ = false;
        QLineEdit::mouseReleaseEvent(event);
    }

    // A touch that went to a scroll view leaves the cursor and the
    // selection as they were before the press.
    bool event(QEvent* event) override
    {
        if (event->type() != TouchCancelEvent::eventType())
            return QLineEdit::event(event);
        event->accept();
        // The exchange lets one press be undone at most once. A recorded selection from 2 to 5
        // comes back as setSelection(2, 3); without one the start is -1 and setting the cursor
        // also drops whatever the press had begun to select.
        if (std::exchange(pressed_, false)) {
            if (beforePress_.selectionStart >= 0)
                setSelection(beforePress_.selectionStart, beforePress_.selectionLength);
            else
                setCursorPosition(beforePress_.cursor);
        }
        return true;
    }

    void hideEvent(QHideEvent* event) override
    {
        QLineEdit::hideEvent(event);
        textediting::releaseFocusOnHide(this, event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // Takes the place of QLineEdit's own menu, whose commands would edit the text without the
        // field.
        QMenu menu(this);
        // Copy and cut are off in a secure field, where the echo mode is Password.
        menu.addAction(QStringLiteral("复制"), this, &QLineEdit::copy)
            ->setEnabled(hasSelectedText() && echoMode() == Normal);
        menu.addAction(QStringLiteral("剪切"), this, [this] { owner_->cut(); })
            ->setEnabled(hasSelectedText() && echoMode() == Normal);
        menu.addAction(QStringLiteral("粘贴"), this, [this] {
            if (owner_->ensureEditing())
                owner_->paste(Pasteboard::generalString());
        });
        menu.addAction(QStringLiteral("全选"), this, &QLineEdit::selectAll);
        menu.exec(event->globalPos());
    }

private:
    TextField* owner_;
    struct Place {
        int cursor = 0;
        // QLineEdit::selectionStart() gives -1 when nothing is selected, and this default agrees
        // with it.
        int selectionStart = -1;
        int selectionLength = 0;
    };
    bool pressed_ = false;
    Place beforePress_;
};

TextField::TextField(QWidget* parent) : Control(parent), TextInput(this)
{
    setCursor(Qt::IBeamCursor);
    editor_ = new TextFieldEditor(this);
    // A child made after this view was shown stays hidden unless told.
    editor_->setVisible(true);
    // setFont() and setTextColor() pass their values on to editor_, so they can only run once it
    // exists.
    setFont(Font::systemFont(17));
    setTextColor(Color::black());
    resize(200, 31);
}

TextField::TextField(const QRect& frame, QWidget* parent) : TextField(parent)
{
    setFrame(frame);
}

TextField::~TextField()
{
    Responder::clearIf(this);
}

QString TextField::text() const
{
    return editor_->text();
}

void TextField::setText(const QString& text)
{
    setComposing(QString()); // a new text replaces what was shown, the word being composed too
    editor_->setText(text);
    // The clear button is hidden for an empty text, so its state may have to change with the new
    // one.
    updateSideViews();
}

QString TextField::placeholder() const
{
    return editor_->placeholderText();
}

void TextField::setPlaceholder(const QString& placeholder)
{
    editor_->setPlaceholderText(placeholder);
}

void TextField::setFont(const QFont& font)
{
    QWidget::setFont(font);
    editor_->setFont(font);
}

void TextField::setTextColor(const QColor& color)
{
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text, color);
    // Set explicitly, so the placeholder keeps its grey whatever colour the text takes.
    palette.setColor(QPalette::PlaceholderText, QColor(199, 199, 205));
    editor_->setPalette(palette);
}

void TextField::setTextAlignment(Qt::Alignment alignment)
{
    // Only the horizontal part of the request counts: AlignRight with AlignTop becomes AlignRight
    // with AlignVCenter.
    editor_->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

void TextField::setSecureTextEntry(bool secure)
{
    secure_ = secure;
    editor_->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::setBorderStyle(BorderStyle style)
{
    borderStyle_ = style;
    // A background that is at all visible is kept. The white given here stays when the style
    // changes again later.
    if (style == BorderStyle::RoundedRect && backgroundColor().alpha() == 0)
        setBackgroundColor(Color::white());
    layoutSubviews();
    update();
}

void TextField::setClearButtonMode(ViewMode mode)
{
    clearMode_ = mode;
    // The button is made once, when a mode first needs it. Going back to Never only hides it,
    // through updateSideViews().
    if (mode != ViewMode::Never && !clearButton_) {
        auto* button = new Button(this);
        button->setTitle(QStringLiteral("✕"));
        button->setTitleColor(Color::lightGray());
        button->titleLabel()->setFont(Font::systemFont(13));
        button->resize(22, 22);
        button->addTarget([this] {
            // Asked at each tap. A refusal leaves the text alone; otherwise all of it is replaced
            // by nothing, as range {0, 3} for "abc".
            if (delegate_ && !delegate_->textFieldShouldClear(this))
                return;
            replaceRange(Range{0, int(text().size())}, QString());
        });
        clearButton_ = button;
    }
    updateSideViews();
}

void TextField::setLeftView(QWidget* view, ViewMode mode)
{
    setSideView(leftView_, leftMode_, view, mode);
}

void TextField::setRightView(QWidget* view, ViewMode mode)
{
    setSideView(rightView_, rightMode_, view, mode);
}

void TextField::setSideView(QPointer<QWidget>& slot, ViewMode& slotMode, QWidget* view, ViewMode mode)
{
    // Passing the view already in the slot keeps it and changes just the mode, while passing null
    // deletes the old view and leaves the slot empty. The slot is a QPointer, so a view deleted
    // elsewhere reads as null here.
    if (slot != view)
        delete slot.data(); // the view it replaces belonged to the field
    slot = view;
    slotMode = mode;
    if (view)
        addSubview(view);
    updateSideViews();
}

void TextField::updateSideViews()
{
    auto shown = [this](ViewMode mode) {
        return mode == ViewMode::Always || (mode == ViewMode::WhileEditing && editing_)
               || (mode == ViewMode::UnlessEditing && !editing_);
    };
    if (leftView_)
        leftView_->setVisible(shown(leftMode_));
    if (rightView_)
        rightView_->setVisible(shown(rightMode_));
    // The clear button gives way to a right view, so the right view's visibility has to be settled
    // first. isVisibleTo() answers for the field alone; isVisible() would be false as long as the
    // window isn't shown.
    if (clearButton_)
        clearButton_->setVisible(shown(clearMode_) && !text().isEmpty()
                                 && !(rightView_ && rightView_->isVisibleTo(this)));
    // Comes last because the layout gives room only to the views that aren't hidden.
    layoutSubviews();
}

void TextField::layoutSubviews()
{
    // Until the constructor has made the editor there is nothing to place.
    if (!editor_)
        return;
    const int pad = borderStyle_ == BorderStyle::None ? 0 : 7;
    int left = pad;
    int right = width() - pad;
    if (leftView_ && !leftView_->isHidden()) {
        leftView_->move(0, (height() - leftView_->height()) / 2);
        left = leftView_->width();
    }
    if (rightView_ && !rightView_->isHidden()) {
        rightView_->move(width() - rightView_->width(), (height() - rightView_->height()) / 2);
        right = width() - rightView_->width();
    } else if (clearButton_ && !clearButton_->isHidden()) {
        // In a rounded field 200 wide with the 22 wide button, the button lands at x 174 and the
        // right edge at 172, which leaves the editor 165 from x 7.
        clearButton_->move(width() - clearButton_->width() - 4, (height() - clearButton_->height()) / 2);
        right = clearButton_->x() - 2;
    }
    // Side views wider than the field would make the width negative, so it stops at zero.
    editor_->setGeometry(left, 0, std::max(0, right - left), height());
}

void TextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moving in by half a pixel puts the 1 wide outline on whole pixels: centred on 0.5, it covers
    // 0 to 1 instead of smearing over two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (borderStyle_) {
    case BorderStyle::None:
        paintBackground(painter);
        break;
    case BorderStyle::RoundedRect:
        painter.setPen(QPen(QColor(204, 204, 204), 1));
        painter.setBrush(backgroundColor());
        painter.drawRoundedRect(r, 5, 5);
        break;
    case BorderStyle::Line:
    case BorderStyle::Bezel:
        painter.setPen(QPen(borderStyle_ == BorderStyle::Line ? Color::black() : Color::gray(), 1));
        painter.setBrush(backgroundColor());
        painter.drawRect(r);
        break;
    }
}

void TextField::changeEvent(QEvent* event)
{
    Control::changeEvent(event);
    // Qt sends this event to the children of a disabled widget too, so disabling a container
    // around the field also takes this path.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && isFirstResponder())
        forceResignFirstResponder();
}

// First responder -----------------------------------------------------------

bool TextField::delegateAllowsBeginning()
{
    return !delegate_ || delegate_->textFieldShouldBeginEditing(this);
}

bool TextField::delegateAllowsEnding()
{
    return !delegate_ || delegate_->textFieldShouldEndEditing(this);
}

void TextField::beganEditing()
{
    QPointer<TextField> self(this);
    // Set before the focus moves, because setFocus() can call back into the field through the
    // editor's focusInEvent(), and updateSideViews() reads the flag as well.
    editing_ = true;
    editor_->setFocus(Qt::OtherFocusReason);
    updateSideViews();
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    // A handler of the action may delete the field. The pointer is then null, and the test stops
    // before any member is read.
    if (self && delegate_)
        delegate_->textFieldDidBeginEditing(this);
}

void TextField::clearComposition()
{
    // The cast holds because the constructor makes editor_ a TextFieldEditor.
    static_cast<TextFieldEditor*>(editor_)->dropComposition();
}

void TextField::endedEditing()
{
    QPointer<TextField> self(this);
    // Cleared before updateSideViews(), so that views shown WhileEditing go away and those shown
    // UnlessEditing return.
    editing_ = false;
    editor_->deselect();
    editor_->clearFocus();
    updateSideViews();
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    if (self && delegate_)
        delegate_->textFieldDidEndEditing(this);
}

bool TextField::tap()
{
    if (!isEnabled() || !isReachableByTouch(this))
        return false;
    // The answer isn't looked at: true means the tap reached an enabled field, not that editing
    // began.
    becomeFirstResponder();
    return true;
}

// Editing -----------------------------------------------------------------

int TextField::cursorPosition() const
{
    return editor_->cursorPosition();
}

void TextField::setCursorPosition(int position)
{
    editor_->setCursorPosition(std::clamp(position, 0, int(text().size())));
}

Range TextField::selectedRange() const
{
    if (editor_->hasSelectedText())
        return Range{editor_->selectionStart(), int(editor_->selectedText().size())};
    // With nothing selected, the cursor is given as an empty range.
    return Range{editor_->cursorPosition(), 0};
}

void TextField::setSelectedRange(const Range& range)
{
    // A range past the end shrinks to the cursor: {12, 3} in a text of 10 becomes {10, 0}.
    const Range r = textediting::clamped(range, int(text().size()));
    if (r.length == 0)
        editor_->setCursorPosition(r.location);
    else
        editor_->setSelection(r.location, r.length);
}

bool TextField::delegateAllowsReplacing(const Range& range, const QString& replacement)
{
    return !delegate_ || delegate_->shouldChangeCharactersInRange(this, range, replacement);
}

void TextField::applyReplacement(const Range& range, const QString& replacement)
{
    QString updated = text();
    updated.replace(range.location, range.length, replacement);
    editor_->setText(updated);
    // QLineEdit::setText() leaves the cursor at the end, so it is placed afterwards, just behind
    // the new text. Replacing {1, 2} of "abcd" with "X" gives "aXd" and cursor 2.
    editor_->setCursorPosition(range.location + int(replacement.size()));
    updateSideViews();
    // Sent last, when text, cursor and side views already agree for whoever handles it.
    sendActionsForControlEvents(ControlEvent::EditingChanged);
}

void TextField::typeKey(const QString& key)
{
    // A carriage return with its line feed is one grapheme, so keystrokes() delivers the pair as a
    // single key.
    if (key == QLatin1String("\n") || key == QLatin1String("\r\n"))
        pressReturn();
    else
        insertText(key);
}

QString TextField::pastedText(const QString& text) const
{
    // One line: line breaks become spaces.
    QString line = text;
    // The pair is replaced before the single characters, so "a\r\nb" becomes "a b" with one space,
    // not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace('\n', ' ').replace('\r', ' ');
    return line;
}

void TextField::pressReturn()
{
    if (!ensureEditing())
        return;
    QPointer<TextField> self(this);
    // Without a delegate the answer is yes. The delegate may delete the field while answering,
    // hence the test of self before the action is sent. Return adds no text to the field.
    const bool answer = delegate_ ? delegate_->textFieldShouldReturn(this) : true;
    if (self && answer)
        sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

} // namespace plat
