/*
 * Runs a chat input bar whose one text view serves the system keyboard, a face board and a media
 * panel, with a hold-to-talk button lying over it. The three keys end in changeKeyboard, which
 * swaps the text view's input view, records the new type and tells the delegate. Typed text passes
 * through shouldChangeTextInRange, where return, the length limit and face pictures are dealt with
 * in that order. Recording and photo picking are just passed on to the delegate.
 */
#include "chat/socketchat/ChatMessageInputView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace {

const QColor kPanelGrey = QColor::fromRgbF(0.9608f, 0.9608f, 0.9608f);

plat::Label* panelLabel(const QString& text, const QPoint& centre, QWidget* parent)
{
    auto* label = new plat::Label(parent);
    label->setText(text);
    label->setFont(plat::Font::fontWithName(QStringLiteral("HelveticaNeue"), 14));
    label->setTextColor(Qt::black);
    label->setBackgroundColor(Qt::transparent);
    // The label takes its size from the text and font set above, and must have it before it is
    // centred: the centre places a frame of known size.
    label->sizeToFit();
    label->setCenter(centre);
    return label;
}

} // namespace

ChatMessageInputView::ChatMessageInputView(const QRect& frame, QWidget* parent) : ImageView(frame, parent)
{
    setUserInteractionEnabled(true);

    voiceButton_ = makeKey(QRect(8, 5, 35, 35), QStringLiteral("voice"));

    textView_ = new plat::TextView(QRect(45, 5, 190, 30), this);
    textView_->setFont(plat::Font::fontWithName(QStringLiteral("HelveticaNeue"), 14));
    textView_->setBackgroundColor(Qt::white);
    textView_->setBorder(1, QColor(0xb4, 0xb4, 0xb4));
    textView_->setCornerRadius(3);
    textView_->setDelegate(this);

    // The talk button covers the same stretch of the bar as the text view. Both exist all the
    // time; changeKeyboard shows one and hides the other through their alpha, and the bar starts
    // with the text view visible.
    talkButton_ = new plat::Button(QRect(45, 2, 190, 40), this);
    const plat::EdgeInsets caps{9, 9, 9, 9};
    talkButton_->setBackgroundImage(
        plat::Image::stretched(plat::Image::named(QStringLiteral("VoiceBtn_Black")), caps, QSize(190, 40)));
    talkButton_->setBackgroundImage(
        plat::Image::stretched(plat::Image::named(QStringLiteral("VoiceBtn_BlackHL")), caps, QSize(190, 40)),
        plat::ControlStateHighlighted);
    talkButton_->setTitle(QStringLiteral("按住说话"));
    talkButton_->setTitle(QStringLiteral("松开结束"), plat::ControlStateHighlighted);
    talkButton_->setTitleColor(Qt::darkGray);
    talkButton_->setTitleColor(Qt::darkGray, plat::ControlStateHighlighted);
    talkButton_->setAlpha(0);
    talkButton_->addTarget([this] { holdDownButtonTouchDown(); }, plat::ControlEvent::TouchDown);
    talkButton_->addTarget([this] { holdDownButtonTouchUpOutside(); }, plat::ControlEvent::TouchUpOutside);
    talkButton_->addTarget([this] { holdDownButtonTouchUpInside(); }, plat::ControlEvent::TouchUpInside);

    faceButton_ = makeKey(QRect(235, 4, 35, 35), QStringLiteral("face"));
    multiMediabutton_ = makeKey(QRect(275, 4, 35, 35), QStringLiteral("multiMedia"));

    // Made without a parent, because the board is shown as the text view's input view and not
    // inside the bar. The destructor therefore deletes it, and the QPointer reads null if
    // something else destroyed it earlier.
    faceBoard_ = new FaceBoard;
    faceBoard_->setDelegate(this);
    faceBoard_->setInlineTextView(textView_);
    faceBoard_->hide();
    buildMediaPanel();
    drawBar();
}

ChatMessageInputView::~ChatMessageInputView()
{
    // The board and the panel stand in the window while they are the
    // keyboard; they go with the bar.
    delete faceBoard_.data();
    delete mediaPanel_.data();
}

