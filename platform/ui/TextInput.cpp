/*
 * Hands the keyboard from one input to another and turns the user's edits into range replacements.
 * Insertions and deletions end in replaceRange(), which clamps the range, asks the delegate and
 * only then lets the input write. Focus and press events lead to becomeFirstResponder();
 * focusFromWindow_ tells the two paths whether the focus came from the window or from the user. A
 * delegate may delete the input inside a callback, so several methods watch the widget and stop
 * once it is gone.
 */
#include "platform/ui/TextInput.h"

#include "platform/keychain/Pasteboard.h"
#include "platform/ui/HeldKeys.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextEditing.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <utility>

namespace plat {

bool TextInput::isFirstResponder() const
{
    return Responder::current() == widget_;
}

bool TextInput::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!acceptsKeyboard())
        return false;
    QPointer<QWidget> self(widget_);
    if (!delegateAllowsBeginning() || !self)
        return false;
    // The present holder is asked after this input's own delegate has agreed and before anything
    // changes, so a refusal leaves it editing as it was.
    if (QWidget* current = Responder::current(); current && current != widget_ && !Responder::resign(current, false))
        return false;
    // Must precede beganEditing(): that may focus the editor, and editorFocusedIn() returns early
    // only if this input is already the first responder. Otherwise the delegate would be asked
    // again.
    Responder::setCurrent(widget_);
    beganEditing();
    Keyboard::inputBegan(widget_, inputView_, inputAccessoryView_);
    return true;
}

bool TextInput::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (!delegateAllowsEnding())
        return false;
    forceResignFirstResponder();
    return true;
}

void TextInput::forceResignFirstResponder()
{
    if (!isFirstResponder())
        return;
    // Runs while the input is still the first responder, so the composed word is an ordinary edit
    // the delegate may refuse.
    if (!composing_.isEmpty()) {
        QPointer<QWidget> self(widget_);
        // An input method may commit the word itself when told to stop.
        QGuiApplication::inputMethod()->reset();
        if (!self)
            return;
        // Still set only if the reset did not make the input method commit; a commit handled by
        // then has emptied it, and the word must not be typed twice.
        if (!composing_.isEmpty()) {
            // Taken out first, since clearComposition() may empty composing_ itself.
            const QString word = std::exchange(composing_, QString());
            clearComposition();
            insertText(word);
            if (!self)
                return; // the delegate let the input go
        }
    }
    Responder::clearIf(widget_);
    endedEditing();
    Keyboard::inputEnded(widget_);
}

void TextInput::setInputView(QWidget* view)
{
    if (inputView_ == view)
        return;
    inputView_ = view;
    // Without the keyboard the view is just remembered; becomeFirstResponder() passes it on later.
    if (isFirstResponder())
        Keyboard::inputViewChanged(widget_, view, inputAccessoryView_);
}

void TextInput::setInputAccessoryView(QWidget* view)
{
    if (inputAccessoryView_ == view)
        return;
    inputAccessoryView_ = view;
    if (isFirstResponder())
        Keyboard::inputViewChanged(widget_, inputView_, view);
}

bool TextInput::ensureEditing()
{
    return isFirstResponder() || becomeFirstResponder();
}

void TextInput::editorFocusedIn(QWidget* editor, const QFocusEvent* event)
{
    focusFromWindow_ = false;
    if (isFirstResponder())
        return;
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        // Let go after the events at hand, unless one of them is a press.
        focusFromWindow_ = true;
        // The editor is the timer's context, so its deletion cancels the call. A later focus for
        // another reason clears the flag, and a press that took the keyboard makes the second test
        // fail.
        QTimer::singleShot(0, editor, [editor, this] {
            if (std::exchange(focusFromWindow_, false) && !isFirstResponder()) {
                editor->clearFocus();
                HeldKeys::shared().hold();
            }
        });
        return;
    }
    if (acceptsKeyboard() && !becomeFirstResponder())
        QTimer::singleShot(0, editor, [editor, this] {
            // Asked again because the input may have become first responder before the timer ran.
            if (!isFirstResponder())
                editor->clearFocus();
        });
}

void TextInput::editorPressed(QWidget* editor, const QMouseEvent* event)
{
    // A focus the press itself gave has asked the delegate already.
    const bool askedByThisPress = editor->hasFocus() && !focusFromWindow_;
    if (event->button() != Qt::LeftButton)
        return;
    // After a refusal the editor keeps the focus until the timer runs; this test spares the
    // delegate a second question for the same press.
    if (!askedByThisPress && acceptsKeyboard() && !isFirstResponder())
        becomeFirstResponder();
    // Keys typed after this press that came before it (a window manager
    // held it) go where it put the keyboard.
    if (isFirstResponder())
        HeldKeys::shared().deliverAfter(event->timestamp(), editor);
}

void TextInput::replaceRange(const Range& range, const QString& replacement)
{
    const Range r = textediting::clamped(range, int(text().size()));
    QPointer<QWidget> self(widget_);
    if (!delegateAllowsReplacing(r, replacement))
        return; // whatever the delegate did to the text stays
    if (!self)
        return;
    applyReplacement(r, replacement);
}

void TextInput::insertText(const QString& text)
{
    replaceRange(selectedRange(), text);
}

void TextInput::deleteBackward()
{
    if (!ensureEditing())
        return;
    const Range selection = selectedRange();
    const Range r = selection.length > 0 ? selection : textediting::characterBefore(text(), selection.location);
    // With nothing to delete the delegate is not asked.
    if (r.length > 0)
        replaceRange(r, QString());
}

void TextInput::deleteForward()
{
    const Range selection = selectedRange();
    const Range r = selection.length > 0 ? selection : textediting::characterAfter(text(), selection.location);
    if (r.length > 0)
        replaceRange(r, QString());
}

void TextInput::cut()
{
    const Range selection = selectedRange();
    if (selection.length == 0 || hidesText())
        return;
    // Copied before the delegate is asked, so the clipboard changes even if the removal is
    // refused.
    Pasteboard::setGeneralString(text().mid(selection.location, selection.length));
    replaceRange(selection, QString());
}

void TextInput::typeText(const QString& text)
{
    if (!ensureEditing())
        return;
    QPointer<QWidget> self(widget_);
    for (const QString& key : textediting::keystrokes(text)) {
        if (!self)
            return;
        typeKey(key);
    }
}

void TextInput::paste(const QString& text)
{
    // An empty paste does not even take the keyboard.
    if (!text.isEmpty() && ensureEditing())
        insertText(pastedText(text));
}

} // namespace plat
