/*
 * Moves two indexes inward past blanks and copies what lies between; for blanks alone they meet,
 * giving an empty text.
 */
#include "BlankTrim.h"

QString trimmedOfBlanks(const QString& text)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}
