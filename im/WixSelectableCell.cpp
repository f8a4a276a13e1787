/*
 * Holds a name label and a three-valued check state for a table row. The check methods just store
 * the state and ask for no redraw, while each layout pass calls the virtual setupInterface(),
 * where a subclass can set its own label frame.
 */
#include "im/WixSelectableCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

WixSelectableCell::WixSelectableCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Default, reuseIdentifier)
{
    itemText = new plat::Label(contentView());
    itemText->setTextColor(plat::Color::black());
    itemText->setLineBreakMode(plat::Label::LineBreakMode::TruncatingTail);
}

void WixSelectableCell::check()
{
    state_ = kFullCheck;
}

void WixSelectableCell::uncheck()
{
    state_ = kNoCheck;
}

void WixSelectableCell::halfCheck()
{
    state_ = kHalfCheck;
}

int WixSelectableCell::toggleCheck()
{
    // A half check counts as not full, so it becomes a full check first.
    if (state_ == kFullCheck)
        uncheck();
    else
        check();
    return state_;
}

void WixSelectableCell::layoutSubviews()
{
    plat::TableViewCell::layoutSubviews();
    setupInterface();
}

void WixSelectableCell::setupInterface()
{
    setClipsToBounds(true);
    setBackgroundColor(plat::Color::white());
    // The name ends short of the check-box area by a thirtieth of the width.
    const int w = contentView()->width();
    // At width 320 the label is 320 - 15 - 10 = 295 wide.
    itemText->setFrame(QRect(15, 0, std::max(0, w - 15 - w / 30), contentView()->height()));
}
