#pragma once

#include "app/base/PinyinInitialTable.h"

// The lower-case first letter of the Mandarin reading of a character in
// U+4E00..U+9FA5; any other code unit gives its low 8 bits as a character
// (so ASCII letters, digits and the space give themselves). A bounds test
// and one read of a table in read-only data.
inline char pinyinInitialOfCharacter(char16_t unit)
{
    const int offset = int(unit) - kPinyinInitialTableFirst;
    if (offset >= 0 && offset < kPinyinInitialTableSize)
        return kPinyinInitialTable[offset];
    return char(unit & 0xff);
}
