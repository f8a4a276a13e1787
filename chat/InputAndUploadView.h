#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {
class Button;
class Label;
class ScrollView;
} // namespace plat

// What the chat input bar tells the chat view.
class InputAndUploadViewDelegate {
public:
    virtual ~InputAndUploadViewDelegate() = default;
    // "发送" with a non-empty text while chat is signed in: the text with
    // its emoji codes, trimmed.
    virtual void uploadComment(const QString& text) {}
    // The hold-to-talk key: down, released inside, released outside, and
    // the finger leaving (true) or re-entering (false) the key.
    virtual void startRecord() {}
    virtual void endRecordAndSend() {}
    virtual void cancenRecord() {}
    virtual void setAudioRecprdingTipViewStateIn(bool outside) {}
    // The voice toggle and the "more" toggle changed to `selected`.
    virtual void setUploadAudioBtnWithState(bool selected) {}
    virtual void setUploadPicBtnWithState(bool selected) {}
    virtual bool isInputEmjiing() { return false; }
    virtual void setInputFlagToNo() {}
};

// The chat input bar: a voice toggle, a "more" toggle, the text field
// (m_comment, which shows emoji as inline pictures) with "发送", and in
// voice mode the hold-to-talk key "按住 说话" in the field's place.
//
// The field holds at most 300 counted characters (its text, each emoji one
// character, plus the text codes of its emoji; InputContentInChatViewManger
// keeps the count), whether typed, pasted or inserted. "发送" sends the
// field's text with emoji codes; an empty text shows "输入不能为空", and
// while chat is signed out it starts a sign-in, shows "正在重新登录im服务器。
// 。。稍后再试！" and leaves the text in the field for the next "发送".
class InputAndUploadView : public plat::ImageView, public plat::TextViewDelegate {
    Q_OBJECT
public:
    explicit InputAndUploadView(const QRect& frame, QWidget* parent = nullptr);
    ~InputAndUploadView() override;

    void setDelegate(InputAndUploadViewDelegate* delegate) { m_delegate = delegate; }
    InputAndUploadViewDelegate* delegate() const { return m_delegate.get(); }

    // Voice mode: the hold-to-talk key in place of the field and "发送".
    void audioBtnClicked();
    bool audioBtnState() const;
    void setAudioBtnState(bool selected);
    void setSendBtnIsHidden(bool hidden);
    void picBtnClicked();
    bool pictureBtnState() const;
    void setPicBtnSeletedStatus(bool selected);

    void sendBtnClicked();
    void setInputText(const QString& text);
    bool hideKeyboard();

    bool shouldChangeTextInRange(plat::TextView* view, const plat::Range& range, const QString& text) override;
    void textViewDidChange(plat::TextView* view) override;

    plat::Button* m_audio = nullptr;
    plat::Button* m_pic = nullptr;
    plat::Button* m_speakBtn = nullptr;
    plat::TextView* m_comment = nullptr;
    plat::Button* send_btn = nullptr;
    plat::ScrollView* m_scroller = nullptr;

private:
    void updateLayout();
    void showTip(const QString& text);

    plat::WeakDelegate<InputAndUploadViewDelegate> m_delegate;
};
