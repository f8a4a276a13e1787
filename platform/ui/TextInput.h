#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QFocusEvent;
class QMouseEvent;

namespace plat {

// What text fields and text views share: taking and giving up the keyboard,
// and the editing commands a user gives (typing, backspace, forward delete,
// cut, paste), each one a replacement of a range that the input's delegate
// may veto. An input supplies its text, its selection, its delegate's
// answers, how it writes a change and what it shows while editing.
class TextInput : public FirstResponder {
public:
    // Taking the keyboard asks the delegate, then the input holding it now.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    virtual QString text() const = 0;
    // The selection, or the cursor as an empty range.
    virtual Range selectedRange() const = 0;

    // What stands in for the system keyboard while this input has the
    // keyboard (a face board, a media panel); none for the system keyboard.
    // The input does not own it. A change while editing swaps it at once.
    QWidget* inputView() const { return inputView_; }
    void setInputView(QWidget* view);
    // A bar shown right above the keyboard (or the input view) while this
    // input has the keyboard; the keyboard's frame includes it. The input
    // does not own it.
    QWidget* inputAccessoryView() const { return inputAccessoryView_; }
    void setInputAccessoryView(QWidget* view);

    // Test hooks, the paths a user takes. typeText() sends one key per
    // character at the cursor; the input becomes first responder first, as a
    // tap would make it.
    void typeText(const QString& text);
    void paste(const QString& text);
    virtual void pressReturn() = 0;
    void deleteBackward();

    // The user's edits, each one checked with the delegate.
    void insertText(const QString& text);
    void replaceRange(const Range& range, const QString& replacement);

protected:
    // `widget` is the input itself, watched so that a delegate deleting it
    // in the middle of an edit stops the edit.
    explicit TextInput(QWidget* widget) : widget_(widget) {}

    void forceResignFirstResponder() override;
    bool ensureEditing();

    // Qt's keyboard focus reaching the input's `editor`: a click or the app
    // put it there, and the input takes the keyboard (the editor lets go of
    // the focus when the input may not). The focus a window coming up gives
    // its first input by itself is let go once the events at hand are done:
    // on the phone only a tap or the app raises the keyboard.
    void editorFocusedIn(QWidget* editor, const QFocusEvent* event);
    // A click on the editor gives the input the keyboard at once. Most
    // clicks have done so through the focus already; the one that brings an
    // inactive window up has not, in either order the desktop delivers the
    // two: the press before the window is active (Qt then hands its focus
    // on as if the window had given it), or the window's focus before the
    // press (which then finds the editor focused, but only by the window).
    // The second press of a double click counts too: Qt makes it one when
    // the click before was on the same spot a moment ago, even if the
    // window went behind another in between.
    // Keys typed after the click that reached the app before it (a window
    // manager held it) follow into the input (HeldKeys).
    void editorPressed(QWidget* editor, const QMouseEvent* event);

    // Whether the input may take the keyboard at all (enabled, editable).
    virtual bool acceptsKeyboard() const = 0;
    virtual bool delegateAllowsBeginning() = 0;
    virtual bool delegateAllowsEnding() = 0;
    // The input has become the first responder: it shows the cursor and
    // tells of it. endedEditing() undoes that once it is no longer one.
    virtual void beganEditing() = 0;
    virtual void endedEditing() = 0;
    void deleteForward();
    void cut();

    // One key of typeText(), already split into whole characters.
    virtual void typeKey(const QString& key) = 0;
    // The text a paste inserts (a one-line input folds line breaks).
    virtual QString pastedText(const QString& text) const { return text; }
    // A hidden text (a password) is never put on the clipboard.
    virtual bool hidesText() const { return false; }
    // Asks the delegate whether the user's change may happen; `range` is
    // already inside the text.
    virtual bool delegateAllowsReplacing(const Range& range, const QString& replacement) = 0;
    // Writes an allowed change, places the cursor after it and tells of it.
    virtual void applyReplacement(const Range& range, const QString& replacement) = 0;

    // The word the input method is composing: shown in the input but not
    // yet part of its text. Giving up the keyboard types it, so a tap on a
    // send button takes the text as the user sees it.
    void setComposing(const QString& word) { composing_ = word; }
    // Takes the composed word off the input's display.
    virtual void clearComposition() = 0;

private:
    QWidget* widget_;
    QPointer<QWidget> inputView_;
    QPointer<QWidget> inputAccessoryView_;
    QString composing_;
    // The editor has the focus only because its window came up.
    bool focusFromWindow_ = false;
};

} // namespace plat
