/*
 * Creates a message row's three labels once, at construction; the table's owner fills in the texts
 * and may move the labels for each row.
 */
#include "ShowChatTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

ShowChatTableViewCell::ShowChatTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    // Set before CreatCell, which measures from width(): at 320 the right label starts at 265 and
    // the content is 300 wide.
    setFrame(QRect(0, 0, 320, 60));
    CreatCell();
}

void ShowChatTableViewCell::CreatCell()
{
    const int width = this->width();
    timeLable = new plat::Label(QRect(10, 3, 200, 30), contentView());
    timeLable->setTextColor(plat::Color::lightGray());
    timeLable->setFont(plat::Font::systemFont(13));

    sendLable = new plat::Label(QRect(width - 55, 3, 60, 30), contentView());
    sendLable->setTextColor(plat::Color::lightGray());
    sendLable->setFont(plat::Font::systemFont(13));

    contentLable = new plat::Label(QRect(10, 21, width - 20, 40), contentView());
    contentLable->setTextColor(plat::Color::black());
    contentLable->setFont(plat::Font::systemFont(14));
}
