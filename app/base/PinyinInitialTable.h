#pragma once

// The generated table behind pinyinInitialOfCharacter (PinyinInitialTable.cpp,
// made by scripts/gen-pinyin): one lower-case letter for every code unit
// U+4E00..U+9FA5, indexed by the code unit minus 0x4E00.
inline constexpr int kPinyinInitialTableFirst = 0x4E00;
inline constexpr int kPinyinInitialTableSize = 0x9FA5 - 0x4E00 + 1; // 20902

extern const char kPinyinInitialTable[kPinyinInitialTableSize + 1];
