/*
 * Shows and edits multi-line text through a Qt plain text edit whose own editing is diverted.
 * Keys, input method commits and menu commands go from the editor to the TextInput commands, come
 * back as delegateAllowsReplacing(), and reach the document in applyReplacement(). The mouse
 * handlers share pressed_, beforePress_ and a hold timer to tell a tap, a selection and a
 * cancelled touch apart. While setText() runs, settingText_ mutes selection reports; an attachment
 * waits in pendingAttachment_ until its placeholder character is written.
 */
#include "platform/ui/TextView.h"

#include "platform/keychain/Pasteboard.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextAttachmentStore.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/Touches.h"
#include "platform/ui/UiLog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBasicTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>
#include <utility>

namespace plat {

// The Qt text edit inside a text view: it draws, scrolls and moves the
// cursor, but hands every edit to the view, which asks the delegate.
class TextViewEditor : public QPlainTextEdit {
public:
    TextViewEditor(TextView* owner) : QPlainTextEdit(owner), owner_(owner)
    {
        setFrameShape(QFrame::NoFrame);
        setAcceptDrops(false);
        // Undo would rewrite the document without passing replaceRange(), and so without asking
        // the delegate.
        setUndoRedoEnabled(false);
        // As on the phone, the text scrolls without a scroll bar beside it,
        // so it always wraps at the view's whole width.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
        // contentHeight() adds this margin twice, for top and bottom.
        document()->setDocumentMargin(5);
    }

    void dropComposition()
    {
        owner_->setComposing(QString());
        // An empty event takes the preedit text off the display. It goes straight to the base
        // class, so the override below does not run again.
        QInputMethodEvent none(QString(), {});
        QPlainTextEdit::inputMethodEvent(&none);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Picks out the keys that would change the text. A plain "a" counts, Ctrl+A does not and
        // stays with Qt, while Ctrl+V is caught by the paste test although Control is down.
        const bool editing =
            event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Backspace
            || event->key() == Qt::Key_Delete || event == QKeySequence::Paste || event == QKeySequence::Cut
            || (textediting::isInsertable(event->text()) && !(event->modifiers() & Qt::ControlModifier));
        if (!editing) {
            // Undo and redo are swallowed here; other keys, such as arrows and copy, keep Qt's
            // behaviour.
            if (event != QKeySequence::Undo && event != QKeySequence::Redo)
                QPlainTextEdit::keyPressEvent(event);
            return;
        }
        if (!owner_->isEditable() || !owner_->ensureEditing())
            return;
        // The named keys are tested before the text, because a key such as Return carries a text
        // of its own that would otherwise be inserted as it is.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            owner_->pressReturn();
        else if (event->key() == Qt::Key_Backspace)
            owner_->deleteBackward();
        else if (event->key() == Qt::Key_Delete)
            owner_->deleteForward();
        else if (event == QKeySequence::Paste)
            owner_->paste(Pasteboard::generalString());
        else if (event == QKeySequence::Cut)
            owner_->cut();
        else
            owner_->insertText(event->text());
    }

