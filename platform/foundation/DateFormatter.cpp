/*
 * Turns dates into text and back by a list of fields cut from the pattern, and supplies the clock
 * that tests can pin. Setting a pattern tokenizes it; stringFromDate then walks the fields
 * appending text, while dateFromString walks the same fields moving a position through its input.
 * Both read the locale when called, so changing it needs no new tokenizing. The pinned time is
 * shared by the whole process under a mutex, whereas a formatter has no lock of its own.
 */
#include "platform/foundation/DateFormatter.h"

#include <QMutex>

#include <cmath>

namespace plat {

namespace {

QMutex nowMutex;
// An invalid value means the clock is not pinned; nowMutex guards each access.
QDateTime pinnedNow;

bool isPatternLetter(QChar c)
{
    // ASCII letters only: QChar::isLetter would also accept 年 and 月, which have to stay literal in
    // a pattern such as "yyyy年M月".
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

std::vector<DateFormatter::Field> tokenize(const QString& pattern)
{
    std::vector<DateFormatter::Field> fields;
    auto appendLiteral = [&](const QString& text) {
        if (text.isEmpty())
            return;
        if (!fields.empty() && fields.back().letter.isNull())
            fields.back().literal += text;
        else
            fields.push_back({QChar(), 0, text});
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            if (i + 1 < n && pattern.at(i + 1) == u'\'') { // '' is a quote
                appendLiteral(QStringLiteral("'"));
                i += 2;
                continue;
            }
            QString text;
            qsizetype j = i + 1;
            while (j < n) {
                if (pattern.at(j) == u'\'') {
                    if (j + 1 < n && pattern.at(j + 1) == u'\'') {
                        text += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += pattern.at(j++);
            }
            appendLiteral(text);
            // Steps past the closing quote. Without one the quoted text runs to the end of the
            // pattern, j is n, and i = n + 1 ends the loop.
            i = j + 1;
            continue;
        }
        if (isPatternLetter(c)) {
            qsizetype j = i;
            while (j < n && pattern.at(j) == c)
                ++j;
            // A run of one letter is one field: "yyyyMMdd" gives y with count 4, M with 2 and d
            // with 2.
            fields.push_back({c, int(j - i), {}});
            i = j;
            continue;
        }
        appendLiteral(QString(c));
        ++i;
    }
    return fields;
}

bool isNumeric(const DateFormatter::Field& f)
{
    switch (f.letter.unicode()) {
    case u'y':
    case u'd':
    case u'H':
    case u'h':
    case u'k':
    case u'K':
    case u'm':
    case u's':
    case u'S':
        return true;
    case u'M':
        // Three or more M's stand for a month name, which dateFromString matches as text and not
        // as digits.
        return f.count <= 2;
    default:
        return false;
    }
}

QString padded(qint64 value, int width)
{
    // The width is a minimum: 7 at width 2 gives "07", while 2024 at width 1 stays "2024".
    return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
}

} // namespace

QDateTime now()
{
    {
        QMutexLocker lock(&nowMutex);
        if (pinnedNow.isValid())
            return pinnedNow;
    }
    return QDateTime::currentDateTime();
}

void setNowForTesting(const QDateTime& when)
{
    QMutexLocker lock(&nowMutex);
    pinnedNow = when;
}

void clearNowForTesting()
{
    // setNowForTesting takes the lock; holding it here too would deadlock, as QMutex is not
    // recursive.
    setNowForTesting(QDateTime());
}

double timeIntervalSince1970(const QDateTime& date)
{
    // An invalid date gives 0.0, the same as the epoch itself, so a caller that must tell them
    // apart checks isValid() first.
    return date.isValid() ? double(date.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

QDateTime dateWithTimeIntervalSince1970(double seconds)
{
    // llround has no defined result for NaN or infinity. Rounding, unlike truncation, gives 1005
    // ms for 1.005 s even if the product falls just below.
    if (!std::isfinite(seconds))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
}

DateFormatter::DateFormatter(const QString& pattern) : locale_(QLocale::Chinese, QLocale::China)
{
    setDateFormat(pattern);
}

void DateFormatter::setDateFormat(const QString& pattern)
{
    pattern_ = pattern;
    // Formatting and parsing read fields_ alone, so it must change together with pattern_.
    fields_ = tokenize(pattern);
}

QString DateFormatter::stringFromDate(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    QString out;
    for (const Field& f : fields_) {
        switch (f.letter.unicode()) {
        case 0:
            out += f.literal;
            break;
        case u'y':
            // Only "yy" cuts the year: 2024 gives "24", but "y" and "yyyy" give "2024".
            out += f.count == 2 ? padded(d.year() % 100, 2) : padded(d.year(), f.count);
            break;
        case u'M':
            if (f.count >= 4)
                out += locale_.monthName(d.month(), QLocale::LongFormat);
            else if (f.count == 3)
                out += locale_.monthName(d.month(), QLocale::ShortFormat);
            else
                out += padded(d.month(), f.count);
            break;
        case u'd':
            out += padded(d.day(), f.count);
            break;
        case u'H':
            out += padded(t.hour(), f.count);
            break;
        case u'k':
            out += padded(t.hour() == 0 ? 24 : t.hour(), f.count);
            break;
        case u'h':
            // Hours 0 and 12 both show as 12, and 13 as 1; K below shows 0 instead of 12.
            out += padded(t.hour() % 12 == 0 ? 12 : t.hour() % 12, f.count);
            break;
        case u'K':
            out += padded(t.hour() % 12, f.count);
            break;
        case u'm':
            out += padded(t.minute(), f.count);
            break;
        case u's':
            out += padded(t.second(), f.count);
            break;
        case u'S': {
            // Fractions of the second, truncated to the field's digits.
            QString ms = padded(t.msec(), 3);
            // With 45 ms the padded text is "045": S gives "0", SS "04" and SSSSS "04500".
            out += f.count <= 3 ? ms.left(f.count) : ms + QString(f.count - 3, u'0');
            break;
        }
        case u'a':
            out += t.hour() < 12 ? locale_.amText() : locale_.pmText();
            break;
        case u'E':
            out += locale_.dayName(d.dayOfWeek(), f.count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
            break;
        default: // letters we do not know stand for themselves
            out += QString(f.count, f.letter);
            break;
        }
    }
    return out;
}

QDateTime DateFormatter::dateFromString(const QString& text) const
{
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    // -1 means not seen. The h and a fields may come in either order, so both values wait until
    // the loop ends.
    int hour12 = -1;
    int pm = -1;
    qsizetype pos = 0;
    const qsizetype n = text.size();

    for (size_t k = 0; k < fields_.size(); ++k) {
        const Field& f = fields_[k];
        if (f.letter.isNull()) {
            if (text.mid(pos, f.literal.size()) != f.literal)
                return {};
            pos += f.literal.size();
            continue;
        }
        if (isNumeric(f)) {
            // A field right before another number must take exactly its
            // width ("yyyyMMdd"); otherwise it takes the digits present.
            const bool adjacent = k + 1 < fields_.size() && isNumeric(fields_[k + 1]);
            // With "yyyyMMdd" and "20240315", y and M take exactly 4 and 2 digits, while d, having
            // no number after it, takes one or two.
            const int maxDigits = adjacent ? f.count : (f.letter == u'y' || f.letter == u'S' ? qMax(f.count, 9) : 2);
            const int minDigits = adjacent ? f.count : 1;
            qsizetype end = pos;
            while (end < n && end - pos < maxDigits && text.at(end) >= u'0' && text.at(end) <= u'9')
                ++end;
            if (end - pos < minDigits)
                return {};
            const QString digits = text.mid(pos, end - pos);
            const qint64 value = digits.toLongLong();
            pos = end;
            switch (f.letter.unicode()) {
            case u'y':
                // "yy" reads "24" as 2024, but takes "1999" as it is when no number field follows.
                year = f.count == 2 && digits.size() == 2 ? 2000 + int(value) : int(value);
                break;
            case u'M':
                month = int(value);
                break;
            case u'd':
                day = int(value);
                break;
            case u'H':
                hour = int(value);
                break;
            case u'k':
                hour = value == 24 ? 0 : int(value);
                break;
            case u'h':
            case u'K':
                hour12 = int(value);
                break;
            case u'm':
                minute = int(value);
                break;
            case u's':
                second = int(value);
                break;
            case u'S':
                // The digits are a decimal fraction, so they are filled up on the right: "5"
                // becomes "500", and "123456" is cut to 123.
                msec = int(QStringLiteral("%1").arg(digits.left(3), -3, QChar(u'0')).toInt());
                break;
            default:
                break;
            }
            continue;
        }
        // Names: try every candidate, longest first.
        auto matchName = [&](const QStringList& names) -> int {
            int best = -1;
            qsizetype bestLength = 0;
            for (int i = 0; i < names.size(); ++i) {
                const QString& name = names.at(i);
                // The longest match wins, so a name that begins another cannot cut it short. With
                // no match, pos stays put and the result is -1.
                if (!name.isEmpty() && name.size() > bestLength && text.mid(pos, name.size()) == name) {
                    best = i;
                    bestLength = name.size();
                }
            }
            pos += bestLength;
            return best;
        };
        switch (f.letter.unicode()) {
        case u'M': {
            QStringList names;
            for (int m = 1; m <= 12; ++m)
                names << locale_.monthName(m, f.count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
            const int found = matchName(names);
            if (found < 0)
                return {};
            month = found + 1;
            break;
        }
        case u'E': {
            QStringList names;
            for (int w = 1; w <= 7; ++w)
                names << locale_.dayName(w, f.count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
            // The weekday must be one of the locale's names, but it is not compared with the date.
            if (matchName(names) < 0)
                return {};
            break;
        }
        case u'a': {
            const int found = matchName({locale_.amText(), locale_.pmText()});
            if (found < 0)
                return {};
            pm = found;
            break;
        }
        default: {
            // Mirrors stringFromDate, which writes an unknown letter as itself, repeated count
            // times.
            const QString literal(f.count, f.letter);
            if (text.mid(pos, literal.size()) != literal)
                return {};
            pos += literal.size();
            break;
        }
        }
    }
    if (pos != n)
        return {};
    if (hour12 >= 0) {
        if (hour12 > 12)
            return {};
        // 12 am gives 0, 12 pm gives 12 and 3 pm gives 15. Without an a field the hour counts as
        // morning.
        hour = hour12 % 12 + (pm == 1 ? 12 : 0);
    } else if (pm == 1 && hour < 12) {
        // A 24-hour field beside an afternoon mark: 3 becomes 15, while 15 stays.
        hour += 12;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // The digit fields accept values out of range; month 13, 30 February or hour 24 from H is
    // turned away here.
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime result(date, time, Qt::LocalTime);
    return result.isValid() ? result : QDateTime();
}

} // namespace plat
