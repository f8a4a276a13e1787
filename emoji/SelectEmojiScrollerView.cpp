/*
 * Builds a grid of emoji buttons once, in the constructor, and turns a click into a call to the
 * delegate. A button's tag is its index into both code lists, which therefore have to stay in the
 * same order.
 */
#include "emoji/SelectEmojiScrollerView.h"

#include "emoji/InputContentInChatViewManger.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <cmath>

SelectEmojiScrollerView::SelectEmojiScrollerView(const QRect& frame, QWidget* parent) : ScrollView(frame, parent)
{
    const EmojiTable& topic = InputContentInChatViewManger::sharedInstance().Global_TopicEmoji();
    ori_ = topic.values();
    tran_ = topic.keys();
    setBackgroundColor(plat::Color::rgb(235, 236, 238));
    setShowsHorizontalScrollIndicator(false);

    // Seven square cells across the width, each picture centred in its cell.
    const qreal cell = qreal(frame.width()) / kColumns;
    // A table shorter than the panel gives fewer buttons instead of reading past its end.
    const int count = std::min<int>(kEmojiCount, int(ori_.size()));
    for (int i = 0; i < count; ++i) {
        auto* button = new plat::Button(this);
        button->setTag(i);
        button->setBackgroundImage(plat::Image::named(ori_.at(i)));
        // At a width of 375 a cell is about 53.57, so button 8, in column 1 of row 1, lies at 6.79
        // + 53.57, rounded to 60, both across and down.
        const qreal x = (cell - 40) / 2 + (i % kColumns) * cell;
        const qreal y = (cell - 40) / 2 + (i / kColumns) * cell;
        button->setFrame(QRect(int(std::lround(x)), int(std::lround(y)), 40, 40));
        button->addTarget([this, button] { emojiBtnClicked(button); });
        buttons_.append(button);
    }
    // The 47 entries need seven rows, as many as there are columns, so the content is as high as
    // it is wide.
    setContentSize(QSize(frame.width(), int(std::lround(cell * kColumns))));
}

void SelectEmojiScrollerView::emojiBtnClicked(plat::Button* button)
{
    // A null button becomes index -1 and is dropped by the check below.
    const int index = button ? button->tag() : -1;
    if (index < 0 || index >= ori_.size() || index >= tran_.size() || !m_delegate)
        return;
    m_delegate->selectedOriEmoji(ori_.at(index), tran_.at(index), index);
}
