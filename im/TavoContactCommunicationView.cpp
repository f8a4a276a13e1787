/*
 * Creates the contact card's buttons on demand and arranges them in one of two ways. The accessors
 * go through makeButton, which builds a button on first use and lays out again the ones that
 * exist. resetsize switches the view to the stacked arrangement for good: stacked_ is not cleared
 * again, and buttons made later join the stack.
 */
#include "im/TavoContactCommunicationView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace {
constexpr int kButtonHeight = 44;
}

TavoContactCommunicationView::TavoContactCommunicationView(const QRect& frame, QWidget* parent)
    : plat::View(frame, parent)
{
    setBackgroundColor(plat::Color::clear());
}

// `slot` is a reference to the member pointer, so the new button is stored there before the layout
// runs and is placed along with the others.
plat::Button* TavoContactCommunicationView::makeButton(plat::Button*& slot, const QString& title)
{
    if (slot)
        return slot;
    slot = new plat::Button(this);
    slot->setTitle(title);
    slot->setTitleColor(plat::Color::white());
    slot->titleLabel()->setFont(plat::Font::systemFont(16));
    slot->setBackgroundColor(plat::Color::rgb(96, 205, 246));
    slot->setCornerRadius(4);
    slot->setClipsToBounds(true);
    slot->show();
    if (stacked_)
        resetsize();
    else
        layOutTwoColumns();
    return slot;
}

plat::Button* TavoContactCommunicationView::sendmesgCommunicationButton()
{
    return makeButton(sendmesg_, QStringLiteral("即时消息"));
}

plat::Button* TavoContactCommunicationView::p2pCommunicationButton()
{
    // Null here is a regular result after resetsize, so callers check hasP2pButton() or know the
    // arrangement.
    if (stacked_)
        return nullptr;
    return makeButton(p2p_, QStringLiteral("点击拨号"));
}

plat::Button* TavoContactCommunicationView::messageCommunicationButton()
{
    return makeButton(message_, QStringLiteral("拨打电话"));
}

plat::Button* TavoContactCommunicationView::videoCommunicationButton()
{
    return makeButton(video_, QStringLiteral("发短消息"));
}

void TavoContactCommunicationView::layOutTwoColumns()
{
    const int w = width();
    // In a view 320 wide a column is 145: the left one spans 8 to 153 and the right one 167 to
    // 312, with 8 free on both sides.
    const int column = (w - 30) / 2;
    const int right = w / 2 + 7;
    auto place = [&](plat::Button* button, int x, int y) {
        if (button)
            button->setFrame(QRect(x, y, column, kButtonHeight));
    };
    place(sendmesg_, 8, 0);
    place(p2p_, right, 0);
    place(message_, 8, 59);
    place(video_, right, 59);
}

void TavoContactCommunicationView::resetsize()
{
    stacked_ = true;
    // Deleting a null pointer does nothing, so the method can run again, as it does for each
    // button made once the view is stacked.
    delete p2p_;
    p2p_ = nullptr;
    QRect frame = this->frame();
    frame.setHeight(192);
    setFrame(frame);
    const int w = width() - 30;
    if (sendmesg_)
        sendmesg_->setFrame(QRect(15, 0, w, kButtonHeight));
    if (message_)
        message_->setFrame(QRect(15, 64, w, kButtonHeight));
    if (video_)
        video_->setFrame(QRect(15, 128, w, kButtonHeight));
}
