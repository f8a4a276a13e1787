/*
 * Runs the chat input bar: two toggles, a text field with a send key, and a hold-to-talk key that
 * takes the field's place. Before an edit the field asks shouldChangeTextInRange(), and after it
 * calls textViewDidChange(); both keep the shared emoji manager in step with the field.
 * sendBtnClicked() then takes the text to send from that manager, not from the field. Toggles and
 * touches on the talk key are passed to a weakly held delegate, which is looked up at the moment
 * of the event and may be absent.
 */
#include "chat/InputAndUploadView.h"

#include "app/screens/PubllicMaskViewHelper.h"
#include "emoji/InputContentInChatViewManger.h"
#include "im/IMServerManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <QPointer>

namespace {
const QColor kBarColour(235, 236, 238);
const QColor kAccent(96, 205, 246);
} // namespace

InputAndUploadView::InputAndUploadView(const QRect& frame, QWidget* parent) : plat::ImageView(frame, parent)
{
    const int width = plat::kScreenWidth;
    const int h = frame.height();
    setUserInteractionEnabled(true);
    setBackgroundColor(kBarColour);
    setBorder(0.5, Qt::gray);

    // Centred in the bar and then raised by 10: with a height of 63 the top is (63 - 30) / 2 - 10
    // = 6, in whole numbers.
    m_audio = new plat::Button(QRect(8, (h - 30) / 2 - 10, 30, 30), this);
    m_audio->setBackgroundColor(Qt::transparent);
    m_audio->setBackgroundImage(plat::Image::named(QStringLiteral("ic_voice")));
    m_audio->setBackgroundImage(plat::Image::named(QStringLiteral("ic_menu")), plat::ControlStateSelected);
    m_audio->addTarget([this] { audioBtnClicked(); });

    // QRect::right() is the last column inside the rectangle, so the 1 gives the true edge and the
    // 4 is the gap: 8 + 30 + 4 puts this key at 42.
    m_pic = new plat::Button(QRect(m_audio->frame().right() + 1 + 4, m_audio->frame().y(), 30, 30), this);
    m_pic->setBackgroundColor(Qt::transparent);
    m_pic->setBackgroundImage(plat::Image::named(QStringLiteral("ic_more")));
    m_pic->setBackgroundImage(plat::Image::named(QStringLiteral("ic_more")), plat::ControlStateSelected);
    m_pic->addTarget([this] { picBtnClicked(); });

    // The 140 is 80 on the left for the toggles and 60 on the right for the send key. On a
    // 375-wide screen the field is 235 wide and ends at 315, and the send key runs from 320 to
    // 370.
    m_scroller = new plat::ScrollView(QRect(80, 10, width - 140, 43), this);
    m_scroller->setCornerRadius(5);
    m_scroller->setClipsToBounds(true);
    m_scroller->setBorder(0.5, Qt::gray);
    m_scroller->setShowsVerticalScrollIndicator(false);
    m_scroller->setBackgroundColor(QColor(238, 238, 238));

    const QRect field = m_scroller->frame();
    m_comment = new plat::TextView(QRect(3, 6, field.width() - 6, field.height() - 10), m_scroller);
    m_comment->setBackgroundColor(QColor(238, 238, 238));
    m_comment->setTextColor(Qt::black);
    m_comment->setFont(plat::Font::systemFont(18));
    m_comment->setDelegate(this);

    send_btn = new plat::Button(QRect(field.right() + 1 + 5, field.y(), 50, 43), this);
    send_btn->setBackgroundColor(Qt::transparent);
    send_btn->setBackgroundImage(plat::Image::named(QStringLiteral("wk_button_fs")));
    send_btn->setTitle(QStringLiteral("发送"));
    send_btn->setTitleColor(kAccent);
    send_btn->titleLabel()->setFont(plat::Font::systemFont(14));
    send_btn->addTarget([this] { sendBtnClicked(); });

    // The key spans the field and the room of "发送", hidden with them.
    m_speakBtn = new plat::Button(QRect(field.x() + 20, field.y(), field.width(), field.height()), this);
    m_speakBtn->setBackgroundColor(Qt::transparent);
    m_speakBtn->setCornerRadius(4);
    m_speakBtn->setBorder(0.5, Qt::gray);
    m_speakBtn->setHidden(true);
    auto* speakLabel = new plat::Label(m_speakBtn);
    speakLabel->setFrame(QRect(0, 0, field.width(), field.height()));
    speakLabel->setText(QStringLiteral("按住 说话"));
    speakLabel->setTextAlignment(Qt::AlignCenter);
    speakLabel->setTextColor(Qt::black);
    speakLabel->setFont(plat::Font::systemFont(14));
    // The label covers the whole key, so it must not take the touches meant for the key.
    speakLabel->setUserInteractionEnabled(false);
    // Wraps a delegate call as a touch handler. The delegate is fetched when the touch happens, so
    // one set after construction is still reached, and without one the touch does nothing.
    auto tell = [this](auto call) {
        return [this, call] {
            if (InputAndUploadViewDelegate* listener = m_delegate.get())
                call(listener);
        };
    };
    // A press starts the recording, and the release decides its fate: inside the key it is sent,
    // outside it is cancelled. Dragging out or back in between reports just the change of the tip.
    m_speakBtn->addTarget(tell([](InputAndUploadViewDelegate* d) { d->startRecord(); }), plat::ControlEvent::TouchDown);
    m_speakBtn->addTarget(tell([](InputAndUploadViewDelegate* d) { d->endRecordAndSend(); }),
                          plat::ControlEvent::TouchUpInside);
    m_speakBtn->addTarget(tell([](InputAndUploadViewDelegate* d) { d->cancenRecord(); }),
                          plat::ControlEvent::TouchUpOutside);
    m_speakBtn->addTarget(tell([](InputAndUploadViewDelegate* d) { d->setAudioRecprdingTipViewStateIn(true); }),
                          plat::ControlEvent::TouchDragExit);
    m_speakBtn->addTarget(tell([](InputAndUploadViewDelegate* d) { d->setAudioRecprdingTipViewStateIn(false); }),
                          plat::ControlEvent::TouchDragEnter);
}

