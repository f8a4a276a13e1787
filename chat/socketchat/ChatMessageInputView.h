#pragma once

#include "emoji/FaceBoard.h"
#include "emoji/InlineFaceText.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WeakDelegate.h"

#include <QPointer>

class ChatMessageInputView;

namespace plat {
class Button;
}

// What the chat input bar tells its chat screen; every call has an empty
// default, and the bar makes a call only while it has a delegate.
class ChatMessageInputViewDelegate {
public:
    virtual ~ChatMessageInputViewDelegate() = default;
    virtual void chatmessageInputViewChangeType(ChatMessageInputView* bar, unsigned inputType) {}
    virtual void chatmessageInputViewSend(ChatMessageInputView* bar, const QString& text) {}
    virtual void chatmessageInputViewWillCancelEditing(ChatMessageInputView* bar, const QString& text) {}
    // An edit was refused: the text would be longer than the limit.
    virtual void chatmessageInputViewMaxText(ChatMessageInputView* bar, const QString& text) {}
    // 0 the photo library, 1 the camera.
    virtual void chatmessageInputViewNeedPhotoType(ChatMessageInputView* bar, int type) {}
    virtual void didStartRecordingVoiceAction() {}
    virtual void didCancelRecordingVoiceAction() {}
    virtual void didFinishRecoingVoiceAction() {}
    // Declared for the web-socket chat's bar; this bar never makes them.
    virtual void chatmessageInputViewHitReturnKey(ChatMessageInputView* bar) {}
    virtual void didSelectedMultipleMediaAction() {}
};

// The input bar of the web-socket chat screen: a voice/keyboard toggle, a
// text view (its return key sends), a hold-to-talk button in the text
// view's place, a face key that swaps the keyboard for the face board and a
// more key that swaps it for the photo and camera panel. It decides nothing
// about messages: it tells its delegate what the user did.
class ChatMessageInputView : public plat::ImageView, public plat::TextViewDelegate, public FaceBoardDelegate {
    Q_OBJECT
public:
    enum InputType : unsigned { Text = 0, Voice = 1, Media = 2, Face = 3 };

    explicit ChatMessageInputView(const QRect& frame, QWidget* parent = nullptr);
    ~ChatMessageInputView() override;

    ChatMessageInputViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ChatMessageInputViewDelegate* delegate) { delegate_ = delegate; }
    unsigned inputType() const { return inputType_; }
    void setInputType(unsigned type) { inputType_ = type; }
    int maxTextCount() const { return maxTextCount_; }
    void setMaxTextCount(int count) { maxTextCount_ = count; }
    double textViewHeight() const { return textViewHeight_; }
    void setTextViewHeight(double height) { textViewHeight_ = height; }

    plat::TextView* textView() const { return textView_; }
    // What is typed, with every face picture of the text view as its text.
    QString text() const { return faces_.text(textView_); }
    plat::Button* voiceButton() const { return voiceButton_; }
    plat::Button* faceButton() const { return faceButton_; }
    plat::Button* multiMediabutton() const { return multiMediabutton_; }
    plat::Button* talkButton() const { return talkButton_; }
    FaceBoard* faceBoard() const { return faceBoard_; }
    plat::View* mediaPanel() const { return mediaPanel_; }
    // The face board's send key.
    plat::Button* faceSendButton() const { return faceSendButton_; }
    plat::Button* photoButton() const { return photoButton_; }
    plat::Button* cameraButton() const { return cameraButton_; }

    // Switches what the bar shows by the key pressed (voice, face or more).
    void changeKeyboard(plat::Button* sender);
    void onSend();
    void onCancel();
    void onAdd();
    void pickup();
    void snap();
    void adjustTextViewHeightBy(double change);
    void holdDownButtonTouchDown();
    void holdDownButtonTouchUpOutside();
    void holdDownButtonTouchUpInside();

    // The text view's questions.
    bool shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                 const QString& replacementText) override;
    // The face board's keys.
    void didSelectedEmonji(FaceBoard* board, const QString& text) override;
    void faceBoardDidTapBackSpace(FaceBoard* board) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    plat::Button* makeKey(const QRect& frame, const QString& image);
    void setKeyImages(plat::Button* key, const QString& image);
    void buildMediaPanel();
    void drawBar();
    void tellType();

    plat::WeakDelegate<ChatMessageInputViewDelegate> delegate_;
    unsigned inputType_ = Text;
    int maxTextCount_ = 140;
    double textViewHeight_ = 30;
    plat::TextView* textView_ = nullptr;
    InlineFaceText faces_{QSizeF(15, 15)};
    plat::Button* voiceButton_ = nullptr;
    plat::Button* faceButton_ = nullptr;
    plat::Button* multiMediabutton_ = nullptr;
    plat::Button* talkButton_ = nullptr;
    QPointer<FaceBoard> faceBoard_;
    QPointer<plat::View> mediaPanel_;
    plat::Button* faceSendButton_ = nullptr;
    plat::Button* photoButton_ = nullptr;
    plat::Button* cameraButton_ = nullptr;
};
