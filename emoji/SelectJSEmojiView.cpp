/*
 * Builds a grid of picture buttons from the festival emoji table and reports a tap to the delegate
 * as image code, text code and index. A button's tag is its index into both code lists, so the two
 * must keep the same order.
 */
#include "emoji/SelectJSEmojiView.h"

#include "emoji/EmojiShifterUtil.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <cmath>

SelectJSEmojiView::SelectJSEmojiView(const QRect& frame, QWidget* parent)
    : View(frame, parent)
    , table_(EmojiShifterUtil::festivalTable())
{
    ori_ = table_.values();
    tran_ = table_.keys();
    setBackgroundColor(plat::Color::rgb(235, 236, 238));

    const qreal cell = qreal(plat::kScreenWidth) / 5;
    for (int i = 0; i < ori_.size(); ++i) {
        auto* button = new plat::Button(this);
        button->setTag(i);
        button->setBackgroundImage(plat::Image::named(ori_.at(i)));
        // On a screen 320 wide a cell is 64: index 7 is column 2, row 1, so x = 4 + 128 = 132 and
        // y = 4 + 64 = 68.
        const qreal x = (cell - 56) / 2 + (i % 5) * cell;
        const qreal y = (cell - 56) / 2 + (i / 5) * cell;
        button->setFrame(QRect(int(std::lround(x)), int(std::lround(y)), 56, 56));
        button->addTarget([this, button] { emojiBtnClicked(button); });
        buttons_.append(button);
    }
}

void SelectJSEmojiView::emojiBtnClicked(plat::Button* button)
{
    const int index = button ? button->tag() : -1;
    if (index < 0 || index >= ori_.size() || !m_delegate)
        return;
    m_delegate->selectedJSEmoji(ori_.at(index), tran_.at(index), index);
}