    void inputMethodEvent(QInputMethodEvent* event) override
    {
        const QString commit = event->commitString();
        // Without a commit the word is still being composed: Qt draws it, and composing_ remembers
        // it in case the keyboard is given up. Composing "ni" and then committing "你" stores "ni"
        // first; the commit then removes it and inserts "你" as one edit.
        if (commit.isEmpty()) {
            owner_->setComposing(event->preeditString());
            QPlainTextEdit::inputMethodEvent(event);
            return;
        }
        // The preedit goes first, so the committed word does not appear beside it and is not typed
        // again when editing ends.
        dropComposition();
        if (owner_->isEditable() && owner_->ensureEditing())
            owner_->insertText(commit);
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QPlainTextEdit::focusInEvent(event);
        owner_->editorFocusedIn(this, event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        owner_->editorPressed(this, event);
        if (event->button() == Qt::LeftButton) {
            pressed_ = true;
            // Copied before Qt handles the press, which moves the cursor; cancelled() puts it
            // back.
            beforePress_ = textCursor();
            // Held still, the finger begins a selection, as on the phone:
            // from then on its moves select and no scroll view takes them.
            hold_.start(kHoldToSelectMs, this);
        }
        QPlainTextEdit::mousePressEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Qt gives the second press of a double click as this event. It
        // selects a word, and moving on selects by words.
        owner_->editorPressed(this, event);
        if (event->button() == Qt::LeftButton) {
            pressed_ = true;
            beforePress_ = textCursor();
            // No waiting for the hold timer here: the second press selects at once.
            keepTouch(this);
        }
        QPlainTextEdit::mouseDoubleClickEvent(event);
    }

    void timerEvent(QTimerEvent* event) override
    {
        // The base class runs timers of its own through this handler, so foreign ids must be
        // passed on.
        if (event->timerId() != hold_.timerId()) {
            QPlainTextEdit::timerEvent(event);
            return;
        }
        // A QBasicTimer repeats until stopped; one hold needs one call.
        hold_.stop();
        if (pressed_)
            keepTouch(this);
    }

    // A cancelled touch is taken out before Qt sees it, whether it is sent to the editor or to its
    // viewport.
    bool event(QEvent* event) override { return cancelled(event) || QPlainTextEdit::event(event); }
    // The viewport takes the mouse.
    bool viewportEvent(QEvent* event) override { return cancelled(event) || QPlainTextEdit::viewportEvent(event); }

    void hideEvent(QHideEvent* event) override
    {
        QPlainTextEdit::hideEvent(event);
        textediting::releaseFocusOnHide(this, event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        const bool selection = textCursor().hasSelection();
        // Copying leaves the text alone, so it may go straight to Qt; cutting and pasting go
        // through the owner and its delegate.
        menu.addAction(QStringLiteral("复制"), this, &QPlainTextEdit::copy)->setEnabled(selection);
        if (owner_->isEditable()) {
            menu.addAction(QStringLiteral("剪切"), this, [this] { owner_->cut(); })->setEnabled(selection);
            menu.addAction(QStringLiteral("粘贴"), this, [this] {
                if (owner_->ensureEditing())
                    owner_->paste(Pasteboard::generalString());
            });
        }
        menu.addAction(QStringLiteral("全选"), this, &QPlainTextEdit::selectAll);
        menu.exec(event->globalPos());
    }

    // Qt's own paste and drop insert through this function. Left empty, it keeps them from
    // changing the text behind the delegate's back.
    void insertFromMimeData(const QMimeData*) override {}

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            pressed_ = false;
            hold_.stop();
        }
        QPlainTextEdit::mouseReleaseEvent(event);
        // Links answer taps only in a read-only view; in an editable one a click places the
        // cursor. A release that leaves text selected ended a selection, not a tap.
        if (!owner_->isEditable() && !textCursor().hasSelection())
            owner_->tapCharacterAt(cursorForPosition(event->position().toPoint()).position());
    }

private:
    static constexpr int kHoldToSelectMs = 500;

    // A touch that went to a scroll view: no tap, and the cursor and the
    // selection are as they were before the press (the first small moves
    // of the finger may have selected a little).
    bool cancelled(QEvent* event)
    {
        if (event->type() != TouchCancelEvent::eventType())
            return false;
        event->accept();
        hold_.stop();
        // Restores only during a press; without one, beforePress_ is left over from an earlier
        // touch and would move the cursor wrongly.
        if (std::exchange(pressed_, false))
            setTextCursor(beforePress_);
        return true;
    }

    TextView* owner_;
    // True from a left press until its release or cancel; the hold timer and cancelled() act only
    // while it is set.
    bool pressed_ = false;
    QTextCursor beforePress_;
    QBasicTimer hold_;
};

TextView::TextView(QWidget* parent) : View(parent), TextInput(this)
{
    editor_ = new TextViewEditor(this);
    // A child made after this view was shown stays hidden unless told.
    editor_->setVisible(true);
    attachments_ = new TextAttachmentStore(editor_->document());
    setBackgroundColor(Color::white());
    setFont(Font::systemFont(14));
    setTextColor(Color::black());
    connect(editor_, &QPlainTextEdit::textChanged, this, &TextView::textDidChange);
    // Selection changes that setText() causes itself are not reported.
    connect(editor_, &QPlainTextEdit::selectionChanged, this, [this] {
        if (delegate_ && !settingText_)
            delegate_->textViewDidChangeSelection(this);
    });
    resize(200, 100);
}

TextView::TextView(const QRect& frame, QWidget* parent) : TextView(parent)
{
    setFrame(frame);
}

TextView::~TextView()
{
    // Keeps Responder from pointing at a destroyed view. The delegate is not told that editing
    // ended, as endedEditing() is not called.
    Responder::clearIf(this);
}

QString TextView::text() const
{
    return editor_->toPlainText();
}

void TextView::setText(const QString& text)
{
    // Stays set until the cursor has moved to the end, since both replacing the text and moving
    // the cursor can change the selection.
    settingText_ = true;
    // The links' ranges count positions in the old text and mean nothing in the new one.
    links_.clear();
    setComposing(QString()); // a new text replaces what was shown, the word being composed too
    editor_->setPlainText(text);
    attachments_->clear();
    editor_->moveCursor(QTextCursor::End);
    settingText_ = false;
}

void TextView::setFont(const QFont& font)
{
    // Set on the editor too, because it draws the text and contentHeight() measures empty lines
    // with its font.
    QWidget::setFont(font);
    editor_->setFont(font);
}

void TextView::setTextColor(const QColor& color)
{
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text, color);
    editor_->setPalette(palette);
}

