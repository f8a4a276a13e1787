/*
 * Lays out one net-disk row in the constructor and leaves filling it to the screens. The helpers
 * give the small grey labels one look and make the marks, which start hidden until a screen shows
 * those its row needs.
 */
#include "netdisk/AppYunTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

plat::Label* label(const QRect& frame, qreal size, QWidget* parent)
{
    auto* made = new plat::Label(frame, parent);
    made->setFont(plat::Font::systemFont(size));
    made->setTextColor(plat::Color::lightGray());
    made->setBackgroundColor(plat::Color::clear());
    return made;
}

plat::Label* mark(const QRect& frame, const QString& text, QWidget* parent)
{
    plat::Label* made = label(frame, 13, parent);
    made->setText(text);
    made->hide();
    return made;
}

} // namespace

AppYunTableViewCell::AppYunTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    // Laid out for the width a cell has when it is made.
    const int width = 320;
    setFrame(QRect(0, 0, width, 60));
    QWidget* content = contentView();
    titleLable = new plat::Label(QRect(50, 0, width - 60, 40), content);
    titleLable->setFont(plat::Font::systemFont(15));
    titleLable->setTextColor(plat::Color::black());
    titleLable->setBackgroundColor(plat::Color::clear());
    titleImage = new plat::ImageView(QRect(10, 10, 30, 30), content);
    titleImage->setBackgroundColor(plat::Color::clear());
    classLabel = label(QRect(50, 30, 300, 30), 12, content);
    timeLabel = label(QRect(50, 50, 300, 30), 12, content);
    // The share mark and the first download mark have the same frame, so a row can use just one of
    // them. With width 320 both begin at x 270; the second download mark begins at 220 and leaves
    // that place to the share mark.
    shareLabel = mark(QRect(width - 50, 25, 300, 40), QStringLiteral("已分享"), content);
    downLoadLabel = mark(QRect(width - 50, 25, 300, 40), QStringLiteral("已下载"), content);
    downLoadLabel1 = mark(QRect(width - 100, 25, 300, 40), QStringLiteral("已下载"), content);
}
