#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <vector>

namespace plat {

// The current time. All app code reads the clock through this, so tests can
// pin it.
QDateTime now();
// Pins now() to `when` (an invalid date un-pins it).
void setNowForTesting(const QDateTime& when);
void clearNowForTesting();

// Seconds since 1970-01-01 UTC, with fractions, as the platform counts time.
double timeIntervalSince1970(const QDateTime& date);
QDateTime dateWithTimeIntervalSince1970(double seconds);

// Formats and parses dates in local time with Unicode date patterns:
//   y yy yyyy (year), M MM (month), MMM MMMM (month name), d dd (day),
//   H HH (0-23), h hh (1-12), a (上午/下午), m mm, s ss, S… (fraction),
//   E… (weekday name), 'quoted text' ('' is a quote); any other character
//   that is not a letter stands for itself.
// Names come from the formatter's locale, Chinese (China) unless set.
class DateFormatter {
public:
    explicit DateFormatter(const QString& pattern = {});

    void setDateFormat(const QString& pattern);
    QString dateFormat() const { return pattern_; }
    void setLocale(const QLocale& locale) { locale_ = locale; }

    QString stringFromDate(const QDateTime& date) const;
    // The whole text must match the pattern and name a real date and time;
    // otherwise an invalid QDateTime. Fields the pattern lacks default to
    // 2000-01-01 00:00:00.
    QDateTime dateFromString(const QString& text) const;

    struct Field {
        QChar letter; // a pattern letter, or null for literal text
        int count = 0;
        QString literal;
    };

private:
    QString pattern_;
    QLocale locale_;
    std::vector<Field> fields_;
};

} // namespace plat
