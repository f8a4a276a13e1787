#pragma once

#include "emoji/InlineFaceText.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WeakDelegate.h"

#include <QStringList>

class FaceButton;
class MessageInputView;

namespace plat {
class Button;
}

class MessageInputViewDelegate {
public:
    virtual ~MessageInputViewDelegate() = default;
    // The face key flipped the input: 0 the system keyboard, 1 the emoji one.
    virtual void messageInputViewChangeType(MessageInputView* view, quint64 inputType) {}
    // The send key, with the editor's text (emoji as their texts).
    virtual void messageInputViewSend(MessageInputView* view, const QString& text) {}
    // An insertion was refused at the limit; the current text.
    virtual void messageInputViewMaxText(MessageInputView* view, const QString& text) {}
};

// The one-line comment bar of the photo comments: a face key, an editor
// that shows each emoji text of the face table (EmojiManager) as its
// picture, and a send key. The editor takes an insertion only while its
// text (emoji counted by their texts) is shorter than maxTextCount, so the
// last accepted insertion may pass the limit by its own length; a bar
// whose limit was never set takes nothing. The bar neither checks nor
// clears what it sends.
class MessageInputView : public plat::ImageView, public plat::TextViewDelegate {
    Q_OBJECT
public:
    explicit MessageInputView(const QRect& frame, QWidget* parent = nullptr);
    ~MessageInputView() override;

    void setDelegate(MessageInputViewDelegate* delegate) { delegate_ = delegate; }
    qint64 maxTextCount() const { return maxTextCount_; }
    void setMaxTextCount(qint64 count) { maxTextCount_ = count; }
    quint64 inputType() const { return inputType_; }

    // The editor's content with every picture as the text it stands for.
    QString text() const;

    void changeKeyboard();
    void onSend();

    bool shouldChangeTextInRange(plat::TextView* view, const plat::Range& range, const QString& text) override;

    plat::TextView* textView = nullptr;
    FaceButton* faceButton = nullptr;
    plat::Button* sendButton = nullptr;

private:
    void showFaceKeyPictures();

    plat::WeakDelegate<MessageInputViewDelegate> delegate_;
    qint64 maxTextCount_ = 0;
    quint64 inputType_ = 0;
    InlineFaceText faces_{QSizeF(15, 15)};
};

class EmojiMessageInputView;

class EmojiMessageInputViewDelegate {
public:
    virtual ~EmojiMessageInputViewDelegate() = default;
    virtual void emojiMessageInputViewSend(EmojiMessageInputView* view, const QString& text) {}
};

// The send bar of the net-disk upload screen: a 40-high panel with a send
// key; it has no text view of its own, so it sends no text.
class EmojiMessageInputView : public plat::View {
    Q_OBJECT
public:
    explicit EmojiMessageInputView(const QRect& frame, QWidget* parent = nullptr);

    void setDelegate(EmojiMessageInputViewDelegate* delegate) { delegate_ = delegate; }
    void onSend();

    plat::ImageView* textPanel = nullptr;
    plat::Button* sendButton = nullptr;
    plat::TextView* textView = nullptr; // none in this app
    FaceButton* faceButton = nullptr;   // none in this app
    quint64 inputType = 0;

private:
    plat::WeakDelegate<EmojiMessageInputViewDelegate> delegate_;
};
