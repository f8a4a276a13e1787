#pragma once

#include "platform/ui/View.h"

#include <QDate>
#include <QList>
#include <QStringList>

#include <functional>

namespace plat {
class Button;
}

// One month as six weeks starting on Sunday under a row of weekday names.
// Days of the neighbouring months are greyed out, and so are the days
// before today when the month shown is the current one; every day named in
// the signed-day list is marked. Set the frame and the signed days first,
// then the date: setting it builds the view (once; a new month takes a new
// view).
class MyCalendarItem : public plat::View {
    Q_OBJECT
public:
    using CalendarBlock = std::function<void(int day, int month, int year)>;

    explicit MyCalendarItem(QWidget* parent = nullptr);
    explicit MyCalendarItem(const QRect& frame, QWidget* parent = nullptr);

    // Signed days as "yyyy-MM-dd" texts (more may follow the day).
    void setMyDayArray(const QStringList& days) { myDayArray_ = days; }
    QStringList myDayArray() const { return myDayArray_; }
    void setDate(const QDate& date);
    QDate date() const { return date_; }
    void setCalendarBlock(CalendarBlock block) { calendarBlock_ = std::move(block); }

    const QList<plat::Button*>& daysArray() const { return daysArray_; }
    plat::Button* selectButton() const { return selectButton_; }
    // Whether cell i carries the signed-day mark.
    bool isMarked(int index) const;

    // Month arithmetic of the calendar (Gregorian, weeks from Sunday).
    static int day(const QDate& date) { return date.day(); }
    static int month(const QDate& date) { return date.month(); }
    static int year(const QDate& date) { return date.year(); }
    // One calendar month earlier or later; a day the other month lacks
    // becomes its last day (31 March → 28 or 29 February).
    static QDate lastMonth(const QDate& date) { return date.addMonths(-1); }
    static QDate nextMonth(const QDate& date) { return date.addMonths(1); }
    static int totaldaysInMonth(const QDate& date) { return date.daysInMonth(); }
    // The weekday of the first of the date's month: Sunday 0 … Saturday 6.
    static int firstWeekdayInThisMonth(const QDate& date);

    // Today's date on the app's clock.
    static QDate today();

    static constexpr int kCells = 42;

private:
    void createCalendarViewWith(const QDate& date);
    void logDate(plat::Button* button);

    QList<plat::Button*> daysArray_;
    plat::Button* selectButton_ = nullptr;
    QDate date_;
    QStringList myDayArray_;
    CalendarBlock calendarBlock_;
    QList<bool> marked_;
};
