/*
 * Shows a message's time as a small grey text between two rule pictures. The constructor lays out
 * the label and the rules, and setTime fills and shows or hides them. The wording comes from
 * textForTime, which cuts fixed positions out of the time text and so depends on the "yyyy-MM-dd
 * HH:mm" layout.
 */
#include "chat/TimeHeaderView.h"

#include "app/base/LocalTimeUtil.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

TimeHeaderView::TimeHeaderView(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    const int width = plat::kScreenWidth;
    // Only text: touches go to what lies below (a failed mark may share its band).
    setUserInteractionEnabled(false);
    auto* container = new plat::ImageView(QRect(0, 0, width, 20), this);
    // The rules keep their places on every width; the time sits between them.
    leftLine = new plat::ImageView(QRect(60, 2, 58, 2), container);
    leftLine->setImage(plat::Image::named(QStringLiteral("homelist_time_left")));
    m_timeLab = new plat::Label(container);
    m_timeLab->setFrame(QRect(0, 0, width, 13));
    m_timeLab->setTextAlignment(Qt::AlignCenter);
    m_timeLab->setFont(plat::Font::systemFont(12));
    m_timeLab->setTextColor(QColor(128, 128, 128));
    rightLine = new plat::ImageView(QRect(200, 2, 58, 2), container);
    rightLine->setImage(plat::Image::named(QStringLiteral("homelist_time_right")));
}

QString TimeHeaderView::textForTime(const QString& time)
{
    // The cuts below reach as far as character 15, so 16 characters are the least that will do.
    if (time.size() < 16)
        return {};
    // Positions 11 to 15 hold "HH:mm". The last return takes 11 characters from position 5, which
    // is "MM-dd HH:mm"; seconds after that are dropped in both cases.
    const QString hoursAndMinutes = time.mid(11, 5);
    if (LocalTimeUtil::isToday(time))
        return QStringLiteral("今天%1").arg(hoursAndMinutes);
    if (LocalTimeUtil::isYesterday(time))
        return QStringLiteral("昨天%1").arg(hoursAndMinutes);
    return time.mid(5, 11);
}

void TimeHeaderView::setTime(const QString& time, bool hidden)
{
    const QString text = textForTime(time);
    if (!text.isEmpty())
        m_timeLab->setText(text);
    m_timeLab->setHidden(hidden);
    leftLine->setHidden(hidden);
    rightLine->setHidden(hidden);
}
