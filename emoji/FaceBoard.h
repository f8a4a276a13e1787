#pragma once

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QPointer>

class FaceBoard;
class FaceButton;
class GrayPageControl;

namespace plat {
class Button;
}

// Hears of the face keyboard's keys. Every call is optional.
class FaceBoardDelegate {
public:
    virtual ~FaceBoardDelegate() = default;
    // A face was appended to the attached inputTextView.
    virtual void textViewDidChange(plat::TextView* textView) {}
    // A face was tapped while an inlineTextView is attached: the listener
    // puts `text` into its editor itself.
    virtual void didSelectedEmonji(FaceBoard* board, const QString& text) {}
    // The delete key was tapped (after the attached inputs changed).
    virtual void faceBoardDidTapBackSpace(FaceBoard* board) {}
    // Then, as the delete key's last step, with the attached inputTextView.
    virtual void didChangeTextViewText(FaceBoard* board, plat::TextView* textView) {}
};

// The keyboard of the 85 faces (EmojiManager) that stands in for the system
// keyboard while the user picks faces: 320 x 216, four pages of 28 faces
// (7 x 4) that page sideways, page dots and a delete key.
//
// A face goes to whatever is attached: its text is appended to an
// inputTextField and an inputTextView, put as its picture at the cursor of
// an attachmentTextView, and offered to the delegate for an inlineTextView.
// The delete key removes from the end of the inputTextView (else the
// inputTextField) one whole emoji code when the text ends with one ("[001]",
// "[#谢谢]"; "(#name)" when the user default `emotion_flag` is "IM"),
// otherwise one whole character (an emoji character with all its units).
class FaceBoard : public plat::View, public plat::ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr int kFacesPerPage = 28;
    static constexpr int kPages = 4;

    explicit FaceBoard(QWidget* parent = nullptr);

    void setInputTextField(plat::TextField* field) { inputTextField_ = field; }
    plat::TextField* inputTextField() const { return inputTextField_; }
    void setInputTextView(plat::TextView* view) { inputTextView_ = view; }
    plat::TextView* inputTextView() const { return inputTextView_; }
    void setInlineTextView(plat::TextView* view) { inlineTextView_ = view; }
    plat::TextView* inlineTextView() const { return inlineTextView_; }
    void setAttachmentTextView(plat::TextView* view) { attachmentTextView_ = view; }
    plat::TextView* attachmentTextView() const { return attachmentTextView_; }
    void setDelegate(FaceBoardDelegate* delegate) { delegate_ = delegate; }
    FaceBoardDelegate* delegate() const { return delegate_.get(); }

    // The key actions.
    void faceButton(FaceButton* key);
    void backFace();
    void pageChange();
    void scrollViewDidEndDecelerating(plat::ScrollView* scrollView) override;

    // The parts, for the screens that host the board and for tests.
    plat::ScrollView* faceView() const { return faceView_; }
    GrayPageControl* pageControl() const { return pageControl_; }
    plat::Button* deleteButton() const { return deleteButton_; }
    // The key of face 1 ... 85.
    FaceButton* faceKey(int number) const { return keys_.value(number - 1); }

private:
    QPointer<plat::TextField> inputTextField_;
    QPointer<plat::TextView> inputTextView_;
    QPointer<plat::TextView> inlineTextView_;
    QPointer<plat::TextView> attachmentTextView_;
    plat::WeakDelegate<FaceBoardDelegate> delegate_;
    plat::ScrollView* faceView_ = nullptr;
    GrayPageControl* pageControl_ = nullptr;
    plat::Button* deleteButton_ = nullptr;
    QList<FaceButton*> keys_;
};