void TextView::setTextAlignment(Qt::Alignment alignment)
{
    QTextOption option = editor_->document()->defaultTextOption();
    // Vertical flags are dropped: AlignHCenter | AlignTop becomes AlignHCenter. The other settings
    // of the option are kept.
    option.setAlignment(alignment & Qt::AlignHorizontal_Mask);
    editor_->document()->setDefaultTextOption(option);
}

void TextView::setEditable(bool editable)
{
    editable_ = editable;
    editor_->setReadOnly(!editable);
    editor_->setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse);
    // Forced, so the delegate cannot keep a view editing that is no longer editable; it still
    // hears of the end through endedEditing().
    if (!editable && isFirstResponder())
        forceResignFirstResponder();
}

Range TextView::selectedRange() const
{
    const QTextCursor cursor = editor_->textCursor();
    // selectionStart() is the smaller position whichever way the user dragged: from 7 back to 3
    // gives location 3, length 4.
    return Range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void TextView::setSelectedRange(const Range& range)
{
    const Range r = textediting::clamped(range, int(text().size()));
    QTextCursor cursor = editor_->textCursor();
    // The first call sets the anchor, the second moves only the cursor: location 2 with length 3
    // selects from 2 to 5.
    cursor.setPosition(r.location);
    cursor.setPosition(r.end(), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
}

int TextView::contentHeight() const
{
    // The editor's own lines, wrapped at its width, each as high as it is
    // drawn: a line of Chinese in the font standing in for the view's, or
    // one with an inline picture, is taller than the view's font says.
    QTextDocument* document = editor_->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const qreal emptyLine = QFontMetricsF(editor_->font()).lineSpacing();
    qreal height = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block); // lays out a block not laid out yet
        const QTextLayout* lines = block.layout();
        if (!lines || lines->lineCount() == 0) {
            // A block without laid out lines still counts as one line of the editor's font, so an
            // empty text has the height of one line plus margins.
            height += emptyLine;
            continue;
        }
        for (int i = 0; i < lines->lineCount(); ++i)
            height += lines->lineAt(i).height();
    }
    // Rounded up so that the last line is not cut: lines of 50.4 in all and a margin of 5 give
    // 60.4, returned as 61.
    return int(std::ceil(height + 2 * document->documentMargin()));
}

void TextView::scrollRangeToVisible(const Range& range)
{
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(textediting::clamped(range, int(text().size())).location);
    // textCursor() returns a copy, so moving `cursor` above has not touched the editor and this is
    // still the user's selection. It is put back after scrolling to the start of the range.
    const QTextCursor kept = editor_->textCursor();
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
    editor_->setTextCursor(kept);
}

bool TextView::insertAttachment(std::shared_ptr<TextAttachment> attachment)
{
    if (!attachment)
        return false;
    // The attachment cannot travel through replaceRange(), which carries only text. It waits here
    // while one placeholder character is offered to the delegate, and applyReplacement() joins the
    // two.
    pendingAttachment_ = std::move(attachment);
    attachmentInserted_ = false;
    replaceRange(selectedRange(), QString(QChar::ObjectReplacementCharacter));
    // After a veto the attachment is still pending; dropping it keeps it from sticking to a later
    // placeholder. The flag is then still false, which is the answer returned.
    pendingAttachment_.reset();
    return std::exchange(attachmentInserted_, false);
}

