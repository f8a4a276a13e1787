/*
 * Lays a transparent button over a remote picture to catch touches. A tap reports the picture's
 * address to the delegate and a long press is reported without it.
 */
#include "chat/ReceivedImageview.h"

#include "platform/ui/Button.h"
#include "platform/ui/LongPressGestureRecognizer.h"

ReceivedImageview::ReceivedImageview(const QRect& frame, QWidget* parent) : plat::RemoteImageView(frame, parent)
{
    setUserInteractionEnabled(true);
    m_btn = new plat::Button(QRect(0, 0, frame.width(), frame.height()), this);
    m_btn->setBackgroundColor(Qt::transparent);
    m_btn->addTarget([this] { imageTouched(); });
    m_btn->addGestureRecognizer(new plat::LongPressGestureRecognizer([this](plat::LongPressGestureRecognizer* press) {
        // The recognizer reports several states during a press; taking just the start gives one
        // call for a press.
        if (press->state() != plat::LongPressGestureRecognizer::State::Began)
            return;
        if (ReceivedImageviewDelegate* listener = m_delegate.get())
            listener->longPressedInReceivedImageview();
    }));
}

// Resizes the button along with the picture; setFrame() alone would leave the touch area at its
// old size.
void ReceivedImageview::setNewFrame(const QRect& frame)
{
    setFrame(frame);
    m_btn->setFrame(QRect(0, 0, frame.width(), frame.height()));
}

void ReceivedImageview::imageTouched()
{
    // A location snapshot, or a picture without an address, has no large version to open. A long
    // press is still reported for both.
    if (isLocationSnap || m_strImageUrl.isEmpty())
        return;
    if (ReceivedImageviewDelegate* listener = m_delegate.get())
        listener->onSeeCurrentImageIdBigPic(m_strImageUrl);
}
