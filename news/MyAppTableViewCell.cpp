/*
 * Builds a table row that is one tappable banner. createTopView keeps a dictionary and lays a
 * picture inside a button; a tap on the button runs topBtnClick, which passes that same dictionary
 * to the delegate if one is set.
 */
#include "news/MyAppTableViewCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RemoteImageView.h"

MyAppTableViewCell::MyAppTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    setFrame(QRect(0, 0, plat::screenBounds().width(), 100));
}

void MyAppTableViewCell::createTopView(const QVariantMap& dict)
{
    topViewDataDict = dict;
    // On the first call the pointer is null and delete does nothing; on a later call the old
    // button goes before the new one takes its place.
    delete topViewBtn;
    const int width = plat::screenBounds().width();
    topViewBtn = new plat::Button(QRect(0, 0, width, 100), contentView());
    topViewBtn->addTarget([this] { topBtnClick(); });
    // The banner is the bundle's picture; no address replaces it.
    topView = new plat::RemoteImageView(QRect(0, 0, width, 100), topViewBtn);
    topView->setPlaceholderImage(plat::Image::named("icon_applist_banner"));
    topView->setImageURL(QUrl());
    // The picture covers the whole button, so it must let taps through to it.
    topView->setUserInteractionEnabled(false);
    topViewBtn->show();
}

void MyAppTableViewCell::topBtnClick()
{
    if (MyAppTableViewCellTopViewTouchDelegate* delegate = delegate_.get())
        delegate->topViewTouched(topViewDataDict);
}
