#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Responder.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>

class QLineEdit;

namespace plat {

class TextField;

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Next, Done, Send, Search, Join };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField* textField) { return true; }
    virtual void textFieldDidBeginEditing(TextField* textField) {}
    virtual bool textFieldShouldEndEditing(TextField* textField) { return true; }
    virtual void textFieldDidEndEditing(TextField* textField) {}
    // Asked before every change the user makes (typing, deleting, pasting).
    // Answering false keeps the text as it is then: a delegate may set the
    // text itself here and answer false.
    virtual bool shouldChangeCharactersInRange(TextField* textField, const Range& range, const QString& replacementString)
    {
        return true;
    }
    virtual bool textFieldShouldClear(TextField* textField) { return true; }
    // The return key; it never inserts anything in a one-line field.
    virtual bool textFieldShouldReturn(TextField* textField) { return true; }
};

// A one-line text input. Every change a user makes goes through the
// delegate's shouldChangeCharactersInRange (key presses, input methods,
// paste and cut, and the test hooks typeText and paste); setText() in code
// does not. Control events: EditingDidBegin, EditingChanged, EditingDidEnd,
// EditingDidEndOnExit (return key).
class TextField : public Control, public FirstResponder {
    Q_OBJECT
public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };

    explicit TextField(QWidget* parent = nullptr);
    TextField(const QRect& frame, QWidget* parent);
    ~TextField() override;

    QString text() const;
    void setText(const QString& text);
    QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    void setFont(const QFont& font);
    void setTextColor(const QColor& color);
    // Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight.
    void setTextAlignment(Qt::Alignment alignment);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool secure);
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    BorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(BorderStyle style);
    void setClearButtonMode(ViewMode mode);
    // A view at the left of the text (an icon), shown in the given mode.
    void setLeftView(QWidget* view, ViewMode mode = ViewMode::Always);
    void setRightView(QWidget* view, ViewMode mode = ViewMode::Always);

    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }
    TextFieldDelegate* delegate() const { return delegate_.get(); }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;
    bool isEditing() const { return editing_; }

    int cursorPosition() const;
    void setCursorPosition(int position);
    // The selection, or the cursor as an empty range.
    Range selectedRange() const;
    void setSelectedRange(const Range& range);

    // Test hooks, the paths a user takes. typeText() sends one key per
    // character at the cursor (a "\n" is the return key); the field becomes
    // first responder first, as a tap would make it.
    void typeText(const QString& text);
    void paste(const QString& text);
    void pressReturn();
    void deleteBackward();
    // A tap on the field: it becomes the first responder.
    bool tap() override;

    // The user's edits, each one checked with the delegate.
    void insertText(const QString& text);
    void replaceRange(const Range& range, const QString& replacement);

protected:
    void forceResignFirstResponder() override;
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TextFieldEditor;
    void finishEditing();
    void deleteForward();
    void cut();
    void updateSideViews();
    bool ensureEditing();

    QLineEdit* editor_ = nullptr;
    WeakDelegate<TextFieldDelegate> delegate_;
    bool editing_ = false;
    bool secure_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    BorderStyle borderStyle_ = BorderStyle::None;
    ViewMode clearMode_ = ViewMode::Never;
    QPointer<QWidget> leftView_;
    QPointer<QWidget> rightView_;
    ViewMode leftMode_ = ViewMode::Always;
    ViewMode rightMode_ = ViewMode::Always;
    QWidget* clearButton_ = nullptr;
};

} // namespace plat