InputAndUploadView::~InputAndUploadView()
{
    // The field is a child widget and is destroyed by the base class, after this part of the
    // object has gone. Unhooking it first keeps it from calling back into a half-destroyed bar.
    m_comment->setDelegate(nullptr);
}

void InputAndUploadView::audioBtnClicked()
{
    const bool selected = !m_audio->isSelected();
    m_audio->setSelected(selected);
    m_speakBtn->setHidden(!selected);
    send_btn->setHidden(selected);
    m_comment->setHidden(selected);
    m_scroller->setHidden(selected);
    // Told last, so a delegate that reads audioBtnState() or the widgets finds the new mode in
    // place.
    if (InputAndUploadViewDelegate* listener = m_delegate.get())
        listener->setUploadAudioBtnWithState(selected);
}

bool InputAndUploadView::audioBtnState() const
{
    return m_audio->isSelected();
}

// Makes the same switch as audioBtnClicked() for a given state, but does not tell the delegate, so
// the delegate can call it without being called back.
void InputAndUploadView::setAudioBtnState(bool selected)
{
    m_audio->setSelected(selected);
    m_speakBtn->setHidden(!selected);
    send_btn->setHidden(selected);
    m_comment->setHidden(selected);
    m_scroller->setHidden(selected);
}

// Swaps the widgets alone: m_audio keeps its selected state, so audioBtnState() does not follow
// this call.
void InputAndUploadView::setSendBtnIsHidden(bool hidden)
{
    send_btn->setHidden(hidden);
    m_scroller->setHidden(hidden);
    m_comment->setHidden(hidden);
    m_speakBtn->setHidden(!hidden);
}

