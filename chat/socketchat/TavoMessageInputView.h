#pragma once

#include <QString>

namespace plat {
class TextView;
}

// What the web-socket chat's own input bar tells its owner. No screen attaches
// that bar; the web-socket chat screen answers these all the same.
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

// The web-socket chat's input bar, as far as the chat's bubbles need it.
class TavoMessageInputView {
public:
    // One line of the bar's 16-point text with its insets: the height of a
    // voice bubble.
    static constexpr double textViewLineHeight() { return 36.0; }
};
