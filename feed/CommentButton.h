#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <QPointer>

namespace plat {
class Button;
}

class ViewOnKeyboardDelegate {
public:
    virtual ~ViewOnKeyboardDelegate() = default;
    virtual void receiveText() = 0;
};

// The comment bar shown above the keyboard: a growing text field of at most
// 140 characters and a send button. The send button and the return key both
// hand the text on; the line end is never typed.
class ViewOnKeyboard : public plat::View, public plat::TextViewDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 140;

    explicit ViewOnKeyboard(const QRect& frame, QWidget* parent = nullptr);

    plat::TextView* textView() const { return textView_; }
    plat::Button* sendbutton() const { return sendbutton_; }
    void setDelegate(ViewOnKeyboardDelegate* delegate) { delegate_ = delegate; }

    // The send button's action.
    void sendmesssage();

    bool shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                 const QString& replacementText) override;
    void textViewDidChange(plat::TextView* textView) override;

private:
    void fitToText();

    plat::TextView* textView_ = nullptr;
    plat::Button* sendbutton_ = nullptr;
    plat::WeakDelegate<ViewOnKeyboardDelegate> delegate_;
};

class CommentButtonDelegate {
public:
    virtual ~CommentButtonDelegate() = default;
    virtual void sendmsg(const QString& text) = 0;
};

// The comment button of a feed cell. Taking the keyboard brings up its
// comment bar over the keyboard with the typing in the bar; the bar's text
// goes to the delegate once, and the bar goes away.
class CommentButton : public plat::Button, public ViewOnKeyboardDelegate {
    Q_OBJECT
public:
    explicit CommentButton(const QRect& frame, QWidget* parent = nullptr);
    ~CommentButton() override;

    void setDelegate(CommentButtonDelegate* delegate) { delegate_ = delegate; }
    ViewOnKeyboard* inputAccessoryView() const { return bar_; }
    bool issend() const { return issend_; }

    // Brings up the keyboard with the bar, the typing in the bar's field.
    bool becomeFirstResponder();
    void receiveText() override;
    // A copy of the bar's text, the bar emptied.
    QString makeText();

private:
    void hideBar();

    QPointer<ViewOnKeyboard> bar_;
    plat::WeakDelegate<CommentButtonDelegate> delegate_;
    bool issend_ = false;
};
