#pragma once

#include "emoji/SelectEmojiScrollerView.h"
#include "emoji/SelectJSEmojiView.h"

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {
class Button;
}

// Hears the picks of the sectioned emoji panel.
class SelectEmojiSectionDelegate {
public:
    virtual ~SelectEmojiSectionDelegate() = default;
    // isJsFace tells a pick of the festival page from one of the chat emoji.
    virtual void selectedOriEmoji(const QString& imageCode, const QString& textCode, int index, bool isJsFace) = 0;
};

// An emoji panel with two tabs along its bottom edge (30 high): the chat
// emoji pages and the page of festival emoji. Every pick goes to the
// delegate with the tab it came from.
class SelectEmojiSection : public plat::View, public SelectEmojiScrollerViewDelegate, public SelectJSEmojiViewDelegate {
    Q_OBJECT
public:
    explicit SelectEmojiSection(const QRect& frame, QWidget* parent = nullptr);

    void setDelegate(SelectEmojiSectionDelegate* delegate) { m_delegate = delegate; }

    SelectEmojiScrollerView* faceView() const { return faceView_; }
    SelectJSEmojiView* JsFaceView() const { return jsFaceView_; }
    plat::Button* btnFace() const { return btnFace_; }
    plat::Button* btnEmoji() const { return btnEmoji_; }

    // The tabs: each shows its page; a tap on the shown tab changes nothing.
    void FaceClicked();
    void EmojiClicked();

    void selectedOriEmoji(const QString& imageCode, const QString& textCode, int index) override;
    void selectedJSEmoji(const QString& imageCode, const QString& textCode, int index) override;

protected:
    void layoutSubviews() override;

private:
    void showTab(bool festival);

    plat::WeakDelegate<SelectEmojiSectionDelegate> m_delegate;
    SelectEmojiScrollerView* faceView_ = nullptr;
    SelectJSEmojiView* jsFaceView_ = nullptr;
    plat::Button* btnFace_ = nullptr;
    plat::Button* btnEmoji_ = nullptr;
};
