/*
 * Builds a notice row once, in the constructor, with fixed frames inside the content view; setInfo
 * then only fills the labels and the head picture made there.
 */
#include "familyschool/MessageCenterNotiTableViewCell.h"

#include "app/screens/ClassIconImageView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

MessageCenterNotiTableViewCell::MessageCenterNotiTableViewCell(plat::TableViewCellStyle style,
                                                               const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    setFrame(QRect(0, 0, 320, 130));
    setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    // Read after setFrame, so the right-aligned parts are placed for a width of 320: the exact
    // time runs from 190 to 310. The frames are not worked out again here if the row later gets
    // another width.
    const int width = this->width();
    auto label = [this](const QRect& frame, qreal size, const QColor& color) {
        auto* l = new plat::Label(frame, contentView());
        l->setFont(plat::Font::systemFont(size));
        l->setTextColor(color);
        return l;
    };
    m_timeLab = label(QRect(10, 8, 120, 20), 14, plat::Color::black());
    m_accurateLab = label(QRect(width - 130, 8, 120, 20), 11, plat::Color::gray());
    m_accurateLab->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_headView = new ClassIconImageView(QRect(10, 34, 40, 40), contentView());
    m_nameLab = label(QRect(58, 42, width - 68, 24), 16, plat::Color::black());
    m_content = label(QRect(10, 80, width - 20, 40), 15, plat::Color::black());
    // Zero lifts the limit on lines, and wrapping by character lets a Chinese text without spaces
    // break anywhere.
    m_content->setNumberOfLines(0);
    m_content->setLineBreakMode(plat::Label::LineBreakMode::CharWrapping);
    m_platformLab = label(QRect(width - 160, 104, 150, 20), 12, plat::Color::gray());
    m_platformLab->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Lies on the last unit of the 130 high row, so a change of the row height has to move it too.
    m_sep = new plat::View(QRect(0, 129, width, 1), contentView());
    m_sep->setBackgroundColor(plat::Color::rgb(220, 220, 220));
}

void MessageCenterNotiTableViewCell::setInfo(const QVariantMap&)
{
    m_timeLab->setText(QStringLiteral("今天"));
    m_accurateLab->setText(QStringLiteral("14:30"));
    m_headView->setNewImage(QVariant::fromValue(plat::Image::named(QStringLiteral("album_no_cover"))), 1,
                            QStringLiteral("contact_friend_indicator_default"));
    m_nameLab->setText(QStringLiteral("王老师"));
    m_content->setText(QStringLiteral("学校通知:下周一进行全校大扫除,请各位家长为孩子准备好抹布"));
    m_platformLab->setText(QStringLiteral("来自Pelmo平台"));
}
