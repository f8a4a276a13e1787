#pragma once

#include <QString>

// One entry being sorted by the pinyin initials of its name.
class ChineseString {
public:
    QString string;   // the entry's name
    QString pinYin;   // the sort key: one upper-case initial per code unit
    int oldindex = 0; // the entry's position in the input

    // The key of a name: for each UTF-16 code unit its pinyin initial (a
    // byte outside the table reads as the Latin-1 character), upper-cased.
    static QString pinYinKeyOf(const QString& name);
};
