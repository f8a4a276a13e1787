#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>

class QLineEdit;

namespace plat {

class TextField;

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad
};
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
    virtual bool shouldChangeCharactersInRange(TextField* textField, const Range& range,
                                               const QString& replacementString)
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
class TextField : public Control, public TextInput {
    Q_OBJECT
public:
    enum class BorderStyle { None, Line, Bezel, RoundedRect };
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };

    explicit TextField(QWidget* parent = nullptr);
    TextField(const QRect& frame, QWidget* parent);
    ~TextField() override;

    QString text() const override;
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

    bool isEditing() const { return editing_; }

    int cursorPosition() const;
    void setCursorPosition(int position);
    // The selection, or the cursor as an empty range.
    Range selectedRange() const override;
    void setSelectedRange(const Range& range);

    // The return key (typeText() sends one for a "\n"): asks the delegate,
    // then sends EditingDidEndOnExit.
    void pressReturn() override;
    // A tap on the field: it becomes the first responder.
    bool tap() override;

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    void typeKey(const QString& key) override;
    QString pastedText(const QString& text) const override;
    bool hidesText() const override { return secure_; }
    bool acceptsKeyboard() const override { return isEnabled(); }
    bool delegateAllowsBeginning() override;
    bool delegateAllowsEnding() override;
    void beganEditing() override;
    void endedEditing() override;
    void clearComposition() override;
    bool delegateAllowsReplacing(const Range& range, const QString& replacement) override;
    void applyReplacement(const Range& range, const QString& replacement) override;

private:
    friend class TextFieldEditor;
    void setSideView(QPointer<QWidget>& slot, ViewMode& slotMode, QWidget* view, ViewMode mode);
    void updateSideViews();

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
