#pragma once

#include "platform/ui/Responder.h"
#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

class QPlainTextEdit;

namespace plat {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView* textView) { return true; }
    virtual void textViewDidBeginEditing(TextView* textView) {}
    virtual bool textViewShouldEndEditing(TextView* textView) { return true; }
    virtual void textViewDidEndEditing(TextView* textView) {}
    // Asked before every change the user makes (the return key inserts a
    // "\n" through here). Answering false keeps the text as it is then.
    virtual bool shouldChangeTextInRange(TextView* textView, const Range& range, const QString& replacementText)
    {
        return true;
    }
    // After a change the user made (not after setText()).
    virtual void textViewDidChange(TextView* textView) {}
    virtual void textViewDidChangeSelection(TextView* textView) {}
};

// A multi-line text input that scrolls its text. Every change a user makes
// goes through the delegate's shouldChangeTextInRange; setText() in code
// does not and tells nothing.
class TextView : public View, public FirstResponder {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);
    TextView(const QRect& frame, QWidget* parent);
    ~TextView() override;

    QString text() const;
    void setText(const QString& text);
    void setFont(const QFont& font);
    void setTextColor(const QColor& color);
    void setTextAlignment(Qt::Alignment alignment);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    Range selectedRange() const;
    void setSelectedRange(const Range& range);
    void setCursorPosition(int position) { setSelectedRange(Range{position, 0}); }
    void scrollRangeToVisible(const Range& range);

    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }
    TextViewDelegate* delegate() const { return delegate_.get(); }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    // Test hooks: one key per character at the cursor ("\n" is the return
    // key), a paste, the return key, a backspace, and a tap on the view.
    void typeText(const QString& text);
    void paste(const QString& text);
    void pressReturn();
    void deleteBackward();
    bool tap() override;

    // The user's edits, each one checked with the delegate.
    void insertText(const QString& text);
    void replaceRange(const Range& range, const QString& replacement);

signals:
    // After every change of the text, by the user or in code (for views
    // such as a hint shown while the text is empty).
    void textDidChange();

protected:
    void forceResignFirstResponder() override;
    void layoutSubviews() override;

private:
    friend class TextViewEditor;
    bool ensureEditing();
    void finishEditing();
    void deleteForward();
    void cut();

    QPlainTextEdit* editor_ = nullptr;
    WeakDelegate<TextViewDelegate> delegate_;
    bool editable_ = true;
    bool settingText_ = false;
};

} // namespace plat
