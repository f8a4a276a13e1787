#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>

class ButtonInSelectFileView;

class ButtonInSelectFileViewDelegate {
public:
    virtual ~ButtonInSelectFileViewDelegate() = default;
    virtual void clickedBtn(ButtonInSelectFileView* button) = 0;
};

// One square button of the "more" panel: its picture, and its name below.
class ButtonInSelectFileView : public plat::Button {
    Q_OBJECT
public:
    ButtonInSelectFileView(const QRect& frame, const QString& imageName, QWidget* parent = nullptr);
    void setDelegate(ButtonInSelectFileViewDelegate* delegate) { m_delegate = delegate; }

private:
    plat::WeakDelegate<ButtonInSelectFileViewDelegate> m_delegate;
};

class SelectFileViewDelegate {
public:
    virtual ~SelectFileViewDelegate() = default;
    virtual void selectEmotionBtn() {}
    virtual void selectTakePhotoBtn() {}
    virtual void selectPhotoBtn() {}
};

// The "more" panel under the chat input bar: "表情", "拍照" and "照片". A
// tap shows the button selected for 0.1 s and reports the choice 0.3 s
// after the tap.
class SelectFileView : public plat::View, public ButtonInSelectFileViewDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 100;
    static constexpr int kFlashMs = 100;
    static constexpr int kReportDelayMs = 300;

    explicit SelectFileView(const QRect& frame, QWidget* parent = nullptr);

    void setDelegate(SelectFileViewDelegate* delegate) { m_delegate = delegate; }
    void clickedBtn(ButtonInSelectFileView* button) override;
    void carryOnInstrument(int tag);

    // The buttons by tag: 0 emoji, 1 camera, 2 album.
    ButtonInSelectFileView* button(int tag) const { return buttons_.value(tag); }

private:
    plat::WeakDelegate<SelectFileViewDelegate> m_delegate;
    QList<ButtonInSelectFileView*> buttons_;
};
