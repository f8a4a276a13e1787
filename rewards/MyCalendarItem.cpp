#include "rewards/MyCalendarItem.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace {

const QColor kPaleGrey = plat::Color::rgb(231, 231, 231);

// The day number of a signed-day entry: the leading integer from its ninth
// character on, as the server writes "yyyy-MM-dd" (a time may follow).
// 0 when there is none.
int dayOfEntry(const QString& entry)
{
    if (entry.size() <= 8)
        return 0;
    const QString rest = entry.mid(8).trimmed();
    int i = 0;
    if (i < rest.size() && (rest[i] == QLatin1Char('+') || rest[i] == QLatin1Char('-')))
        ++i;
    int end = i;
    while (end < rest.size() && rest[end].isDigit() && rest[end].unicode() < 128)
        ++end;
    if (end == i)
        return 0;
    return rest.left(end).toInt();
}

} // namespace

MyCalendarItem::MyCalendarItem(QWidget* parent) : MyCalendarItem(QRect(), parent) {}

MyCalendarItem::MyCalendarItem(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    for (int i = 0; i < kCells; ++i) {
        auto* button = new plat::Button(plat::Button::Type::Custom, nullptr);
        addSubview(button);
        button->addTarget([this, button] { logDate(button); });
        daysArray_.append(button);
    }
    marked_.fill(false, kCells);
}

QDate MyCalendarItem::today()
{
    return plat::now().date();
}

int MyCalendarItem::firstWeekdayInThisMonth(const QDate& date)
{
    // Qt counts Monday 1 … Sunday 7.
    return QDate(date.year(), date.month(), 1).dayOfWeek() % 7;
}

bool MyCalendarItem::isMarked(int index) const
{
    return index >= 0 && index < marked_.size() && marked_[index];
}

void MyCalendarItem::setDate(const QDate& date)
{
    date_ = date;
    createCalendarViewWith(date);
}

void MyCalendarItem::createCalendarViewWith(const QDate& date)
{
    const int W = width();
    const int H = height();
    const double w = W / 7.0;
    const double h = H / 8.0;

    auto* header = new plat::View(QRect(0, 10, W, int(h)), nullptr);
    header->setBackgroundColor(plat::Color::white());
    const QStringList names{"日", "一", "二", "三", "四", "五", "六"};
    for (int k = 0; k < 7; ++k) {
        auto* label = new plat::Label(nullptr);
        // Widths rounded so the seven labels meet without gaps.
        plat::View::setFrameOf(label, QRect(int(k * w), 0, int((k + 1) * w) - int(k * w), 32));
        label->setText(names[k]);
        label->setFont(plat::Font::systemFont(14));
        label->setTextAlignment(Qt::AlignCenter);
        label->setTextColor(plat::Color::red());
        label->setBackgroundColor(kPaleGrey);
        header->addSubview(label);
    }
    addSubview(header);
    const int headerBottom = header->frame().bottom() + 1;

    const int P = totaldaysInMonth(lastMonth(date));
    const int N = totaldaysInMonth(date);
    const int F = firstWeekdayInThisMonth(date);

    // Only days of the shown month get the mark: a day number beyond the
    // month (or none at all) must not mark a neighbouring month's cell.
    marked_.fill(false, kCells);
    for (const QString& entry : myDayArray_) {
        const int d = dayOfEntry(entry);
        if (d >= 1 && d <= N)
            marked_[F + d - 1] = true;
    }

    // The grey-out of past days follows the real today: the same year and
    // month as the date shown, and today's own day number.
    const QDate now = today();
    const bool currentMonth = now.year() == date.year() && now.month() == date.month();
    const int t = now.day();

    const QPixmap mark = plat::Image::named(QStringLiteral("Screenshot"));
    for (int i = 0; i < kCells; ++i) {
        plat::Button* button = daysArray_[i];
        plat::View::setFrameOf(button, QRect(int(w * (i % 7)), int(h * (i / 7)) + headerBottom, int(w), int(h)));
        button->titleLabel()->setFont(plat::Font::systemFont(14));
        button->titleLabel()->setTextAlignment(Qt::AlignCenter);
        button->setCornerRadius(5);
        button->setTitleColor(plat::Color::red(), plat::ControlStateSelected);
        if (marked_[i])
            button->setBackgroundImage(mark);

        int title = 0;
        if (i < F) {
            title = P - F + i + 1;
        } else if (i < F + N) {
            title = i - F + 1;
        } else {
            title = i - F - N + 1;
        }
        const bool inMonth = i >= F && i < F + N;
        const bool beforeToday = currentMonth && inMonth && i < F + t - 1;
        button->setEnabled(inMonth && !beforeToday);
        button->setTitleColor(inMonth && !beforeToday ? plat::Color::black() : plat::Color::lightGray());
        button->setTitle(QString::number(title));
    }
    setBackgroundColor(kPaleGrey);
}

void MyCalendarItem::logDate(plat::Button* button)
{
    if (selectButton_)
        selectButton_->setSelected(false);
    button->setSelected(true);
    selectButton_ = button;
    const int day = button->titleForState(plat::ControlStateNormal).toInt();
    if (calendarBlock_)
        calendarBlock_(day, date_.month(), date_.year());
}
