/*
 * Shows one app as a table row with icon, name, stars and a button. The constructor builds the
 * views once, and setData fills them for an item and picks the button's look. A tap goes to the
 * delegate together with the button's title, which tells opening from downloading.
 */
#include "news/AppTableViewCell.h"

#include "platform/foundation/Url.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

AppTableViewCell::AppTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    CreatCell();
}

void AppTableViewCell::CreatCell()
{
    const int width = plat::screenBounds().width();
    setFrame(QRect(0, 0, width, 60));
    QWidget* content = contentView();
    titleImage = new plat::RemoteImageView(QRect(20, 7, 45, 45), content);
    // On a screen 320 wide the name is 180 wide and ends at 255, 5 points before the button at
    // 260.
    titleLable = new plat::Label(QRect(75, 10, width - 140, 20), content);
    titleLable->setFont(plat::Font::systemFont(15));
    titleLable->setTextColor(plat::Color::black());
    titleLable->setBackgroundColor(plat::Color::clear());
    starView = new plat::ImageView(QRect(75, 32, 80, 20), content);
    downloadBtn = new plat::Button(QRect(width - 60, 15, 50, 30), content);
    downloadBtn->setCornerRadius(5);
    downloadBtn->setClipsToBounds(true);
    downloadBtn->titleLabel()->setFont(plat::Font::systemFont(15));
    downloadBtn->addTarget([this] { downloadBtnClick(); });
}

// Upper limits are inclusive: 1000 hits give "star1", 1001 give "star2", and anything above 50000
// gives "star5". Zero and negative counts fall into the first step.
QString AppTableViewCell::starImageName(qint64 hit)
{
    if (hit <= 1000)
        return QStringLiteral("star1");
    if (hit <= 5000)
        return QStringLiteral("star2");
    if (hit <= 20000)
        return QStringLiteral("star3");
    if (hit <= 50000)
        return QStringLiteral("star4");
    return QStringLiteral("star5");
}

void AppTableViewCell::setData(const appItem& item)
{
    titleImage->setImageURL(plat::URLWithString(item.appicon));
    titleLable->setText(item.appname);
    starView->setImage(plat::Image::named(starImageName(item.hit)));
    // A web app has nothing to install, so the system is asked about the address scheme just for
    // the others.
    const bool installed =
        !item.isWebApp() && plat::Application::sharedApplication()->canOpenURL(plat::URLWithString(item.urlcheme));
    // Both branches set the title, its colour, the background and the border, because a reused
    // cell may still have the other look; the 0 border takes away the 0.5 one.
    if (item.isWebApp() || installed) {
        downloadBtn->setTitle(QStringLiteral("打开"));
        downloadBtn->setTitleColor(plat::Color::gray());
        downloadBtn->setBackgroundColor(plat::Color::clear());
        downloadBtn->setBorder(0.5, plat::Color::gray());
    } else {
        downloadBtn->setTitle(QStringLiteral("下载"));
        downloadBtn->setTitleColor(plat::Color::white());
        downloadBtn->setBackgroundColor(plat::Color::hex(0x00abff));
        downloadBtn->setBorder(0, plat::Color::clear());
    }
}

void AppTableViewCell::downloadBtnClick()
{
    // Without a delegate a tap does nothing. The title passed on is one of the two texts from
    // setData, so changing them there affects a delegate that compares them.
    if (AppTableViewCellDelegate* delegate = delegate_.get())
        delegate->downloadBtnTitle(downloadBtn->currentTitle(), dataItem_);
}
