/*
 * Adds a picture and a button of the same frame to the selectable row, and fills them for a group
 * or for a person. Rows are reused for both, so showGroup() and showPerson() each set the name,
 * the id, the picture and whether the button takes taps.
 */
#include "im/WixSubCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

#include <QUrl>

namespace {
const QRect kPicture(8, 4, 32, 32);
}

WixSubCell::WixSubCell(const QString& reuseIdentifier) : WixSelectableCell(reuseIdentifier)
{
    QFont bold = plat::Font::boldSystemFont(14);
    itemText->setFont(bold);
    picture = new plat::RemoteImageView(kPicture, contentView());
    picture->setCornerRadius(4);
    picture->setClipsToBounds(true);
    picture->setUserInteractionEnabled(false);
    // Created after the picture, so it lies on top of it and receives the taps that the picture
    // itself declines.
    imagebutton = new plat::Button(kPicture, contentView());
    setSeparatorInset(15);
}

void WixSubCell::showGroup(const QString& name, const QString& groupId, const QString& pictureName)
{
    itemText->setText(name);
    userimid = groupId;
    picture->setPicture(plat::Image::named(pictureName));
    imagebutton->setUserInteractionEnabled(false);
}

void WixSubCell::showPerson(const QString& name, const QString& userId, const QString& imageAddress)
{
    itemText->setText(name);
    userimid = userId;
    picture->setPlaceholderImage(plat::Image::named(QStringLiteral("avatar_0.png")));
    picture->setImageURL(QUrl(imageAddress));
    imagebutton->setUserInteractionEnabled(true);
}

void WixSubCell::setupInterface()
{
    // The base call supplies clipping and background; the label frame it sets is replaced below.
    WixSelectableCell::setupInterface();
    // QRect::right() is x + width - 1, here 39, so the name starts at 49.
    const int left = kPicture.right() + 10;
    itemText->setFrame(QRect(left, 0, std::max(0, contentView()->width() - left - 24), contentView()->height()));
}
