#pragma once

#include <QString>

namespace plat {
class TextView;
}

// What the message kit's own input bar tells its owner. No screen attaches
// that bar; the message-kit chat screen answers these all the same.
class TavoMessageInputViewDelegate {
public:
    virtual ~TavoMessageInputViewDelegate() = default;
    virtual void inputTextViewWillBeginEditing(plat::TextView* textView) {}
    virtual void inputTextViewDidBeginEditing(plat::TextView* textView) {}
    virtual void didChangeSendVoiceAction(bool changed) {}
    virtual void didSendTextAction(const QString& text) {}
    virtual void didSelectedMultipleMediaAction() {}
    virtual void didSendFaceAction(bool sendFace) {}
    virtual void didStartRecordingVoiceAction() {}
    virtual void didCancelRecordingVoiceAction() {}
    virtual void didFinishRecoingVoiceAction() {}
    virtual void didDragOutsideAction() {}
    virtual void didDragInsideAction() {}
};

// The message kit's input bar, as far as the kit's bubbles need it.
class TavoMessageInputView {
public:
    // One line of the bar's 16-point text with its insets: the height of a
    // voice bubble.
    static constexpr double textViewLineHeight() { return 36.0; }
};