void InputAndUploadView::picBtnClicked()
{
    const bool selected = !m_pic->isSelected();
    m_pic->setSelected(selected);
    m_scroller->setHidden(false);
    m_comment->setHidden(false);
    if (InputAndUploadViewDelegate* listener = m_delegate.get())
        listener->setUploadPicBtnWithState(selected);
}

bool InputAndUploadView::pictureBtnState() const
{
    return m_pic->isSelected();
}

// Changes just the key's state; unlike a click it tells no one and leaves the field as it is.
void InputAndUploadView::setPicBtnSeletedStatus(bool selected)
{
    m_pic->setSelected(selected);
}

bool InputAndUploadView::shouldChangeTextInRange(plat::TextView* view, const plat::Range& range, const QString& text)
{
    auto& emoji = InputContentInChatViewManger::sharedInstance();
    // Asked with the length before the edit. A refused edit must return here, ahead of
    // textWillChange(), or the manager would record a change that the field never makes.
    if (!emoji.acceptsChange(view->text().size(), range, text))
        return false;
    emoji.textWillChange(range, text.size());
    return true;
}

void InputAndUploadView::textViewDidChange(plat::TextView* view)
{
    updateLayout();
    // Handed over after the edit, when the field already holds the new text.
    InputContentInChatViewManger::sharedInstance().setCurrentWordContent(view->text());
}

void InputAndUploadView::updateLayout()
{
    // The field keeps its height; a longer text scrolls inside it to the caret.
    m_comment->scrollRangeToVisible(m_comment->selectedRange());
}

void InputAndUploadView::showTip(const QString& text)
{
    // The tip is placed on the parent view, not inside the low bar; a bar without a parent shows
    // none.
    if (QWidget* host = superview())
        PubllicMaskViewHelper::showTipViewWith(text, host, 1, -80);
}

void InputAndUploadView::sendBtnClicked()
{
    auto& emoji = InputContentInChatViewManger::sharedInstance();
    InputAndUploadViewDelegate* listener = m_delegate.get();
    // With no delegate nothing is sent and the field keeps its text.
    if (listener) {
        // The field shows emoji as pictures, so the text with their codes comes from the manager.
        // Trimming makes a text of spaces alone count as empty.
        const QString text = emoji.getFinalSendString().trimmed();
        if (text.isEmpty()) {
            // Nothing was sent and the field is unchanged, so the manager is given the field's
            // text again before leaving.
            emoji.setCurrentWordContent(m_comment->text());
            showTip(QStringLiteral("输入不能为空"));
            return;
        }
        // loginIM() is called and the send ends here: the message is not queued, and the user has
        // to press the key again.
        if (!IMServerManager::sharedInstance().isImLogined()) {
            // The text stays in the field, and is what the next "发送" sends
            // (whatever the user types meanwhile).
            IMServerManager::sharedInstance().loginIM();
            emoji.setCurrentWordContent(m_comment->text());
            showTip(QStringLiteral("正在重新登录im服务器。。。稍后再试！"));
            return;
        }
        // The delegate may close the chat, and this bar with it, while handling the text. The
        // pointer has to be checked before any member is used again.
        QPointer<InputAndUploadView> self(this);
        listener->uploadComment(text);
        if (!self)
            return;
        m_comment->setText(QString());
        updateLayout();
    }
    // Puts the caret behind the last character, which is position 0 once a sent text has been
    // cleared.
    m_comment->setSelectedRange(plat::Range{int(m_comment->text().size()), 0});
    // The manager is reset first and then given what the field now holds; the other order would
    // let the reset wipe the new content.
    emoji.clearInputConten();
    emoji.setCurrentWordContent(m_comment->text());
}

void InputAndUploadView::setInputText(const QString& text)
{
    m_comment->setText(text);
}

bool InputAndUploadView::hideKeyboard()
{
    return m_comment->resignFirstResponder();
}