plat::Button* ChatMessageInputView::makeKey(const QRect& frame, const QString& image)
{
    auto* key = new plat::Button(frame, this);
    setKeyImages(key, image);
    // One handler serves all three keys and tells them apart by pointer, so the result of makeKey
    // has to be stored in the member that changeKeyboard compares with.
    key->addTarget([this, key] { changeKeyboard(key); });
    return key;
}

void ChatMessageInputView::setKeyImages(plat::Button* key, const QString& image)
{
    key->setImage(plat::Image::named(image));
    // The pressed picture is found by name: "voice" needs a "voice_HL" beside it.
    key->setImage(plat::Image::named(image + QStringLiteral("_HL")), plat::ControlStateHighlighted);
}

void ChatMessageInputView::buildMediaPanel()
{
    auto* panel = new plat::View(QRect(0, 0, 320, 216));
    panel->setBackgroundColor(kPanelGrey);
    photoButton_ = new plat::Button(QRect(5, 5, 70, 70), panel);
    photoButton_->setImage(plat::Image::named(QStringLiteral("sharemore_pic")));
    photoButton_->addTarget([this] { pickup(); });
    panelLabel(QStringLiteral("照片"), QPoint(39, 77), panel);
    cameraButton_ = new plat::Button(QRect(75, 5, 70, 70), panel);
    cameraButton_->setImage(plat::Image::named(QStringLiteral("sharemore_video")));
    cameraButton_->addTarget([this] { snap(); });
    panelLabel(QStringLiteral("拍摄"), QPoint(108, 77), panel);
    panel->hide();
    mediaPanel_ = panel;
}

void ChatMessageInputView::resizeEvent(QResizeEvent* event)
{
    ImageView::resizeEvent(event);
    drawBar();
}

void ChatMessageInputView::drawBar()
{
    // The picture is stretched to the bar's exact size, so it has to be made again after each
    // resize; the constructor makes the first one.
    setImage(plat::Image::stretched(plat::Image::named(QStringLiteral("input-bar-flat")), plat::EdgeInsets{2, 0, 0, 0},
                                    size()));
}

void ChatMessageInputView::tellType()
{
    if (auto* d = delegate_.get())
        d->chatmessageInputViewChangeType(this, inputType_);
}

// Each key toggles between its own mode and Text, but the face key opens the board from Text
// alone: pressed in Voice, Media or Face it brings back the system keyboard. A null input view
// stands for that keyboard. A sender that is none of the three keys changes nothing and is not
// reported.
void ChatMessageInputView::changeKeyboard(plat::Button* sender)
{
    if (sender == voiceButton_) {
        if (inputType_ == Voice) {
            setKeyImages(voiceButton_, QStringLiteral("voice"));
            textView_->setAlpha(1);
            talkButton_->setAlpha(0);
            textView_->setInputView(nullptr);
            textView_->becomeFirstResponder();
            inputType_ = Text;
        } else {
            setKeyImages(voiceButton_, QStringLiteral("keyborad"));
            textView_->resignFirstResponder();
            textView_->setAlpha(0);
            talkButton_->setAlpha(1);
            inputType_ = Voice;
        }
    } else if (sender == faceButton_) {
        // Focus is given up before the input view is changed and taken again afterwards, so that
        // the new keyboard comes up in place of the old one.
        textView_->resignFirstResponder();
        if (inputType_ != Text) {
            setKeyImages(faceButton_, QStringLiteral("face"));
            textView_->setInputView(nullptr);
            textView_->setAlpha(1);
            talkButton_->setAlpha(0);
            textView_->becomeFirstResponder();
            inputType_ = Text;
        } else {
            setKeyImages(faceButton_, QStringLiteral("keyborad"));
            // Made on the first opening of the board and kept for later ones. It is a child of the
            // board, so it goes when the board does.
            if (!faceSendButton_) {
                faceSendButton_ = new plat::Button(plat::Button::Type::System, faceBoard_);
                faceSendButton_->setFrame(QRect(229, 182, 38, 28));
                faceSendButton_->setTitle(QStringLiteral("发送"));
                faceSendButton_->setTitleColor(QColor(0x00, 0x7a, 0xff));
                faceSendButton_->addTarget([this] { onSend(); });
            }
            textView_->setInputView(faceBoard_);
            textView_->becomeFirstResponder();
            inputType_ = Face;
        }
    } else if (sender == multiMediabutton_) {
        if (inputType_ == Media) {
            textView_->setInputView(nullptr);
            textView_->resignFirstResponder();
            setTranslation(QPoint(0, 5));
            inputType_ = Text;
        } else {
            textView_->resignFirstResponder();
            textView_->setInputView(mediaPanel_);
            textView_->becomeFirstResponder();
            inputType_ = Media;
        }
    } else {
        return;
    }
    tellType();
}

