/*
 * Turns one string into one row of the contact card. Rows 0 and 1 print it as detail text, and
 * other rows read it as comma-separated picture addresses for a strip laid over the content view.
 * configureCellWithContactInfo() first empties whatever an earlier row left, then fills in the new
 * content, so a reused cell carries nothing over.
 */
#include "im/TavoContactPhotosTableViewCell.h"

#include "im/TavoContactPhotosView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

TavoContactPhotosTableViewCell::TavoContactPhotosTableViewCell(const QString& reuseIdentifier)
    : plat::TableViewCell(plat::TableViewCellStyle::Value1, reuseIdentifier)
{
    textLabel()->setFont(plat::Font::systemFont(16));
    detailTextLabel()->setFont(plat::Font::systemFont(13));
    detailTextLabel()->setNumberOfLines(2);
    detailTextLabel()->setLineBreakMode(plat::Label::LineBreakMode::TruncatingTail);
}

TavoContactPhotosView* TavoContactPhotosTableViewCell::contactPhotosView()
{
    if (!photos_) {
        photos_ = new TavoContactPhotosView(QRect(320 - 230, 5, 190, 60), contentView());
        photos_->setBackgroundColor(plat::Color::white());
        photos_->hide();
    }
    return photos_;
}

void TavoContactPhotosTableViewCell::prepareForReuse()
{
    // The accessor creates the strip on first use, so even a text row owns one after this, empty
    // and hidden.
    contactPhotosView()->photos.clear();
    contactPhotosView()->reloadData();
    textLabel()->setText(QString());
    detailTextLabel()->setText(QString());
}

void TavoContactPhotosTableViewCell::configureCellWithContactInfo(const QString& value, int row)
{
    prepareForReuse();
    setAccessoryType(plat::TableViewCellAccessoryType::None);
    contactPhotosView()->hide();
    switch (row) {
    case 0:
        textLabel()->setText(QStringLiteral("备注"));
        detailTextLabel()->setText(value);
        break;
    case 1:
        textLabel()->setText(QStringLiteral("个人网盘"));
        detailTextLabel()->setText(value);
        break;
    default: {
        textLabel()->setText(QStringLiteral("个人动态"));
        setAccessoryType(plat::TableViewCellAccessoryType::DisclosureIndicator);
        // An empty value splits into one empty string and "a,,b" into three parts; dropping the
        // empty ones leaves no slot without an address.
        QStringList addresses = value.split(QLatin1Char(','));
        addresses.removeAll(QString());
        contactPhotosView()->photos = addresses;
        contactPhotosView()->show();
        contactPhotosView()->reloadData();
        break;
    }
    }
}

void TavoContactPhotosTableViewCell::layoutSubviews()
{
    plat::TableViewCell::layoutSubviews();
    // A cell laid out before its first configuration has no strip yet. At a content width of 320
    // the strip runs from x 120 to 310.
    if (photos_)
        photos_->setFrame(QRect(contentView()->width() - 200, 10, 190, 60));
}