std::shared_ptr<TextAttachment> TextView::attachmentAt(int position) const
{
    return attachments_->attachmentAt(position);
}

void TextView::layoutSubviews()
{
    if (editor_)
        editor_->setGeometry(rect());
}

bool TextView::delegateAllowsBeginning()
{
    return !delegate_ || delegate_->textViewShouldBeginEditing(this);
}

bool TextView::delegateAllowsEnding()
{
    return !delegate_ || delegate_->textViewShouldEndEditing(this);
}

void TextView::beganEditing()
{
    // The focus event this causes comes back to editorFocusedIn(), which does nothing as the view
    // is already the first responder.
    editor_->setFocus(Qt::OtherFocusReason);
    if (delegate_)
        delegate_->textViewDidBeginEditing(this);
}

void TextView::clearComposition()
{
    static_cast<TextViewEditor*>(editor_)->dropComposition();
}

void TextView::endedEditing()
{
    editor_->clearFocus();
    if (delegate_)
        delegate_->textViewDidEndEditing(this);
}

bool TextView::tap()
{
    if (!isReachableByTouch(this))
        return false;
    // The result says that the tap reached the view, not that editing began: the delegate may have
    // refused.
    becomeFirstResponder();
    return true;
}

bool TextView::delegateAllowsReplacing(const Range& range, const QString& replacement)
{
    return !delegate_ || delegate_->shouldChangeTextInRange(this, range, replacement);
}

void TextView::applyReplacement(const Range& range, const QString& replacement)
{
    // A cursor of its own, so the user's selection plays no part until setTextCursor() below.
    // Replacing location 2, length 3 by "ab" removes positions 2 to 4 and leaves the cursor at 4,
    // after the new text.
    QTextCursor cursor(editor_->document());
    cursor.setPosition(range.location);
    cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
    // Plain characters never take the format of an attachment next to them.
    if (pendingAttachment_ && replacement == QString(QChar::ObjectReplacementCharacter)) {
        // The exchange empties pendingAttachment_, so one attachment goes to one character. Other
        // text a delegate inserts while it is pending fails the test above and stays plain.
        cursor.insertText(replacement, attachments_->formatFor(std::exchange(pendingAttachment_, nullptr)));
        attachmentInserted_ = true;
    } else {
        cursor.insertText(replacement, QTextCharFormat());
    }
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
    // Told last, so the delegate finds the new text and cursor in place.
    if (delegate_)
        delegate_->textViewDidChange(this);
}

void TextView::typeKey(const QString& key)
{
    // A "\r\n" arrives as one key but is a single line break in the text, so the delegate is
    // offered one character.
    insertText(key == QLatin1String("\r\n") ? QStringLiteral("\n") : key);
}

void TextView::pressReturn()
{
    // A line break is an edit like any other here, and the delegate may refuse it.
    if (ensureEditing())
        insertText(QStringLiteral("\n"));
}

void TextView::addLink(const Range& range, const QUrl& url, const std::optional<QFont>& font)
{
    const Range inside = textediting::clamped(range, int(text().size()));
    // A range with nothing inside the text adds neither a link nor a format.
    if (inside.length <= 0)
        return;
    links_.append(Link{inside, url});
    QTextCursor cursor(editor_->document());
    cursor.setPosition(inside.location);
    cursor.setPosition(inside.end(), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(url.toString());
    format.setFontUnderline(true);
    format.setForeground(Color::systemBlue());
    // Only the properties set explicitly on the font are taken; the rest of the text's font stays.
    if (font)
        format.setFont(*font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    // Merging changes just the properties set above and leaves the others of each character alone.
    cursor.mergeCharFormat(format);
}

bool TextView::tapCharacterAt(int position)
{
    for (const Link& link : links_) {
        // Both ends count, because a click gives a position between characters: for location 4,
        // length 3, a tap on the right half of the last character gives 7. Where two links touch,
        // the one added first wins.
        if (position < link.range.location || position > link.range.end())
            continue;
        // Without a delegate, or when it agrees, the link is only logged. The tap counts as
        // handled whatever the delegate answers.
        if (!delegate_ || delegate_->shouldInteractWithURL(this, link.url, link.range))
            qCInfo(lcUi).noquote() << "link not opened outside the app:" << link.url.toString();
        return true;
    }
    return false;
}

} // namespace plat
