/*
 * Builds one cell that serves several kinds of row: the constructor creates all the views once,
 * and the code that fills a row sets the ones it needs through the public pointers.
 */
#include "NomelTableViewCell.h"

#include "app/base/globinfo.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

NomelTableViewCell::NomelTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    // The frame must come before CreatCell(), which takes its positions from the width: at 320 the
    // texts are 245 wide and the badge starts at 270.
    setFrame(QRect(0, 0, 320, 60));
    CreatCell();
}

void NomelTableViewCell::CreatCell()
{
    plat::View* content = contentView();
    const int width = this->width();

    titleImage = new plat::ImageView(QRect(15, 15, 30, 30), content);
    titleLable = new plat::Label(QRect(55, 15, 200, 30), content);
    titleLable->setFont(plat::Font::systemFont(15));

    // Same frames as titleImage and titleLable, so a row that filled both pairs would draw one
    // over the other.
    NumImage = new plat::ImageView(QRect(15, 15, 30, 30), content);
    NumtitleLable = new plat::Label(QRect(55, 15, 200, 30), content);
    NumtitleLable->setFont(plat::Font::systemFont(15));

    NumNameLable = new plat::Label(QRect(15, 8, width - 75, 22), content);
    NumNameLable->setFont(plat::Font::systemFont(14));
    NumNameLable->setTextColor(plat::Color::black());
    NumTelLable = new plat::Label(QRect(15, 28, width - 75, 22), content);
    NumTelLable->setFont(plat::Font::systemFont(13));
    NumTelLable->setTextColor(plat::Color::lightGray());

    NumTelLableImage = new plat::ImageView(QRect(width - 50, 15, 30, 30), content);
    // A child of the badge, so its frame is relative to it.
    NumTelLableImageLabel = new plat::Label(QRect(0, 0, 30, 30), NumTelLableImage);
    NumTelLableImageLabel->setFont(plat::Font::systemFont(12));
    NumTelLableImageLabel->setTextAlignment(Qt::AlignHCenter);
    NumTelLableImageLabel->setTextColor(globinfo::stringTOColor(QStringLiteral("323232")));
}
