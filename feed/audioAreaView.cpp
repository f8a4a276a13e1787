/*
 * Lays out one button for each clip address, left to right in steps of 50 points, and keeps the
 * addresses for the caller.
 */
#include "feed/audioAreaView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

audioAreaView::audioAreaView(const QRect& frame, const QStringList& audiourls, const QStringList& audiolength,
                             QWidget* parent)
    : plat::View(frame, parent)
    , audiourllist_(audiourls)
{
    for (int i = 0; i < audiourls.size(); ++i) {
        auto* button = new plat::Button(QRect(50 * i, 0, 44, 21), this);
        button->setTag(i);
        button->setBackgroundColor(plat::Color::rgb(61, 156, 48));
        button->setBackgroundImage(plat::Image::named(QStringLiteral("astop.png")));
        // value(i) gives an empty text past the end of the list, so fewer lengths than addresses
        // leave the last buttons untitled.
        button->titleLabel()->setText(audiolength.value(i));
        button->setTitle(audiolength.value(i));
    }
}
