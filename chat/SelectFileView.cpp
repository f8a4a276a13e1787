/*
 * Lays out a row of three picture buttons with labels and turns a tap into one of three delegate
 * calls. A tap goes from the button's target to clickedBtn, which flashes the button and starts a
 * timer, and then by tag through carryOnInstrument to the panel's delegate. The tag ties the order
 * of the entries to the cases of that switch, so both must change together.
 */
#include "chat/SelectFileView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

#include <QPointer>
#include <QTimer>

ButtonInSelectFileView::ButtonInSelectFileView(const QRect& frame, const QString& imageName, QWidget* parent)
    : plat::Button(frame, parent)
{
    setBackgroundColor(Qt::transparent);
    setBackgroundImage(plat::Image::named(imageName));
    addTarget([this] {
        if (ButtonInSelectFileViewDelegate* listener = m_delegate.get())
            listener->clickedBtn(this);
    });
}

SelectFileView::SelectFileView(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    setBackgroundColor(QColor(235, 236, 238));
    // Three 52-point buttons and two 52-point gaps make 260. On a 320-point screen the row starts
    // at 30 and the buttons stand at 30, 134 and 238.
    const int left = (plat::kScreenWidth - 260) / 2;
    const struct {
        const char* image;
        const char* title;
    } entries[] = {{"more_face", "表情"}, {"more_camera", "拍照"}, {"more_pic", "照片"}};
    for (int tag = 0; tag < 3; ++tag) {
        auto* button =
            new ButtonInSelectFileView(QRect(left + tag * 104, 5, 52, 52), QString::fromUtf8(entries[tag].image), this);
        button->setTag(tag);
        button->setDelegate(this);
        // Below its button (a child would be cut by the button's bounds).
        auto* title = new plat::Label(this);
        title->setFrame(QRect(left + tag * 104, 5 + 55, 52, 20));
        title->setText(QString::fromUtf8(entries[tag].title));
        title->setTextAlignment(Qt::AlignCenter);
        title->setTextColor(Qt::black);
        title->setFont(plat::Font::systemFont(14));
        buttons_ << button;
    }
}

void SelectFileView::clickedBtn(ButtonInSelectFileView* button)
{
    // Each tap's toggle is paired with one toggle back, so quick repeated taps end in the state
    // they began with.
    QPointer<ButtonInSelectFileView> pressed(button);
    button->setSelected(!button->isSelected());
    QTimer::singleShot(kFlashMs, button, [pressed] {
        if (pressed)
            pressed->setSelected(!pressed->isSelected());
    });
    // The tag is copied now, so the later report does not need the button. The panel is the
    // timer's context: once it is destroyed, nothing is reported.
    const int tag = button->tag();
    QTimer::singleShot(kReportDelayMs, this, [this, tag] { carryOnInstrument(tag); });
}

void SelectFileView::carryOnInstrument(int tag)
{
    SelectFileViewDelegate* listener = m_delegate.get();
    if (!listener)
        return;
    switch (tag) {
    case 0:
        listener->selectEmotionBtn();
        break;
    case 1:
        listener->selectTakePhotoBtn();
        break;
    case 2:
        listener->selectPhotoBtn();
        break;
    default:
        break;
    }
}
