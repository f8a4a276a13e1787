#pragma once

#include "app/base/PinyinInitialTable.h"

// The lower-case first letter of the Mandarin reading of a character in
// U+4E00..U+9FA5 (its most common reading); any other code unit gives its
// low 8 bits as a character (so ASCII letters, digits and the space give
// themselves). A bounds test and one read of a table in read-only data.
inline char pinyinInitialOfCharacter(char16_t unit)
{
    const int offset = int(unit) - kPinyinInitialTableFirst;
    if (offset >= 0 && offset < kPinyinInitialTableSize)
        return kPinyinInitialTable[offset];
    return char(unit & 0xff);
}

// The initial of the first character of a person's name, which is where the
// surname stands: the few surnames read otherwise than the character
// usually is (翟 zhái, not dí) take their surname reading; every other
// character, and these anywhere else in a name, its common one. A character
// read both ways as a surname about as often (乐 lè and yuè) keeps its
// common reading.
inline char pinyinInitialOfSurname(char16_t unit)
{
    struct SurnameReading {
        char16_t character;
        char initial;
    };
    static constexpr SurnameReading kSurnameReadings[] = {
        {u'翟', 'z'}, // zhái
        {u'覃', 'q'}, // qín
        {u'单', 's'}, // shàn
        {u'解', 'x'}, // xiè
        {u'区', 'o'}, // ōu
        {u'仇', 'q'}, // qiú
        {u'查', 'z'}, // zhā
        {u'曾', 'z'}, // zēng
        {u'尉', 'y'}, // yù (of 尉迟 too)
    };
    for (const SurnameReading& reading : kSurnameReadings)
        if (reading.character == unit)
            return reading.initial;
    return pinyinInitialOfCharacter(unit);
}