// Hands over the text as it stands, even when empty, and leaves the text view filled. The return
// key differs: it skips an empty text and clears the view afterwards.
void ChatMessageInputView::onSend()
{
    if (auto* d = delegate_.get())
        d->chatmessageInputViewSend(this, text());
}

void ChatMessageInputView::onCancel()
{
    if (auto* d = delegate_.get())
        d->chatmessageInputViewWillCancelEditing(this, text());
}

// Flips the recorded type between Face and Text and reports it, without touching the keyboard or
// the key pictures.
void ChatMessageInputView::onAdd()
{
    inputType_ = inputType_ == Face ? Text : Face;
    tellType();
}

// The delegate is called first, so inputType() still gives the old mode during that call; the bar
// must also outlive the call, since a member is written after it. The change to Text is not
// reported, and without a delegate the type stays as it was.
void ChatMessageInputView::pickup()
{
    if (auto* d = delegate_.get()) {
        d->chatmessageInputViewNeedPhotoType(this, 0);
        inputType_ = Text;
    }
}

void ChatMessageInputView::snap()
{
    if (auto* d = delegate_.get()) {
        d->chatmessageInputViewNeedPhotoType(this, 1);
        inputType_ = Text;
    }
}

// The change is cut to whole points towards zero: 7.9 adds 7 and -7.9 takes away 7. The value
// behind textViewHeight() is left alone.
void ChatMessageInputView::adjustTextViewHeightBy(double change)
{
    QRect frame = textView_->frame();
    frame.setHeight(frame.height() + int(change));
    textView_->setFrame(frame);
}

// A press starts a recording, and one of the two release handlers below ends it: a release off the
// button cancels, a release on it finishes.
void ChatMessageInputView::holdDownButtonTouchDown()
{
    if (auto* d = delegate_.get())
        d->didStartRecordingVoiceAction();
}

void ChatMessageInputView::holdDownButtonTouchUpOutside()
{
    if (auto* d = delegate_.get())
        d->didCancelRecordingVoiceAction();
}

void ChatMessageInputView::holdDownButtonTouchUpInside()
{
    if (auto* d = delegate_.get())
        d->didFinishRecoingVoiceAction();
}

bool ChatMessageInputView::shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                                   const QString& replacementText)
{
    // The second question of a face going in as its picture: the face text
    // was let through already.
    if (faces_.isInsertingPicture())
        return faces_.shouldChangeTextInRange(textView, range, replacementText);
    // Tested before the limit, so a full text can still be sent. The match is for a lone line
    // break; a longer insertion that contains one goes on to the checks below.
    if (replacementText == QLatin1String("\n")) {
        // The return key sends instead of breaking the line.
        if (auto* d = delegate_.get()) {
            // Copied before the view is cleared, because text() reads the view afresh on each
            // call.
            const QString typed = text();
            if (!typed.isEmpty())
                d->chatmessageInputViewSend(this, typed);
            textView_->setText(QString());
        }
        return false;
    }
    // Deleting is always allowed; an insertion is refused once the text holds
    // the limit, so the one that reaches it goes in whole. Faces count as
    // their texts.
    const QString typed = text();
    // With a limit of 140, a text of 139 still takes an insertion of 5 and grows to 144; the next
    // insertion is refused and reported.
    if (!replacementText.isEmpty() && typed.size() >= maxTextCount_) {
        if (auto* d = delegate_.get())
            d->chatmessageInputViewMaxText(this, typed);
        return false;
    }
    return faces_.shouldChangeTextInRange(textView, range, replacementText);
}

void ChatMessageInputView::didSelectedEmonji(FaceBoard*, const QString& text)
{
    if (!text.isEmpty())
        textView_->insertText(text);
}

void ChatMessageInputView::faceBoardDidTapBackSpace(FaceBoard*)
{
    textView_->deleteBackward();
}
